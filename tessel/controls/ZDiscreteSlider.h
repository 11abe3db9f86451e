#pragma once
// A slider over the choices of a discrete element: one stop per choice along the track, each labelled
// with the choice's text, the value being the chosen index. Geometry, thumb, scale and tracking are
// the slider's; the mapping to the element, its change messages and the track drawing are its own.
// The wheel steps one choice per unit and a release with Option selects the element's default choice.
// Indexes that lie outside the choices (a host's chunk naming a choice that no longer exists, or a
// list that shrank) are shown and written as the nearest existing choice.
// Made from XML as "ZDiscreteSliderClass"; it cannot write itself as XML.
// Thread: the user-interface thread.

#include "tessel/controls/ZSlider.h"

namespace orvel
{

class ZDiscreteSlider : public ZSlider
{
public:
    ZDiscreteSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper);
    ZDiscreteSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ~ZDiscreteSlider() override;

    // Throw ZException -2 "Implement ExtractHeader\n" and "Implement ExtractBody\n".
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // ZELEMENTCHANGED and ZELEMENTATTACHED, about any element, refresh from the slider's own target.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZDiscreteSliderClass"); }
    void TargetSet() override;
    // The current choice index (within the choices); 0 without a target or without choices.
    float Value() override;
    // Selects the index the value truncates to, held within the choices; nothing without a target.
    void SetValue(float value) override;
    void MoveThumb(const ZPoint& point, unsigned long modifiers) override;
    // 0 to the number of choices - 1.
    void SetValueRange() override;
    void DrawTrack(const ZRect& area) override;

protected:
    void StepValue(float step) override;
    void ResetValue() override;

private:
    // The refresh of binding and change messages: track, range, cached index, redraw.
    void Refresh();
    // The element's choice count, or 0 when the target is missing or is no discrete element.
    long ChoiceCount();
    // Writes a choice index held within the choices; nothing when there are none.
    void Select(long index);
};

} // namespace orvel
