#pragma once
// The test effect that halves its input (test-accumulate, built with the VST host's tests in
// ZEPH_TEST_EFFECTS) inserted into slot 0 without a scan: the plug-in table holds it alone. Through the
// chain a 16-bit sample s becomes 0.5 x (s / 32767) in single precision, then times 32767 rounded to
// the nearest word: the chain's conversion to float, the effect, and the conversion back.

#include "editor/common/rur_zs.h"
#include "editor/plugins/rur_vsthost.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

// The rate the effect was last told and the rate in force at its first process call since the last
// reading (-1 when it processed nothing).
inline void HalfEffectRates(float* told, float* atFirstProcess)
{
    using Reader = void (*)(float*, float*);
    auto read = reinterpret_cast<Reader>(dlsym(gVSTPlugIns[0].handle, "TestEffectRates"));
    ASSERT_NE(read, nullptr);
    read(told, atFirstProcess);
}

// The plug-in lock, the chain and the table as at start-up, then the effect of the shared object in
// slot 0; true when it is in.
inline bool InsertEffect(const std::string& library)
{
    if (!ZS_Init(1) || !RUR_InitVSTPlugs())
        return false;
    gVSTPlugIns = new VSTPlugInRecord[kMaxVSTPlugs];
    gVSTPlugIns[0].library = library;
    gVSTPlugIns[0].displayName[0] = 6;
    std::memcpy(gVSTPlugIns[0].displayName + 1, "Effect", 6);
    gNumVSTPlugs = 1;
    return RUR_InstantiateVSTPlug(0, 0) == 1;
}

// The test effect in slot 0. The rates it was told are read once, so that the next reading starts
// afresh.
inline bool InsertHalfEffect()
{
    if (!InsertEffect(std::string(ZEPH_TEST_EFFECTS) + "/test-accumulate.so"))
        return false;
    float told = 0, atFirstProcess = 0;
    HalfEffectRates(&told, &atFirstProcess);
    return true;
}

// A 16-bit sample through the effect, computed as the chain computes it.
inline int32_t Halved16(int32_t s)
{
    return int16_t(std::lround(double(0.5f * (float(s) / 32767.0f)) * 32767.0));
}

// Takes the effects, the chain, the table and the lock down again.
inline void RemoveInsertedEffect()
{
    RUR_QuitVST();
    ZS_Kill();
}
