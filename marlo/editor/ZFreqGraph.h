#pragma once
// The equaliser's response graph: the summed magnitude response of all bands, computed from each
// band's analog second-order prototype, drawn as a filled curve over a logarithmic frequency axis and
// a gain axis in dB, with one draggable handle per band. Dragging a handle writes the band's
// frequency (horizontal) and gain (vertical); the wheel over a handle changes the band's Q. Every
// gesture is bracketed for a plug-in host as an edit of the elements it writes. The view finds the
// band elements in its document by name: "Freq%d", "Gain%d", "Q%d" (float) and "filter type %d",
// "filter bypass %d" (discrete). Made from XML as "ZFreqGraphClass"; it writes no XML of its own.
// Thread: the user-interface thread; element values may change on other threads and are read when
// the curve is recomputed.

#include "tessel/audioviews/ZGraphAxisView.h"
#include "tessel/core/ZColor.h"

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace orvel
{

class ZBitmap;
class ZClassRegistry;
class ZElement;

class ZFreqGraph : public ZGraphAxisView
{
public:
    static constexpr long kMostBands = 10;
    static constexpr long kPointsPerBand = 60;

    // The graph-with-axes vocabulary, then "numberbands" (4 when absent, at most 10), "bitmap"
    // children ("type" "graphmarkerson" for the handle strip of ten images side by side, or
    // "100label", "1klabel", "10klabel"; "id" the PNG resource) and the colour children
    // "plotlinecolor" and "plotfillcolor". The x axis is always logarithmic.
    ZFreqGraph(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZFreqGraph() override;

    ZString classNameString() override { return ZString("ZFreqGraphClass"); }
    // Ends the host's edits of a finished gesture (see MouseUp); everything else goes to the base.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Recomputes the curve and invalidates the frame and the handles' reach round it (the labels
    // stay as they are); the element is not consulted.
    void HandleElementChanged(long elementId) override;
    // Binds the band elements of the new document (leaving those of an earlier binding), computes
    // the plot frequencies and values and sets the axes from band 0's frequency and gain ranges.
    void DocumentSet() override;
    // Leaves every bound element and ends a drag in progress.
    void DocumentClosed() override;
    void DetachedFromWindow() override;
    // Background, axes, curve, handles.
    void Draw(const ZRect& area) override;
    // The frame's shading: a plain gradient from the start colour at the bottom to the end colour
    // at the top, rendered once; nothing lighter crosses the plot, so a handle near the top stays
    // readable.
    void DrawGraphBackground(const ZRect& area) override;
    // The axes, rendered once into the axis bitmap (again after a range change) and then copied:
    // the frame's left and bottom edges, which stop at the frame; a row per gain step (GainStep)
    // from the bottom of the range to its top, each with a tick, a dashed line and a signed label
    // centred on it, right-aligned before the handles' reach; a dotted column per 1-9 x 10^n Hz, and
    // the labels 1, 2 and 5 x 10^n Hz and both ends of the range, each centred under its column (the
    // ends kept inside the view), in a row below the handles' reach. Rows and columns are placed as
    // the curve's points are, so a label stands where the curve passes through its value.
    void DrawAxis(const ZRect& area) override;
    void MouseDown(const ZPoint& point, unsigned long modifiers) override;
    // The last position is written, then the host's edits end once the application has reported the
    // values written so far: the end goes through the application's queue behind those reports.
    void MouseUp(const ZPoint& point, unsigned long modifiers) override;
    void MouseMoved(const ZPoint& point, unsigned long modifiers) override;
    // Over a handle: each step of delta multiplies the band's Q by 2^(1/8) (2^(1/80) with Control),
    // within the Q element's range.
    void MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta) override;

    virtual void DrawPlot(const ZRect& area);
    virtual void DrawMarkers(const ZRect& area);
    // The first band whose handle holds the point (edges included), or -1.
    virtual long FindBand(const ZPoint& point);
    // Writes the band's gain, then its frequency, from the handle centre the point gives.
    virtual void MoveIndicator(long band, const ZPoint& point);
    // The band's handle in view coordinates.
    virtual ZRect CalculateMarkerRect(long band) const;

    // The gain axis's step in dB: the smallest of 1, 2, 3, 6, 12, 24 ... whose rows lie at least
    // kLeastRowSpacing pixels apart.
    float GainStep() const;
    // The row of a gain and the column of a frequency, as the curve's points are placed.
    long GainRow(float gain) const;
    long FrequencyColumn(float frequency) const;
    // The frequencies the axis labels, in order.
    std::vector<float> LabelledFrequencies() const;
    // The label text of a gain ("+6", "0", "-12") and of a frequency ("20", "500", "1K", "20K").
    static std::string GainLabel(float gain);
    static std::string FrequencyLabel(float frequency);
    static constexpr long kLeastRowSpacing = 14;
    // The handles reach this far beyond the frame; labels keep out of that margin.
    static constexpr long kHandleReach = 8;

    // Log-spaced plot frequencies over band 0's frequency range; nothing without a document or
    // without "Freq0".
    void CalculatePlotFrequencies();
    // The summed response in dB at each plot frequency; nothing without a document.
    void CalculatePlotValues();

    long NumBands() const { return mNumBands; }
    long NumPoints() const { return mNumPoints; }
    const std::vector<float>& PlotFrequencies() const { return mPlotFrequencies; }
    const std::vector<float>& PlotValues() const { return mPlotValues; }
    ZColor PlotLineColor() const { return mPlotLineColor; }
    ZColor PlotFillColor() const { return mPlotFillColor; }
    long DragBand() const { return mDragBand; }
    boost::shared_ptr<ZBitmap> MarkerBitmap() const { return mMarkerBitmap; }
    // How many element target entries the view holds now (each element once).
    long BoundElementCount() const { return long(mBoundElements.size()); }

private:
    // Leaves the target lists of every element bound so far.
    void Unbind();
    // Ends a drag, leaves every element's target list and forgets the bands' elements.
    void Detach();
    // Tells a plug-in host that the elements are being edited, or no longer; only elements told
    // to be touched are released, once each.
    void Touch(const std::vector<boost::shared_ptr<ZElement>>& elements);
    void ReleaseTouched();
    // Releases the touched elements through the application's queue, after the value reports that
    // are queued already.
    void ReleaseAfterReports();
    // Ends a drag: tracking off and the host's edits released.
    void EndDrag();
    boost::shared_ptr<ZElement> Element(const char* format, long band) const;

    long mPlotStyle = 1;
    boost::shared_ptr<ZBitmap> mLabel100Bitmap;
    boost::shared_ptr<ZBitmap> mLabel1kBitmap;
    boost::shared_ptr<ZBitmap> mLabel10kBitmap;
    boost::shared_ptr<ZBitmap> mMarkerBitmap;
    long mNumBands = 4;
    std::vector<boost::shared_ptr<ZElement>> mFreqElements;
    std::vector<boost::shared_ptr<ZElement>> mGainElements;
    std::vector<boost::shared_ptr<ZElement>> mQElements;
    // Found once per binding: the curve is recomputed at every band change, and a look-up by name
    // walks the document.
    std::vector<boost::shared_ptr<ZElement>> mTypeElements;
    std::vector<boost::shared_ptr<ZElement>> mBypassElements;
    long mNumPoints = 0;
    std::vector<float> mPlotFrequencies;
    std::vector<float> mPlotOmegas;
    std::vector<float> mPlotValues;
    ZColor mPlotLineColor{0, 255, 0, 255};
    ZColor mPlotFillColor{0, 255, 0, 255};
    long mDragBand = -1;
    long mDragOffsetX = 0;
    long mDragOffsetY = 0;
    // Every element whose target list holds this view, once each.
    std::vector<boost::shared_ptr<ZElement>> mBoundElements;
    // The element ids told to a plug-in host as touched and not yet released.
    std::vector<long> mTouched;
    // A release of mTouched is queued.
    bool mReleaseQueued = false;
};

} // namespace orvel
