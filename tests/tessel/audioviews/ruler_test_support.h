#pragma once
// Helpers for the tests of the time ruler, the timeline control and the zoom scroll bar and view: an
// audio document's position elements (play position, visible range, selection) and its audio format
// in the control tests' document, the audio display views registered beside the controls, and the
// thumb end images added to the control tests' bundle.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/audioviews/ZAudioViewClasses.h"
#include "tessel/documents/ZAudioFormatElement.h"

#include <cstdint>

namespace ruler_test
{

using namespace text_scroll_test;

// The thumb end images, 6 x 16 (horizontal bar) and 14 x 6 (vertical bar), dark green.
inline void AddThumbEndImages()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    AddScrollBarImages();
    const std::filesystem::path resources = std::filesystem::temp_directory_path() /
                                            ("controls_test_" + std::to_string(getpid())) / "ControlsTest.app" /
                                            "Contents" / "Resources";
    WritePNG(resources / "ThumbLeftEnd.png", 6, 16, 0, 100, 0);
    WritePNG(resources / "ThumbRightEnd.png", 6, 16, 0, 100, 0);
    WritePNG(resources / "ThumbTopEnd.png", 14, 6, 0, 100, 0);
    WritePNG(resources / "ThumbBottomEnd.png", 14, 6, 0, 100, 0);
}

inline boost::shared_ptr<orvel::ZElement> PositionElement(const char* name, int64_t value, orvel::ZLooper* looper,
                                                          int64_t maximum = int64_t(1) << 40)
{
    boost::shared_ptr<orvel::ZElement> e(new orvel::ZElement(name, orvel::ZPOS, looper));
    e->SetPosRange(0, maximum);
    e->SetZPos(value, true);
    return e;
}

// The audio format element of a document at `rate` frames per second.
inline boost::shared_ptr<orvel::ZAudioFormatElement> FormatElement(long rate, orvel::ZLooper* looper)
{
    boost::shared_ptr<orvel::ZAudioFormatElement> e(new orvel::ZAudioFormatElement("audioformat", looper));
    auto value = Message(0);
    value->AddObject("Framerate", rate);
    value->AddObject("Numchannels", long(2));
    value->AddObject("Framecount", long(0));
    e->SetValue(value);
    return e;
}

// The control tests' window with the audio display views registered and a document holding the
// elements an audio document shows its range and selection by.
class AudioViewWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        AddThumbEndImages();
        orvel::RegisterAudioViewClasses(app->ClassRegistry());
        format = FormatElement(44100, app.get());
        play = PositionElement("PlayInfoPosition", 0, app.get());
        viewBegin = PositionElement("ViewInfoBegin", 0, app.get());
        viewEnd = PositionElement("ViewInfoEnd", 441000, app.get());
        selBegin = PositionElement("SelectionInfoBegin", 0, app.get());
        selEnd = PositionElement("SelectionInfoEnd", 0, app.get());
        Add(format);
        Add(play);
        Add(viewBegin);
        Add(viewEnd);
        Add(selBegin);
        Add(selEnd);
    }
    void TearDown() override
    {
        format.reset();
        play.reset();
        viewBegin.reset();
        viewEnd.reset();
        selBegin.reset();
        selEnd.reset();
        ControlWindow::TearDown();
    }

    boost::shared_ptr<orvel::ZAudioFormatElement> format;
    boost::shared_ptr<orvel::ZElement> play, viewBegin, viewEnd, selBegin, selEnd;
};

} // namespace ruler_test
