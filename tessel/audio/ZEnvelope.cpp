/*
 * Stores a curve as vertices in position order and samples it into two tables, one of levels and
 * one of their square roots. Each constructor runs Init first, because AddVertex needs the two end
 * vertices it makes. AddVertex only widens the range of stale vertices; GetValueAt and
 * GetValuesInRange call UpdateDiscretePoints before they read a table, so such a read can write to
 * the object.
 */
#include "tessel/audio/ZEnvelope.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvel
{

namespace
{

// Positions and levels outside 0..1 would index past the tables or take roots of negatives.
float Clamp01(float v)
{
    if (!(v >= 0.0f)) // NaN too
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

void ZEnvelope::Init()
{
    mDiscretePoints = new ZBuffer(kTableSize, "ZBuffer");
    try
    {
        mDiscreteRootPoints = new ZBuffer(kTableSize, "ZBuffer");
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the first table
        // has to be freed here.
        delete mDiscretePoints;
        throw;
    }
    mDiscretePoints->Zero();
    mDiscreteRootPoints->Zero();
    mVertices.AddItem(boost::shared_ptr<ZPointF>(new ZPointF{0.0f, 0.0f}));
    mVertices.AddItem(boost::shared_ptr<ZPointF>(new ZPointF{1.0f, 0.0f}));
    mDiscreteUpdateNeeded = 1;
    // The range is half-open: 0 to 2 names vertices 0 and 1, the only segment so far, so the first
    // table read builds it.
    mDiscreteUpdateRange.reset(new ZRange(0, 2));
}

ZEnvelope::ZEnvelope()
{
    Init();
}

ZEnvelope::ZEnvelope(const ZEnvelope& other) : ZObject()
{
    Init();
    // Vertices at 0 and 1 replace those from Init, the rest go between them. AddVertex makes new
    // points, so the envelopes share none; the tables are rebuilt on the first read, not copied.
    for (long i = 0; i < other.GetVertexCount(); i++)
    {
        boost::shared_ptr<ZPointF> v = other.mVertices.ItemAt(i);
        AddVertex(v->x, v->y);
    }
}

ZEnvelope::ZEnvelope(boost::shared_ptr<ZXMLElement> element)
{
    Init();
    // A null element leaves the flat default curve. Points may come in any order, and of two at
    // the same position the later one wins.
    for (long i = 0; element && i < element->NumChildElements(); i++)
    {
        boost::shared_ptr<ZXMLElement> child = element->GetChildElement(int(i));
        if (!child || std::strcmp(child->Name(), "point") != 0)
            continue;
        AddVertex(Clamp01(child->GetZFloat("x")), Clamp01(child->GetZFloat("y")));
    }
}

ZEnvelope::~ZEnvelope()
{
    delete mDiscretePoints;
    delete mDiscreteRootPoints;
}

boost::shared_ptr<ZXMLElement> ZEnvelope::ExtractHeader()
{
    ZTHROW(-2, "ZEnvelope::ExtractHeader");
}

void ZEnvelope::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "ZEnvelope::ExtractBody");
}

void ZEnvelope::Load(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "ZEnvelope::Load");
}

ZEnvelope* ZEnvelope::Copy()
{
    return new ZEnvelope(*this);
}

void ZEnvelope::AddVertex(boost::shared_ptr<ZPointF> point)
{
    AddVertex(point->x, point->y);
}

// Walks the vertices until x matches one or falls between two neighbours; k is then the new
// vertex's index. Adding 0.5 between vertices at 0 and 1 inserts at index 1 and marks vertices 0
// to 2 stale, which covers both segments that meet there.
void ZEnvelope::AddVertex(float x, float y)
{
    boost::shared_ptr<ZPointF> vertex(new ZPointF{x, y});
    const long n = GetVertexCount();
    long k = -1;
    bool inserted = false;
    for (long i = 0; i < n; i++)
    {
        boost::shared_ptr<ZPointF> v = mVertices.ItemAt(i);
        if (v->x == x)
        {
            mVertices.SetItemAt(i, vertex);
            k = i;
            break;
        }
        // Has to come before the comparison below, which reads vertex i + 1 and would run past the
        // end here.
        if (i == n - 1)
        {
            mVertices.AddItem(vertex);
            k = n;
            inserted = true;
            break;
        }
        if (v->x < x && x < mVertices.ItemAt(i + 1)->x)
        {
            mVertices.InsertItem(i + 1, vertex);
            k = i + 1;
            inserted = true;
            break;
        }
    }
    if (k < 0)
        return;
    // An insertion shifts every later vertex up by one: a pending range that reaches past the new
    // vertex must grow by one, or its last segment would be left unbuilt.
    if (inserted && mDiscreteUpdateNeeded && mDiscreteUpdateRange->End() > k)
    {
        const int64_t start = mDiscreteUpdateRange->Start();
        const int64_t end = mDiscreteUpdateRange->End() + 1;
        mDiscreteUpdateRange.reset(new ZRange(start <= k ? start : start + 1, end));
    }
    const long count = GetVertexCount();
    SetDiscreteUpdateNeeded(k > 0 ? k - 1 : k, k + 1 < count ? k + 1 : k);
}

long ZEnvelope::GetVertexCount() const
{
    return mVertices.CountItems();
}

// Hands out the stored vertex itself. Exact reads see a change made through it at once, the tables
// only after the segments on both sides are marked stale.
boost::shared_ptr<ZPointF> ZEnvelope::GetVertexByIndex(long index) const
{
    return mVertices.ItemAt(index);
}

