// The audio format element: its defaults, a new format taken from a message with the bit depth kept
// and a frame count that starts at 0, the failures at the first missing item, and the change notice.

#include "tessel/documents/ZAudioFormatElement.h"
#include "tessel/core/ZException.h"
#include "tests/tessel/support/document_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace
{

struct Format
{
    long rate, channels, bits, frames;
};

Format Read(ZAudioFormatElement& element)
{
    Format f{-9, -9, -9, -9};
    auto value = element.GetValue();
    value->FindObject("Framerate", f.rate);
    value->FindObject("Numchannels", f.channels);
    value->FindObject("Bitspersample", f.bits);
    value->FindObject("Framecount", f.frames);
    return f;
}

boost::shared_ptr<ZMessage> Value(std::initializer_list<std::pair<const char*, long>> items)
{
    boost::shared_ptr<ZMessage> message(new ZMessage(0));
    for (auto [name, value] : items)
        message->AddObject<long>(name, value);
    return message;
}

class FormatTest : public testing::Test
{
protected:
    void Drain() { mApp.ProcessAllMessages(); }
    // Adds the targets and forgets the notice of their attachment.
    void Attach(std::initializer_list<docs_test::Recorder*> targets)
    {
        for (auto* r : targets)
            mFormat.AddTarget(r);
        Drain();
        for (auto* r : targets)
            r->Clear();
    }

    docs_test::DocsApp mApp;
    ZAudioFormatElement mFormat{"audioformat", &mApp};
    docs_test::Recorder mA{"a", &mApp};
    docs_test::Recorder mB{"b", &mApp};
};

} // namespace

TEST_F(FormatTest, ANewElementHasTheDefaultFormatAndNoFrames)
{
    const Format f = Read(mFormat);
    EXPECT_EQ(f.rate, 44100);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.frames, 0);
    EXPECT_EQ(mFormat.Type(), ZMESSAGE);
}

TEST_F(FormatTest, SetValueStoresTheFormatAndTellsEveryTarget)
{
    Attach({&mA, &mB});
    mFormat.SetValue(
        Value({{"Framerate", 48000}, {"Numchannels", 1}, {"Bitspersample", 24}, {"Framecount", 1000}}));
    const Format f = Read(mFormat);
    EXPECT_EQ(f.rate, 48000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.bits, 24);
    EXPECT_EQ(f.frames, 1000);
    Drain();
    for (auto* r : {&mA, &mB})
    {
        ASSERT_EQ(r->mCodes, std::vector<long>{ZELEMENTCHANGED});
        long id = 0;
        EXPECT_TRUE(r->mMessages[0]->FindObject("elementid", id));
        EXPECT_EQ(id, mFormat.ElementID());
    }
    // A format without a bit depth keeps the one it had.
    mFormat.SetValue(Value({{"Framerate", 96000}, {"Numchannels", 2}, {"Framecount", 5}}));
    EXPECT_EQ(Read(mFormat).bits, 24);
}

TEST_F(FormatTest, TheFirstMissingItemStopsTheChange)
{
    Attach({&mA});
    EXPECT_THROW(mFormat.SetValue(Value({{"Framerate", 48000}, {"Framecount", 7}})), ZException);
    Format f = Read(mFormat);
    EXPECT_EQ(f.rate, 48000);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.frames, 0);
    EXPECT_THROW(mFormat.SetValue(Value({{"framerate", 22050}})), ZException);
    EXPECT_EQ(Read(mFormat).rate, 48000);
    EXPECT_THROW(mFormat.SetValue(Value({{"Framerate", 8000}, {"Numchannels", 1}})), ZException);
    Drain();
    EXPECT_TRUE(mA.mCodes.empty());
}

TEST_F(FormatTest, MessagesToTheElementAreIgnored)
{
    Attach({&mA});
    mFormat.HandleZMessage(Value({{"Framerate", 1}, {"Numchannels", 1}, {"Framecount", 1}}));
    Drain();
    EXPECT_EQ(Read(mFormat).rate, 44100);
    EXPECT_TRUE(mA.mCodes.empty());
}
