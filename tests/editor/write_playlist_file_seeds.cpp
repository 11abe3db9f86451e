// Writes playlist files into a folder, one file each, as the playlist reader fuzzer's seed corpus: a
// whole version-5 file, older 'PlV2' and 'Play' files, and damaged and crafted ones (cut short, chunks
// longer than their fields or the file, an event without fades after one with them).
// Usage: write_playlist_file_seeds FOLDER

#include "playlist_file_bytes.h"
#include "seed_writer.h"

using plbytes::Builder;
using plbytes::Header;

namespace
{

// Appends one event to the builder and returns that same builder, so the caller can go on chaining
// or take its bytes.
Builder& Event(Builder& b, const char* name, bool fades)
{
    // The span from begn to end is 132300 - 88200 = 44100, the same length as the region from rgRS
    // to rgRE.
    b.Header("audE", 0).I16("stat", 8003).F64("begn", 88200).F64("end ", 132300).I32("gap ", 0);
    b.Chunk("alis", plbytes::Alias("/tmp/a.aif")).I16("rgID", 1).Name(name).F64("rgRS", 0).F64("rgRE", 44100);
    b.F64("rgTO", 0).F64("rgPG", -88200).F64("gain", 32768);
    // Each count is written apart from its points, so the 2 must change along with the list that
    // follows it.
    if (fades)
        b.I16("#ixs", 2).Points({{0, 0}, {1000, 1000}}).I16("#oxs", 2).Points({{0, 1000}, {1000, 0}});
    b.I32("xfit", 0).I32("xfot", 0).Chunk("vstD", {1, 2, 3}).I16("vstB", 1).F64("rstt", 0).F64("rent", 44100);
    b.Chunk("cdtx", std::vector<uint8_t>(4098, 0)).Chunk("cdtv", {1}).I16("emph", 0).I16("scms", 1);
    return b.I16("sele", 1).I16("lrvp", 2);
}

std::vector<uint8_t> Whole()
{
    // Builds the undamaged file that main also cuts in half.
    Builder b = Header("PlV5", 0x0500, 2, 44100);
    b.Chunk("cdtx", std::vector<uint8_t>(4098, 0)).F64("prrl", 44100).F64("porl", 44100).F64("ndga", 588);
    b.I16("ndgl", 1).I16("audl", 0).Chunk("dbup", {'<', '?', 'x'}).I16("lvoo", 1).I16("redB", 1);
    b.I16("wvoo", 1).F64("wvst", 0).F64("wven", 441000).Tag("pbti").U32(4).F32(0);
    b.I16("spsh", 1).I16("sprf", 0);
    // The 2 after EVTS must match the number of Event calls below.
    b.I16("prti", 0).I16("scrg", 0).Tag("EVTS").U32(2);
    Event(b, "one", true);
    // The bytes are copied out here, before the local builder goes away.
    return Event(b, "two", false).bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<uint8_t> whole = Whole();
    Builder longText = Header("PlV5", 0x0500, 0, 44100);
    // Here cdtx holds 6000 bytes, against 4098 in Whole.
    longText.Chunk("cdtx", std::vector<uint8_t>(6000, 'c')).Tag("EVTS").U32(1).Header("audE", 0);
    longText.Chunk("rgNA", std::vector<uint8_t>(80, 'n')).I32("xfot", 0);
    Builder pastEnd = Header("PlV5", 0x0500, 0, 44100);
    // The chunk claims 0x7FFFFFF0 bytes, but only the four of one zero word follow.
    pastEnd.Header("dbup", 0x7FFFFFF0).U32(0);
    Builder v2 = Header("PlV2", 0x0200, 1, 44100);
    // In this older form begn and end are 32-bit integers, where Event writes 64-bit floats.
    v2.Header("audE", 0).I32("begn", 0).I32("end ", 1000).Chunk("alis", plbytes::Alias("/tmp/a.aif"));
    v2.I16("rgID", 1).Name("old").I16("#ixs", 2).Points({{0, 0}, {1000, 1000}}).I32("xfit", 0).I32("xfot", 0);
    Builder play;
    // No tags separate these fields, so their order and widths alone give them meaning; changing
    // one width shifts everything after it.
    play.U16(1).U32(44100).U32(0).U16(8003).U32(0).U32(1000).U32(12).Raw(plbytes::Alias("/tmp"));
    play.U16(1).F32(32768.0f).U16(1).U32(0).U32(0).U16(0).U32(0).U32(0).U16(0).U16(0).U32(0);
    return fixtures::WriteSeeds(argc, argv,
                                {{"whole.zpl", whole},
                                 {"cut.zpl", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))},
                                 {"longtext.zpl", longText.bytes},
                                 {"pastend.zpl", pastEnd.bytes},
                                 {"header.zpl", Header("PlV5", 0x0500, 3, 44100).bytes},
                                 {"old.plv2", v2.bytes},
                                 {"old.play", play.bytes}});
}
