#pragma once
// A bitmap button that writes a text label over its image: one text per state (plain, on, pressed,
// disabled while off or on, pointer over, pressed while on or off), a colour for on, off and
// disabled, a label rectangle and an alignment. Everything else is the bitmap button's.
// Thread: the user-interface thread.

#include "tessel/buttons/ZBitmapButton.h"

#include <array>
#include <utility>

namespace orvel
{

class ZLabelButton : public ZBitmapButton
{
public:
    // The bitmap button's vocabulary, then the first <label> ("text", the per-state texts, "align"),
    // the last <rect name="labelframe"> and the <color>s named "labeloncolor", "labeloffcolor" and
    // "disabledcolor".
    ZLabelButton(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ZLabelButton(const char* name, ZString& offName, ZString& onName, ZLooper* looper);
    ZLabelButton(const char* name, boost::shared_ptr<ZBitmap> off, boost::shared_ptr<ZBitmap> on, ZLooper* looper);
    ~ZLabelButton() override = default;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override { return ZBitmapButton::ExtractHeader(); }
    // The label, its frame and colours, then the bitmap button's body.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZLabelButtonClass"); }
    // The bitmap button, then the label of the state in the state's colour.
    void Draw(const ZRect& area) override;

    // The text the label shows in the present state (unset when none applies).
    ZString LabelText();
    // The label's colour in the present state.
    ZColor LabelColor();
    ZRect LabelFrame() const { return mLabelFrame; }
    ZStringAlign LabelAlign() const { return mLabelAlign; }

private:
    // Each label text's attribute in the "label" element and its member; the main text comes first.
    std::array<std::pair<const char*, ZString*>, 8> LabelTexts();
    void ReadLabel(const boost::shared_ptr<ZXMLElement>& element);

    ZString mLabel;
    ZString mOnLabel;
    ZString mPressLabel;
    ZString mDisabledOffLabel;
    ZString mDisabledOnLabel;
    ZString mOverLabel;
    ZString mPressedWhileOnLabel;
    ZString mPressedWhileOffLabel;
    ZRect mLabelFrame{0, 0, 0, 0};
    ZColor mLabelOnColor{0, 255, 0, 255};
    ZColor mLabelOffColor{0, 255, 0, 255};
    ZColor mDisabledColor{0, 255, 0, 255};
    ZStringAlign mLabelAlign = kZStringAlignLeft;
};

} // namespace orvel
