// The XML reader on a large preset, as a host's chunk hands it over: a preset around a document with
// 60,000 element entries of four attributes each, every tenth one with a nested entry (about 5 MiB).
// ReadWithOurReader builds the document from the text and reads every element at every level with
// its attributes, asking each level for its children by name as the chunk loader does; ReadWithExpat streams
// the same text through expat, counting the same elements and attributes. Both report bytes per second.
// The goal: our reader at no less than half expat's rate on this text and on each shape below
// (chunk_bench sets Marlo's load of a 16 MiB chunk against expat the same way).

#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <expat.h>
#include <string>

using namespace orvel;

namespace
{

constexpr long kEntries = 60000;

const std::string& LargePreset()
{
    static const std::string text = []
    {
        std::string t = "<preset name=\"bench\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                        "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
        for (long i = 0; i < kEntries; i++)
        {
            t += "<element name=\"Gain" + std::to_string(i % 4) + "\" min=\"-24\" max=\"24\" floatvalue=\"" +
                 std::to_string(double(i % 480) / 10.0 - 24.0) + "\">\n";
            if (i % 10 == 0)
                t += "<subelements>\n<element name=\"Q" + std::to_string(i % 4) +
                     "\" min=\"0.05\" max=\"20\" floatvalue=\"0.7\"></element>\n</subelements>\n";
            t += "</element>\n";
        }
        return t + "</elements>\n</document>\n</preset>\n";
    }();
    return text;
}

struct Counts
{
    long elements = 0;
    long attributes = 0;
};

// The chunk loader asks each level for the children it holds by name, one walk over the level: the
// preset for its document, the document for its element list, the list for its entries, an entry
// for its nested list.
const char* ChildName(const char* name)
{
    static const char* const kPairs[][2] = {
        {"", "preset"},          {"preset", "document"},     {"document", "elements"},
        {"elements", "element"}, {"element", "subelements"}, {"subelements", "element"}};
    for (const auto& pair : kPairs)
        if (std::strcmp(pair[0], name) == 0)
            return pair[1];
    return nullptr;
}

void Walk(ZXMLDocument& document, const char* name, Counts& counts)
{
    const char* childName = ChildName(name);
    if (!childName)
        return;
    for (const boost::shared_ptr<ZXMLElement>& child : document.ChildElements(childName))
    {
        counts.elements++;
        for (int k = 0; child->GetAttr(k); k++)
            counts.attributes++;
        Walk(*child, childName, counts);
    }
}

Counts ReadOurs(const std::string& text)
{
    ZXMLDocument document(text.data(), int(text.size()));
    Counts counts;
    Walk(document, "", counts);
    return counts;
}

void XMLCALL StartElement(void* data, const XML_Char*, const XML_Char** attributes)
{
    auto* counts = static_cast<Counts*>(data);
    counts->elements++;
    for (const XML_Char** a = attributes; *a; a += 2)
        counts->attributes++;
}

void XMLCALL EndElement(void*, const XML_Char*) {}

Counts ReadExpat(const std::string& text)
{
    Counts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, StartElement, EndElement);
    if (XML_Parse(parser, text.data(), int(text.size()), 1) != XML_STATUS_OK)
        counts = {};
    XML_ParserFree(parser);
    return counts;
}

// The element and attribute counts the text was generated with.
bool CountsAreRight(const Counts& counts)
{
    const long nested = (kEntries + 9) / 10;
    return counts.elements == 3 + kEntries + 2 * nested &&
           counts.attributes == 3 + 2 + 4 * kEntries + 4 * nested;
}

void ReadWithOurReader(benchmark::State& state)
{
    const std::string& text = LargePreset();
    if (!CountsAreRight(ReadOurs(text)))
    {
        state.SkipWithError("our reader did not read every element");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ReadWithExpat(benchmark::State& state)
{
    const std::string& text = LargePreset();
    if (!CountsAreRight(ReadExpat(text)))
    {
        state.SkipWithError("expat did not read every element");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadExpat(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Other shapes a chunk can take, each about 4 MiB: one element nested in the next, 4,000 deep, over
// and over; values of 4,000 characters; tags of 200 attributes. Every element is read at every level.
enum Shape
{
    kDeep,
    kLongValues,
    kManyAttributes
};

struct ShapedText
{
    std::string text;
    Counts counts;
};

const ShapedText& Shaped(Shape shape)
{
    static ShapedText texts[3];
    ShapedText& s = texts[shape];
    if (!s.text.empty())
        return s;
    std::string& t = s.text;
    t = "<preset name=\"bench\" version=\"1.0\">\n";
    s.counts = {1, 2};
    while (t.size() < 4 * 1024 * 1024)
    {
        if (shape == kDeep)
        {
            constexpr long kDepth = 4000;
            for (long d = 0; d < kDepth; d++)
                t += "<element name=\"Level" + std::to_string(d % 10) + "\" floatvalue=\"0.5\">\n";
            for (long d = 0; d < kDepth; d++)
                t += "</element>\n";
            s.counts.elements += kDepth;
            s.counts.attributes += 2 * kDepth;
        }
        else if (shape == kLongValues)
        {
            t += "<element name=\"Note\" text=\"" + std::string(4000, 'v') + "\"></element>\n";
            s.counts.elements += 1;
            s.counts.attributes += 2;
        }
        else
        {
            t += "<element";
            for (long a = 0; a < 200; a++)
                t += " a" + std::to_string(a) + "=\"" + std::to_string(a * 7) + "\"";
            t += "></element>\n";
            s.counts.elements += 1;
            s.counts.attributes += 200;
        }
    }
    t += "</preset>\n";
    return s;
}

void WalkShaped(ZXMLDocument& document, const char* name, Counts& counts)
{
    for (const boost::shared_ptr<ZXMLElement>& child : document.ChildElements(name))
    {
        counts.elements++;
        for (int k = 0; child->GetAttr(k); k++)
            counts.attributes++;
        WalkShaped(*child, "element", counts);
    }
}

void ShapeWithOurReader(benchmark::State& state)
{
    const ShapedText& shaped = Shaped(Shape(state.range(0)));
    auto read = [&]
    {
        ZXMLDocument document(shaped.text.data(), int(shaped.text.size()));
        Counts counts;
        WalkShaped(document, "preset", counts);
        return counts;
    };
    const Counts counts = read();
    if (counts.elements != shaped.counts.elements || counts.attributes != shaped.counts.attributes)
    {
        state.SkipWithError("our reader did not read every element");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shaped.text.size()));
}

void ShapeWithExpat(benchmark::State& state)
{
    const ShapedText& shaped = Shaped(Shape(state.range(0)));
    const Counts counts = ReadExpat(shaped.text);
    if (counts.elements != shaped.counts.elements || counts.attributes != shaped.counts.attributes)
    {
        state.SkipWithError("expat did not read every element");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadExpat(shaped.text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shaped.text.size()));
}

} // namespace

BENCHMARK(ReadWithOurReader)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWithExpat)->Unit(benchmark::kMillisecond);
// 0 deep, 1 long values, 2 many attributes
BENCHMARK(ShapeWithOurReader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(ShapeWithExpat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
