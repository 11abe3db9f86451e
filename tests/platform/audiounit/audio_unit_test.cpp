#include "platform/audiounit/AudioUnit.h"

#include <gtest/gtest.h>

TEST(AudioUnitCalls, RefuseWhatIsNotAnOpenUnit)
{
    AudioUnit stray = reinterpret_cast<AudioUnit>(&stray);
    EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);
    EXPECT_EQ(AudioUnitInitialize(stray), badComponentInstance);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(stray, 0, kAudioUnitScope_Global, 0, &value), badComponentInstance);
    EXPECT_EQ(AudioUnitRender(nullptr, nullptr, nullptr, 0, 0, nullptr), badComponentInstance);
}