// A single range holds all pending work, so separate edits merge into the span around both: 0 to 3
// and 7 to 9 become 0 to 9, and the fresh segments between are rebuilt too.
void ZEnvelope::SetDiscreteUpdateNeeded(long first, long last)
{
    boost::shared_ptr<ZRange> range(new ZRange(first, int64_t(last) + 1));
    if (mDiscreteUpdateNeeded)
    {
        const int64_t start = std::min(range->Start(), mDiscreteUpdateRange->Start());
        const int64_t end = std::max(range->End(), mDiscreteUpdateRange->End());
        range.reset(new ZRange(start, end));
    }
    mDiscreteUpdateRange = range;
    mDiscreteUpdateNeeded = 1;
}

void ZEnvelope::UpdateDiscretePoints()
{
    if (!mDiscreteUpdateNeeded)
        return;
    const int64_t s = mDiscreteUpdateRange->Start();
    const int64_t n = mDiscreteUpdateRange->Length();
    if (n <= 0)
        return;
    float* points = mDiscretePoints->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* roots = mDiscreteRootPoints->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const long count = GetVertexCount();
    for (int64_t i = std::max<int64_t>(s, 0); i < s + n - 1 && i < count - 1; i++)
    {
        boost::shared_ptr<ZPointF> a = mVertices.ItemAt(long(i));
        boost::shared_ptr<ZPointF> b = mVertices.ItemAt(long(i + 1));
        const long ja = std::clamp(long(a->x * float(kTableSize)), 0L, kTableSize);
        const long jb = std::clamp(long(b->x * float(kTableSize)), 0L, kTableSize);
        // Vertices less than one table entry apart can share an index, as 0.5 and 0.5001 both give
        // 2048; skipping them avoids a division by zero.
        if (jb <= ja)
            continue;
        // For a rise from (0, 0) to (1, 1) the step is 1/4096: entry 2048 holds 0.5, its root
        // about 0.707, and the last entry holds 4095/4096, not 1.
        const float step = (b->y - a->y) / float(jb - ja);
        float level = a->y;
        for (long j = ja; j < jb; j++)
        {
            points[j] = level;
            roots[j] = std::sqrt(std::max(level, 0.0f));
            level += step;
        }
    }
    mDiscreteUpdateRange.reset(new ZRange(0, 0));
    mDiscreteUpdateNeeded = 0;
}

// The exact path interpolates between vertices, takes the root afterwards and needs no tables. The
// table path truncates to an entry and holds x = 1 at index 4095, so the default fade-in gives 1
// there when exact but about 0.99976 from the table.
float ZEnvelope::GetValueAt(float x, bool linear, bool exact)
{
    x = Clamp01(x);
    if (exact)
    {
        const long n = GetVertexCount();
        for (long i = 0; i + 1 < n; i++)
        {
            boost::shared_ptr<ZPointF> a = mVertices.ItemAt(i);
            boost::shared_ptr<ZPointF> b = mVertices.ItemAt(i + 1);
            if (x >= a->x && x <= b->x)
            {
                const float v = b->x > a->x ? a->y + (x - a->x) * (b->y - a->y) / (b->x - a->x) : b->y;
                return linear ? v : std::sqrt(std::max(v, 0.0f));
            }
        }
        return 0.0f;
    }
    UpdateDiscretePoints();
    const long j = std::min(long(x * float(kTableSize)), kTableSize - 1);
    return linear ? DiscretePoints()[j] : DiscreteRootPoints()[j];
}

bool ZEnvelope::GetValuesInRange(ZBuffer* dest, float start, float end, bool linear, bool exact)
{
    if (exact)
        return true;
    const unsigned long count = dest->Count();
    // Table entries per output sample: the whole curve into 1024 samples steps by 4, into 8192 by
    // 0.5, which reads each entry twice without interpolating.
    const float step = ((end - start) * float(kTableSize)) / float(count);
    float p = start * float(kTableSize);
    UpdateDiscretePoints();
    const float* table = linear ? DiscretePoints() : DiscreteRootPoints();
    float* out = dest->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long k = 0; k < count; k++)
    {
        // Rounding of the running sum may reach the table's end at end == 1; hold the last entry.
        long j = p > 0.0f ? long(p) : 0;
        if (j >= kTableSize)
            j = kTableSize - 1;
        p += step;
        out[k] = table[j];
    }
    return true;
}

float ZEnvelope::GetMaxValue() const
{
    float m = 0.0f;
    for (long i = 0; i < GetVertexCount(); i++)
        m = std::max(m, mVertices.ItemAt(i)->y);
    return m;
}

// Does not rebuild: after an edit, call UpdateDiscretePoints first or the old curve is read.
const float* ZEnvelope::DiscretePoints() const
{
    return static_cast<const ZBuffer*>(mDiscretePoints)->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

const float* ZEnvelope::DiscreteRootPoints() const
{
    return static_cast<const ZBuffer*>(mDiscreteRootPoints)
        ->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}

namespace
{

boost::shared_ptr<ZEnvelope> MakeDefault(float y0, float y1)
{
    boost::shared_ptr<ZEnvelope> e(new ZEnvelope());
    e->AddVertex(0.0f, y0);
    e->AddVertex(1.0f, y1);
    return e;
}

} // namespace

// Callers share one object whose tables start out unbuilt, so its first table read writes to it.
// Copy reads only the vertices; edit or sample the copy.
boost::shared_ptr<ZEnvelope> ZEnvelope::GetDefaultFadeinEnvelope()
{
    // Made once; static initialisation is thread-safe, so crossfades may be built on any thread.
    static boost::shared_ptr<ZEnvelope> sDefault = MakeDefault(0.0f, 1.0f);
    return sDefault;
}

boost::shared_ptr<ZEnvelope> ZEnvelope::GetDefaultFadeoutEnvelope()
{
    static boost::shared_ptr<ZEnvelope> sDefault = MakeDefault(1.0f, 0.0f);
    return sDefault;
}

} // namespace orvel
