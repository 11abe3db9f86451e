#pragma once
// An output console on the system's text engine: a system text field that code appends text to with
// AddLine (the message window's "out_text" view). Everything else is the text field's; the user can
// still type into it. Made from XML as "ZSysTextOutClass"; not written back.
// Thread: the user-interface thread.

#include "tessel/controls/ZSysTextEdit.h"

namespace orvel
{

class ZSysTextOut : public ZSysTextEdit
{
public:
    ZSysTextOut(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZSysTextOut(const char* name, const ZRect& frame, boost::shared_ptr<ZMessage> message, ZLooper* looper);
    ~ZSysTextOut() override;

    // Not available: each throws ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    ZString classNameString() override { return ZString("ZSysTextOutClass"); }
    void AttachedToWindow() override { ZSysTextEdit::AttachedToWindow(); }

    // Appends the text at the end (no line break of its own); dropped while the field has no text
    // object or when the text is empty.
    virtual void AddLine(ZString line);
};

} // namespace orvel
