#pragma once
// The number field: a text field bound to a float element that shows the element's value with a fixed
// number of decimals (2 unless "trailingprecision" says otherwise) and writes a typed number to the
// element on Return, Enter or loss of focus, as one edit gesture. An entry that is no number, or lies
// outside the element's range, returns to the element's value. The text always shows a point as the
// decimal separator; typing accepts the point and the user's locale's own separator alike, and never
// a grouping separator. Made from XML as "ZFloatEditClass"; not written back.
// Thread: the user-interface thread (the main event loop).

#include "tessel/controls/ZTextEdit.h"

namespace orvel
{

class ZFloatEdit : public ZTextEdit
{
public:
    ZFloatEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZFloatEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ~ZFloatEdit() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Element changes and attachment refresh the shown value; everything else is the text field's.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZFloatEditClass"); }
    void AttachedToWindow() override { UpdateEditFieldFromValue(); }
    // Giving up the focus accepts the entry.
    void MakeFocus(bool focus) override;
    // One character at a time: digits, the decimal separators, the signs and backspace; Return and
    // Enter clear the focus, which accepts the entry once, inserting nothing.
    bool InputFilter(const ZString& text) override;

    // Negative precisions count as 0, and at most 20 digits are shown.
    virtual void SetTrailingPrecision(long digits);
    virtual void UpdateEditFieldFromValue();
    virtual void AcceptCurrentEditValue();

    long TrailingPrecision() const { return mTrailingPrecision; }
    float ShownValue() const { return mValue; }

    // Reads the whole text as a decimal number: an optional sign, digits, and a fraction after a point
    // or after the decimal separator of the user's locale. False for anything else.
    static bool ReadNumber(const ZString& text, float* out);

private:
    long mTrailingPrecision = 2;
    float mValue = 0.0f;
};

} // namespace orvel
