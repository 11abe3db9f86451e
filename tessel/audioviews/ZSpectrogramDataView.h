#pragma once
// A scrolling spectrogram of up to two spectra, one over the other: the "input" spectrum in white and
// the "processed" spectrum in red. Each spectrum is a buffer element of the current document holding
// one power value per frequency bin, bin 0 at 0 Hz and the bins evenly spaced up to half the sample
// rate. When either element reports a change, at most fifteen times a second, both buffers become one
// new column of brightness bytes each (frequency upwards, 0 at -96 dB to 255 at 0 dB) in circular
// histories, drawn so that the newest column stands at the right edge. Made from XML as
// "ZSpectrogramDataViewClass"; written back as a plain view.
// Thread: the thread that drains the application looper and draws the window; no lock. The spectra
// are read without a lock, so a spectrum rewritten meanwhile gives a column of mixed old and new values.

#include "tessel/core/ZColor.h"
#include "tessel/views/ZView.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel
{

class ZBitmap;
class ZElement;

class ZSpectrogramDataView : public ZView
{
public:
    // The view vocabulary, then "maxdisplayfrequency" (Hz; 0 or less shows every bin) and any number of
    // "element" children naming the document's spectra with "inputdata" and "processeddata" (a later
    // child replaces an earlier name).
    ZSpectrogramDataView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZSpectrogramDataView() override;

    // ZELEMENTCHANGED and ZELEMENTATTACHED write a column when due; everything else goes to ZView. A
    // change message without "elementid", or a spectrum element that holds no buffer, writes nothing
    // for it and throws nothing: one bad message must not stop the looper's other messages.
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZString classNameString() override { return ZString("ZSpectrogramDataViewClass"); }
    // Leaves the targets of both spectra but keeps the elements.
    void DetachFromElements() override;
    // Makes the bitmap and the zeroed history of each bound spectrum that has none, at the view's size.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    // Binds each named spectrum found in the document, as a target of its element exactly once.
    void DocumentSet() override;
    // Leaves and releases both elements.
    void DocumentClosed() override;
    // Brings each bitmap up to date and draws it, the processed spectrum over the input one.
    void Draw(const ZRect& area) override;
    void Idle() const override;

    // Blanks both pictures (fully transparent); histories and columns stay.
    virtual void ClearHistory();
    // Columns are written only while playback is on (the initial state).
    virtual void SetPlayback(bool playback);

    // Fewest microseconds between two columns: a fifteenth of a second.
    static constexpr unsigned long long kUpdateInterval = 66666;

    float MaxDisplayFrequency() const { return mMaxDisplayFrequency; }
    bool Playback() const { return mPlayback; }
    const char* InputName() const { return mInput.name.empty() ? nullptr : mInput.name.c_str(); }
    const char* ProcessedName() const { return mProcessed.name.empty() ? nullptr : mProcessed.name.c_str(); }
    boost::shared_ptr<ZElement> InputElement() const { return mInput.element; }
    boost::shared_ptr<ZElement> ProcessedElement() const { return mProcessed.element; }
    boost::shared_ptr<ZBitmap> InputBitmap() const { return mInput.bitmap; }
    boost::shared_ptr<ZBitmap> ProcessedBitmap() const { return mProcessed.bitmap; }
    // A history byte (row 0 the top, the highest frequency); 0 outside the history or without one.
    uint8_t InputHistory(long row, long column) const { return mInput.At(row, column); }
    uint8_t ProcessedHistory(long row, long column) const { return mProcessed.At(row, column); }
    long InputColumn() const { return mInput.column; }
    long ProcessedColumn() const { return mProcessed.column; }
    long HistoryWidth() const { return mInput.width ? mInput.width : mProcessed.width; }
    long HistoryHeight() const { return mInput.height ? mInput.height : mProcessed.height; }

    // The brightness of a mean bin power: 0 at -96 dB or below (and for no power), 255 at 0 dB or above.
    static uint8_t Brightness(float meanPower);

protected:
    // The system's microsecond clock; the update throttle reads it.
    virtual unsigned long long Now() const;

private:
    // One spectrum: its element, picture and history (H rows of W bytes, row-major, made together
    // with the picture and keeping their size from then on).
    struct Stream
    {
        std::string name;
        boost::shared_ptr<ZElement> element;
        boost::shared_ptr<ZBitmap> bitmap;
        std::vector<uint8_t> history;
        long width = 0;
        long height = 0;
        bool fresh = false;
        long column = 0;
        long drawnColumn = 0;

        uint8_t At(long row, long col) const
        {
            return row >= 0 && row < height && col >= 0 && col < width ? history[size_t(row * width + col)] : 0;
        }
    };

    void Bind(Stream& stream);
    void WriteSpectralDataToHistory(Stream& stream);
    void UpdateSpectralBitmap(Stream& stream, ZColor colour);
    void DrawSpectralBitmap(const Stream& stream);
    // The sample rate of the application's signal looper; 44100 without one.
    float SampleRate();

    Stream mInput;
    Stream mProcessed;
    float mMaxDisplayFrequency = 0.0f;
    bool mPlayback = true;
    unsigned long long mLastUpdate = 0;
};

} // namespace orvel
