#pragma once
// The rate converter the host lends the driver bundle (TamsinSetRateConverter): the editor's own
// band-limited converter, one per channel and direction, at the converter quality that the driver
// settings' SRC Quality (1, fastest, to 5, best) names. Quality 5 is the converter's top quality
// (the stop band 150 dB down); below it fewer taps are used. Every step has unity gain, so the
// material plays at its own level whatever the setting (see editor/common/ZBandLtdSampleRateConverter.h).

#include "platform/asio/AudioDriver.h"

#include <cstdint>

// The converter quality (1..10) that SRC quality srcQuality (1..5, clamped) runs at.
long RUR_DriverConverterQuality(int32_t srcQuality);

// The make, convert and dispose routines handed to the driver.
const TamsinRateConverter& RUR_DriverRateConverter();
