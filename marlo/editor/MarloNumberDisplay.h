#pragma once
// The number display under each of the editor's knobs: the framework's number display of its target
// element's value, read-only to the pointer (a press or drag on it changes nothing, unlike the
// framework's, whose press would set the value from where it lands), the wheel still stepping the
// value as the framework's does. With the XML attribute "format" "frequency" it shows a frequency
// in hertz to three or four figures: "79.6" below 100, "317" below 1000, "1.26k" below 10 000,
// "20.0k" above; otherwise the value with the "trailingprecision" digits after the point.
// Made from XML as "MarloNumberDisplayClass"; it reports the class name "ZFloatViewClass" and writes
// no XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZFloatView.h"
#include "tessel/core/ZColor.h"

#include <string>

namespace orvel
{

class MarloNumberDisplay : public ZFloatView
{
public:
    MarloNumberDisplay(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);

    void MouseDown(const ZPoint&, unsigned long) override {}
    void MouseMoved(const ZPoint&, unsigned long) override {}
    void MouseUp(const ZPoint&, unsigned long) override {}
    // The frame in its own stroke colour, whatever colour the text left in the context.
    void DrawBackground(const ZRect& area) override;
    // The text (Text), centred; nothing without a target.
    void Draw(const ZRect& area) override;

    // The text the display shows now.
    std::string Text() const;
    // A frequency's text in the "frequency" format.
    static std::string FrequencyText(float hertz);
    bool ShowsFrequency() const { return mFrequency; }

private:
    bool mFrequency = false;
    // The "pencolor" of the XML, in which the text is drawn.
    ZColor mTextColour;
};

} // namespace orvel
