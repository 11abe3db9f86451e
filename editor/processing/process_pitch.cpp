#include "editor/processing/process_pitch.h"

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/playback/rur_smout.h"
#include "editor/processing/process_timemachine.h"
#include "platform/memory/memory.h"
#include "platform/sound/Sound.h"

#include <cmath>
#include <cstring>

int16_t lastPitchChangeAmount = 0, lastFinePitchChangeAmount = 0;
uint8_t gPCPreserveDuration = 1;
float gPCRate = 1.0f;

int32_t PitchSettingsWord(int16_t coarse, int16_t fine)
{
    return int32_t((uint32_t(uint16_t(coarse)) << 16) | uint16_t(fine));
}

int16_t CentsToMenu(int16_t cents)
{
    return int16_t(cents / 100);
}

int16_t MenuToCents(int16_t value)
{
    return int16_t(value * 100);
}

float CentsToRate(int16_t cents)
{
    const int s = cents / 100, c = cents - 100 * s;
    const float semitones = float(std::pow(2.0, s / 12.0));
    if (c == 0)
        return semitones;
    return semitones + (float(std::pow(2.0, (c / 100.0) / 12.0)) - 1.0f);
}

int32_t PitchRateFixed(float rate)
{
    const double whole = std::floor(rate);
    const int32_t hundredths = int32_t((double(rate) - whole) * 100.0);
    return (int32_t(whole) << 16) + hundredths * 65536 / 100;
}

int16_t OurAlterPitch(float rate)
{
    gPCRate = rate;
    SndChannelPtr channel = SMchan.load();
    if (!channel)
        return noErr;
    SndCommand command{};
    command.cmd = rateMultiplierCmd;
    command.param2 = PitchRateFixed(rate);
    return SndDoImmediate(channel, &command);
}

int16_t PitchChangeExecute(ProcessDescriptor* descriptor)
{
    return PitchChangeDoWork(descriptor);
}

int16_t PitchChangeDoWork(ProcessDescriptor* descriptor)
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return 0;
    RURWin* w = &gafmWin[currRURWin];
    int16_t coarse = lastPitchChangeAmount, fine = lastFinePitchChangeAmount;
    if (descriptor && descriptor->settings && GetHandleSize(descriptor->settings) >= 4)
    {
        int32_t word = 0;
        std::memcpy(&word, *descriptor->settings, 4);
        coarse = int16_t(uint32_t(word) >> 16);
        fine = int16_t(word & 0xFFFF);
    }
    const float R = float(w->editList->rate), F = CentsToRate(int16_t(coarse + fine));
    if (gPCPreserveDuration)
    {
        // The ratio envelope holds R / (R / F): the pitch factor.
        Envelope envelope;
        const float value = R / (R / F);
        NewSegment(&envelope, 0.0f, value);
        NewSegment(&envelope, 1.0f, value);
        return ElastiqueChangePitchNTime(w, &envelope, 2, 1, 1);
    }
    // Resampling: played at the rate R / F the selection sounds F times higher and lasts 1 / F as
    // long; the kit does it here as a stretch of 1 / F with the pitch raised by F.
    return ElastiqueRunFixed(w, 1.0f / F, F, 0, "Change Pitch");
}
