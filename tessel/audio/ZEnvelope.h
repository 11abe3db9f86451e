#pragma once
// A piecewise-linear curve over positions 0..1, given by vertices, with two cached 4096-entry tables
// (the curve and its square root) that crossfades read once per frame. Edits only mark vertices
// stale; the next read rebuilds the stale segments.
// Thread: one thread at a time per envelope; the default envelopes are made once and then only copied.

#include "tessel/core/ZObject.h"
#include "tessel/core/ZRange.h"
#include "tessel/core/ZVector.h"

#include <boost/shared_ptr.hpp>

namespace orvel
{

class ZBuffer;

struct ZPointF
{
    float x = 0.0f;
    float y = 0.0f;
};

class ZEnvelope : public ZObject
{
public:
    static constexpr long kTableSize = 4096;

    // The vertices (0, 0) and (1, 0).
    ZEnvelope();
    ZEnvelope(const ZEnvelope& other);
    // The element's "point" children with their "x" and "y" attributes; coordinates outside 0..1
    // (or not numbers) are clamped into it, since the tables are indexed by position.
    explicit ZEnvelope(boost::shared_ptr<ZXMLElement> element);
    ~ZEnvelope() override;
    ZEnvelope& operator=(const ZEnvelope&) = delete;

    // Envelopes are never written as XML: these throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Load(boost::shared_ptr<ZXMLElement> element) override;

    // A new envelope with the same vertices; the caller owns it.
    virtual ZEnvelope* Copy();
    // Inserts a vertex in position order, or replaces the vertex at exactly that position.
    virtual void AddVertex(float x, float y);
    virtual void AddVertex(boost::shared_ptr<ZPointF> point);
    virtual long GetVertexCount() const;
    virtual boost::shared_ptr<ZPointF> GetVertexByIndex(long index) const;
    virtual void AddEnvelope(boost::shared_ptr<ZEnvelope>, float, float) {}

    // The level at x (linear) or its square root, from the tables (exact false) or the vertices.
    virtual float GetValueAt(float x, bool linear, bool exact);
    // Fills every sample of dest from position start to end (end not sampled); exact true writes
    // nothing. Requires 0 <= start and end <= 1.
    virtual bool GetValuesInRange(ZBuffer* dest, float start, float end, bool linear, bool exact);
    virtual float GetMaxValue() const;

    // Marks vertices first..last (inclusive) stale, widening a pending range.
    void SetDiscreteUpdateNeeded(long first, long last);
    // Rebuilds the stale segments of both tables.
    void UpdateDiscretePoints();

    // The rising (0, 0)-(1, 1) and falling (0, 1)-(1, 0) defaults, made on first use, the same object
    // on every call.
    static boost::shared_ptr<ZEnvelope> GetDefaultFadeinEnvelope();
    static boost::shared_ptr<ZEnvelope> GetDefaultFadeoutEnvelope();

    // Read access to the tables for tests and drawing.
    const float* DiscretePoints() const;
    const float* DiscreteRootPoints() const;
    bool DiscreteUpdateNeeded() const { return mDiscreteUpdateNeeded != 0; }
    ZRange DiscreteUpdateRange() const { return *mDiscreteUpdateRange; }

private:
    void Init();

    ZVector<boost::shared_ptr<ZPointF>> mVertices;
    long mDiscreteUpdateNeeded = 1;
    boost::shared_ptr<ZRange> mDiscreteUpdateRange;
    ZBuffer* mDiscretePoints = nullptr;
    ZBuffer* mDiscreteRootPoints = nullptr;
};

} // namespace orvel
