/*
 * Appends text to a system text field by handing its UTF-16 units straight to the inherited text
 * object, leaving mContents alone.
 */
#include "tessel/controls/ZSysTextOut.h"

#include "tessel/core/ZThrow.h"

namespace orvel
{

ZSysTextOut::ZSysTextOut(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSysTextEdit(xml, looper) {}

ZSysTextOut::ZSysTextOut(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZSysTextEdit(name, frame, message, looper)
{
}

ZSysTextOut::~ZSysTextOut() = default;

boost::shared_ptr<ZXMLElement> ZSysTextOut::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZSysTextOut::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZSysTextOut::AddLine(ZString line)
{
    const long n = line.Length();
    if (n == 0 || !mObject)
        return;
    UniChar* units = line.GetUniCharString();
    // With start and end both at the end offset, the call inserts there and replaces nothing. The
    // size is in bytes, so 5 units pass 10.
    TXNSetData(mObject, kTXNUnicodeTextData, units, ByteCount(2 * n), kTXNEndOffset, kTXNEndOffset);
    delete[] units;
}

} // namespace orvel
