#pragma once
// A bay that turns one element into a signal. It owns the element (built from the "element" child of
// its description), follows it as a target, and in every cycle writes the element's value to its one
// export, "Element Bay": a float element as a control signal that holds the value or ramps to it
// across the buffer, a buffer element's samples as a whole buffer.
// Thread: Process and message handling on the processing thread; the element's value is written by
// whoever changes it and read once per cycle without a lock.

#include "baylib/common/ZSignalBay.h"

#include <cstdint>
#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;

// How an element bay moves a float element's signal to a new value: a linear ramp across the buffer,
// or (any other value) holding it.
enum zinterpmethod : int32_t
{
    kInterpHold = 0,
    kInterpLinear = 1
};

class ZElementBay : public ZSignalBay
{
public:
    // Throws ZException -1 "No Element XML chunk found in Element Bay." without an "element" child;
    // the element's own exceptions pass through.
    ZElementBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZElementBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // The element, header and body, as the only child.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    boost::shared_ptr<ZElement> Element() override;
    // A range set on the export becomes the element's range (only a float element takes one).
    void PortRangeChanged(ZPort* port) override;
    void MaxBufferAdjusted() override;
    bool Initialize() override;
    void Process(long long position, unsigned long frames, long first, long last) override;
    // The signal bay's own: an element bay's consumers record their requests of it themselves while it
    // has no imports.
    void MakeRequests() final;
    void AddRequest(ZSignalPort* import) final;

    virtual void SetInterpMethod(zinterpmethod method);

protected:
    ZSignalPort* Output() const { return GetSignalExport(0); }
    // For a bay whose own Process replaces this one's: its passes are timed whatever the element.
    void TimeEveryPass();

    boost::shared_ptr<ZElement> mElement;

private:
    // The element this bay made, a plain float, buffer or discrete element: its value is read without
    // the virtual call while it is still the bay's element.
    ZElement* mMadeElement = nullptr;
    zinterpmethod mInterpMethod = kInterpHold;
    bool mTimeEveryPass = false;
    float mLastValue = 0.0f;
    // Whether the hold path may record what it wrote for the pass to see (ZSignalBay::SetHeldValue):
    // only this class's own Process is the whole of a pass, so a subclass records nothing.
    int mRecordHeld = -1;
    // Only for a buffer element: the samples the export hands on, sized at construction.
    std::unique_ptr<ZBuffer> mOwnBuffer;
};

} // namespace orvel
