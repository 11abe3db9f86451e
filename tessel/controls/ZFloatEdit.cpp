#include "tessel/controls/ZFloatEdit.h"

#include "platform/cf/CFLocale.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace orvel
{

namespace
{

constexpr long kMostDigits = 20;

long ValidPrecision(long digits)
{
    return std::clamp(digits, 0L, kMostDigits);
}

// The user's locale's decimal separator when it is one character other than the point, else 0.
UniChar LocaleDecimalSeparator()
{
    CFLocaleRef locale = CFLocaleCopyCurrent();
    if (!locale)
        return 0;
    const std::string separator = locale->DecimalSeparator();
    CFRelease(locale);
    // One ASCII character or one two-byte UTF-8 sequence (the separators locales use).
    UniChar unit = 0;
    if (separator.size() == 1)
        unit = static_cast<unsigned char>(separator[0]);
    else if (separator.size() == 2 && (static_cast<unsigned char>(separator[0]) & 0xE0) == 0xC0)
        unit = UniChar(((separator[0] & 0x1F) << 6) | (separator[1] & 0x3F));
    return unit == '.' ? 0 : unit;
}

} // namespace

ZFloatEdit::ZFloatEdit(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZTextEdit(xml, looper)
{
    // Only a present attribute counts: the reader's -1 for an absent one is no precision.
    if (xml && xml->HasAttr("trailingprecision"))
        mTrailingPrecision = ValidPrecision(xml->GetInt32("trailingprecision"));
}

ZFloatEdit::ZFloatEdit(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZTextEdit(name, frame, message, looper)
{
}

ZFloatEdit::~ZFloatEdit() = default;

boost::shared_ptr<ZXMLElement> ZFloatEdit::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZFloatEdit::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZFloatEdit::SetTrailingPrecision(long digits)
{
    mTrailingPrecision = ValidPrecision(digits);
    Invalidate();
}

void ZFloatEdit::UpdateEditFieldFromValue()
{
    // Printed without the process's locale: the field always shows a point.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text - 1, double(mValue), std::chars_format::fixed,
                                      int(ValidPrecision(mTrailingPrecision)));
    *(result.ec == std::errc() ? result.ptr : text) = 0;
    SetContents(ZString(text));
    Invalidate();
}

bool ZFloatEdit::ReadNumber(const ZString& text, float* out)
{
    const long length = text.Length();
    if (length <= 0)
        return false;
    UniChar* units = text.GetUniCharString();
    std::u16string s(reinterpret_cast<const char16_t*>(units), size_t(length));
    delete[] units;
    const UniChar separator = LocaleDecimalSeparator();
    std::string ascii;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+')
    {
        if (s[0] == '-')
            ascii.push_back('-');
        i = 1;
    }
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i)
    {
        const char16_t u = s[i];
        if (u >= '0' && u <= '9')
        {
            ascii.push_back(char(u));
            ++digits;
        }
        else if (!point && (u == '.' || (separator && u == separator)))
        {
            ascii.push_back('.');
            point = true;
        }
        else
            return false;
    }
    if (digits == 0)
        return false;
    double value = 0.0;
    const char* first = ascii.data() + (ascii[0] == '-' ? 1 : 0);
    const auto result = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
        return false;
    if (ascii[0] == '-')
        value = -value;
    if (!std::isfinite(float(value)))
        return false;
    *out = float(value);
    return true;
}

void ZFloatEdit::AcceptCurrentEditValue()
{
    float v = 0.0f;
    const bool read = ReadNumber(GetContents(), &v);
    boost::shared_ptr<ZElement> element = Target();
    if (!element)
    {
        // Nothing to write to: the entry is refused and the last value shown again.
        UpdateEditFieldFromValue();
        return;
    }
    if (read && element->Min() <= v && v <= element->Max())
    {
        ZEditGesture gesture(this);
        element->SetZFloat(v, false, nullptr);
        return;
    }
    mValue = element->GetZFloat();
    UpdateEditFieldFromValue();
}

bool ZFloatEdit::InputFilter(const ZString& text)
{
    if (text.Length() != 1)
        return false;
    UniChar* units = text.GetUniCharString();
    const UniChar u = units[0];
    delete[] units;
    if (u == 0x0D || u == 0x03)
    {
        // Losing the focus accepts the entry: a focused field takes it that way, once, so the host
        // hears one edit for one Return. A field told of Return without the focus accepts it here.
        if (!IsFocus())
        {
            try
            {
                AcceptCurrentEditValue();
            }
            catch (const ZException&)
            {
                // An element that is no float element refuses; the text stays as typed.
            }
        }
        if (HasWindow())
            Window()->SetFocus(nullptr);
        return false;
    }
    if ((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 0x08)
        return true;
    const UniChar separator = LocaleDecimalSeparator();
    return separator != 0 && u == separator;
}

void ZFloatEdit::MakeFocus(bool focus)
{
    ZTextEdit::MakeFocus(focus);
    if (focus)
        return;
    try
    {
        AcceptCurrentEditValue();
    }
    catch (const ZException&)
    {
    }
}

void ZFloatEdit::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && (message->what == ZELEMENTCHANGED || message->what == ZELEMENTATTACHED))
    {
        boost::shared_ptr<ZElement> element = Target();
        if (!element)
            return;
        try
        {
            const float v = element->GetZFloat();
            if (v != mValue)
            {
                mValue = v;
                UpdateEditFieldFromValue();
            }
        }
        catch (const ZException&)
        {
            // Not a float element: there is no value to show.
        }
        return;
    }
    ZTextEdit::HandleZMessage(message);
}

} // namespace orvel
