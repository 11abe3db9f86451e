/*
 * Moves envelope shapes between memory and the files of the envelopes folder. A file the user
 * picks and a preset the playlist names are read the same way: LoadEnvelopePreset builds a reply
 * and hands it to LoadEnvelope, which reads the count and points, decodes them with DecodePoints
 * and asks EnvelopeFileFault before the caller's envelope changes. Saving runs from SaveEnvelope
 * through WriteEnvelopeToFile into a replacing write. The installer puts the shipped files through
 * the same decoder and check, but copies their bytes instead of encoding them again.
 */
#include "editor/processing/apm_envfiles.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playlist/aps_edit.h"
#include "editor/processing/processing_services.h"
#include "platform/base/byte_order.h"
#include "platform/cf/CFBundle.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

void ToPascal(const char* text, Str255 out)
{
    // The length has a single byte and the array 255 bytes after it, so longer text is cut here;
    // without the limit the copy would run past the array.
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

std::string FromPascal(ConstStr255Param name)
{
    return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

// Reports a file whose points are no envelope, by name and reason.
void ReportFault(const FSSpec& file, const char* fault)
{
    char text[512];
    std::snprintf(text, sizeof text, "The envelope file \"%s\" cannot be used: %s.",
                  FromPascal(file.name).c_str(), fault);
    ErrMessText(text, 0);
}

// The count points after a file's count word, in the form its type names ('envE' raw floats, 'env2'
// scaled integers), in the file's order: points out of order are a fault to report, not to sort away.
Envelope DecodePoints(const uint8_t* bytes, int16_t count, OSType type)
{
    Envelope loaded;
    NewEnvelope(&loaded);
    for (int16_t i = 0; i < count; ++i)
    {
        // Each point takes 8 bytes, position first and level 4 bytes later, so point 3 starts at
        // byte 24. Nothing is bounds-checked here: the caller must have made sure that count times
        // 8 bytes are there.
        const uint8_t* p = bytes + size_t(i) * 8;
        float position, level;
        if (type == kOldEnvelopeFileType)
        {
            // The four bytes are a float's bit pattern, so they are put in host order as an
            // integer and then copied, not converted: 0x3F800000 must become 1.0, where a cast
            // would give 1065353216.
            const uint32_t a = platform::ReadBE32(p), b = platform::ReadBE32(p + 4);
            std::memcpy(&position, &a, 4);
            std::memcpy(&level, &b, 4);
        }
        else
        {
            // The signed cast keeps a negative value negative, so that the range check refuses it.
            // The division is done in double, so a stored 100000 gives exactly 1.0, which the
            // end-point test in EnvelopeFileFault needs.
            position = float(double(int32_t(platform::ReadBE32(p))) / 100000.0);
            level = float(double(int32_t(platform::ReadBE32(p + 4))) / 100000.0);
        }
        loaded.points.push_back(EnvelopeSegment{position, level});
    }
    return loaded;
}

} // namespace

const char* EnvelopeFileFault(const Envelope& envelope)
{
    const auto& points = envelope.points;
    if (points.size() < 2)
        return "it holds fewer than two points";
    // The tests are written as "not inside" because a NaN, which an 'envE' float can hold,
    // compares false with everything and would slip through a plain "outside" test.
    for (const EnvelopeSegment& s : points)
        if (!(s.position >= 0.0f && s.position <= 1.0f) || !(s.level >= 0.0f && s.level <= 1.0f))
            return "a position or level lies outside 0 to 1";
    // An exact comparison: a last position stored as 99999 is refused. The size test above has to
    // come first, since front and back need a point to look at.
    if (points.front().position != 0.0f || points.back().position != 1.0f)
        return "its first point is not at the start or its last point not at the end";
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].position < points[i - 1].position)
            return "its points are not in order";
    return nullptr;
}

int16_t LoadEnvelope(Envelope* envelope, StandardFileReply reply, FSSpec* chosen)
{
    if (!envelope)
        return 1;
    // The reply was passed by value, so what the dialog fills in does not reach the caller; chosen
    // is the way to learn which file was read.
    if (reply.sfFile.vRefNum == -999)
    {
        FSSpec start{};
        int16_t vRefNum = 0;
        int32_t dirID = 0;
        if (FindEnvelopesFolder(&vRefNum, &dirID))
            FSMakeFSSpec(vRefNum, dirID, nullptr, &start);
        // Cleared before the dialog so that a value the caller left in the reply cannot pass for a
        // choice by the user.
        reply.sfGood = false;
        if (RUR_GenericOpenDocument(&reply, kEnvelopeFileType, start) != noErr)
            reply.sfGood = false;
    }
    if (!reply.sfGood)
        return 1;
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&reply.sfFile, fsRdPerm, &ref);
    if (err != noErr)
    {
        FileErrorText(err, "Opening envelope file for reading.");
        return 1;
    }
    uint8_t countBytes[2] = {};
    int32_t size = 2;
    err = FSRead(ref, &size, countBytes);
    // size goes in as the bytes wanted and comes back as the bytes read, so a short read that
    // reports no error is still turned into an end-of-file failure.
    if (err == noErr && size != 2)
        err = eofErr;
    if (err != noErr)
    {
        FileErrorText(err, "Reading number of envelope segments.");
        FSClose(ref);
        return 1;
    }
    // The count is signed: the bytes FF FF give -1, which the next test refuses before the value
    // can become a huge unsigned size for the vector.
    const int16_t count = int16_t(platform::ReadBE16(countBytes));
    // A count the envelope cannot hold is a damaged file, not a shape.
    if (count < 0 || size_t(count) > kMaxEnvelopePoints)
    {
        FileErrorText(ioErr, "Reading envelope.");
        FSClose(ref);
        return 1;
    }
    std::vector<uint8_t> points(size_t(count) * 8);
    size = int32_t(points.size());
    // A count of 0 has nothing to read. It passes on to EnvelopeFileFault, which refuses it for
    // holding fewer than two points.
    err = points.empty() ? noErr : FSRead(ref, &size, points.data());
    if (err == noErr && size != int32_t(points.size()))
        err = eofErr;
    if (err != noErr)
    {
        FileErrorText(err, "Reading envelope.");
        FSClose(ref);
        return 1;
    }
    // The form comes from the reply's type, not from the file's contents, so whoever fills in the
    // reply must set sfType. Any type other than 'envE' is decoded as scaled integers.
    Envelope loaded = DecodePoints(points.data(), count, reply.sfType);
    // The points are already in memory, so a failed close is passed to FileErrorText but does not
    // end the load. Closing before the check also leaves the refusal below with nothing to
    // release.
    err = FSClose(ref);
    FileErrorText(err, "Closing new envelope file.");
    if (const char* fault = EnvelopeFileFault(loaded))
    {
        ReportFault(reply.sfFile, fault);
        return 1;
    }
    *envelope = std::move(loaded);
    if (chosen)
        *chosen = reply.sfFile;
    return 0;
}

OSErr WriteEnvelopeToFile(const Envelope& envelope, const FSSpec& target)
{
    // The same limit LoadEnvelope puts on the count, so a file written here is never refused for
    // its size.
    if (envelope.points.size() > kMaxEnvelopePoints)
        return paramErr;
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + envelope.points.size() * 8);
    auto put16 = [&](uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    };
    auto put32 = [&](float value)
    {
        // Times 100000 in double precision, truncated toward zero; held within a 32-bit integer.
        const double scaled = std::clamp(std::trunc(double(value) * 100000.0), -2147483648.0, 2147483647.0);
        // clamp lets a NaN through, and converting one to an integer is undefined, so it is stored
        // as 0. For ordinary values, 0.5 gives 50000, bytes 00 00 C3 50, while 0.7, held in a
        // float as slightly less, gives 69999.
        const uint32_t v = uint32_t(int32_t(std::isnan(scaled) ? 0.0 : scaled));
        put16(uint16_t(v >> 16));
        put16(uint16_t(v));
    };
    put16(uint16_t(envelope.points.size()));
    for (const EnvelopeSegment& s : envelope.points)
    {
        put32(s.position);
        put32(s.level);
    }

    // The new contents go to a file of their own in the target's folder first, then take its place.
    return RUR_WriteFileReplacing(target, bytes.data(), bytes.size(), kEnvelopeFileType, kEnvelopeCreator);
}

int16_t SaveEnvelope(const Envelope* envelope, const char* name, FSSpec* saved)
{
    if (!envelope)
        return 1;
    std::string proposed = name ? name : "";
    if (proposed == "Current Envelope")
        proposed += ".env";
    Str255 defaultName, title;
    ToPascal(proposed.c_str(), defaultName);
    PStrFromUTF8("Save this envelope as:", title);
    StandardFileReply reply{};
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (FindEnvelopesFolder(&vRefNum, &dirID))
        FSMakeFSSpec(vRefNum, dirID, defaultName, &reply.sfFile);
    if (RUR_SaveGenericDocument(&reply, defaultName, title, kNotSavedEnvelope, kEnvelopeFileType,
                                kEnvelopeCreator) != noErr ||
        !reply.sfGood)
        return 1;
    const OSErr err = WriteEnvelopeToFile(*envelope, reply.sfFile);
    // FileErrorText both reports the error and tells by its result whether there was one.
    if (FileErrorText(err, "Writing envelope."))
        return 1;
    if (saved)
        *saved = reply.sfFile;
    return 0;
}

std::vector<EnvelopePreset> FindEnvelopePresets()
{
    std::vector<EnvelopePreset> presets;
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (!FindEnvelopesFolder(&vRefNum, &dirID))
        return presets;
    // Catalog indexes start at 1 and the first failing call ends the list. The bound keeps the
    // 16-bit index from wrapping.
    for (int16_t index = 1; index < INT16_MAX; ++index)
    {
        Str255 name{};
        // Made afresh for each item, because the catalog call writes the item's own ID over the
        // folder ID given in ioDirID.
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = vRefNum;
        pb.hFileInfo.ioFDirIndex = index;
        pb.hFileInfo.ioDirID = dirID;
        if (PBGetCatInfoSync(&pb) != noErr)
            break;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask)
            continue; // folders inside the envelopes folder are not searched
        const OSType type = pb.hFileInfo.ioFlFndrInfo.fdType;
        if (type == kEnvelopeFileType || type == kOldEnvelopeFileType)
            presets.push_back(EnvelopePreset{FromPascal(name), type});
    }
    return presets;
}

bool FindEnvelopesFolder(int16_t* vRefNum, int32_t* dirID)
{
    int16_t prefsVRef = 0;
    int32_t prefsDir = 0;
    if (FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &prefsVRef, &prefsDir) != noErr)
        return false;
    Str255 name;
    ToPascal("Zeph Envelopes", name);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = prefsVRef;
    // Index 0 asks for the item by name. After the call ioDrDirID holds the found folder's own ID
    // instead of its parent's, and that is what the caller receives; a plain file of this name
    // does not count.
    pb.dirInfo.ioFDirIndex = 0;
    pb.dirInfo.ioDrDirID = prefsDir;
    if (PBGetCatInfoSync(&pb) != noErr || !(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        return false;
    *vRefNum = prefsVRef;
    *dirID = pb.dirInfo.ioDrDirID;
    return true;
}

int16_t LoadEnvelopePreset(Envelope* envelope, const char* name)
{
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (!name || !FindEnvelopesFolder(&vRefNum, &dirID))
        return 1;
    Str255 pname;
    ToPascal(name, pname);
    StandardFileReply reply{};
    if (FSMakeFSSpec(vRefNum, dirID, pname, &reply.sfFile) != noErr)
        return 1;
    FInfo info{};
    if (FSpGetFInfo(&reply.sfFile, &info) != noErr)
        return 1;
    // The reply is completed by hand so that LoadEnvelope takes it as a choice already made. The
    // Finder type set next decides how the points are decoded.
    reply.sfGood = true;
    reply.sfType = info.fdType;
    return LoadEnvelope(envelope, reply);
}

int APM_InstallEnvelopePresets(const char* shippedFolder)
{
    std::string shipped;
    if (shippedFolder)
        shipped = shippedFolder;
    else if (CFBundleRef bundle = CFBundleGetMainBundle())
        shipped = bundle->ResourcePath("Zeph Envelopes");
    std::error_code ec;
    if (shipped.empty() || !std::filesystem::is_directory(shipped, ec))
        return 0;
    // The shipped files in name order, so that a run installs them in the same order every time.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shipped, ec))
    {
        const std::string name = entry.path().filename().string();
        // Hidden files (a Finder information sidecar among them) are no presets; a name must fit a
        // Mac file name and hold no path separator.
        if (name.empty() || name[0] == '.' || name.size() > 31 || name.find(':') != std::string::npos ||
            !entry.is_regular_file(ec))
            continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        return 0;

    int16_t vRefNum = 0;
    int32_t dirID = 0;
    if (!FindEnvelopesFolder(&vRefNum, &dirID))
    {
        int16_t prefsVRef = 0;
        int32_t prefsDir = 0;
        if (FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &prefsVRef, &prefsDir) != noErr)
            return 0;
        Str255 folderName;
        ToPascal("Zeph Envelopes", folderName);
        FSSpec folder{};
        // "File not found" is the wanted answer here: the spec is filled in and the name is free.
        // FSpDirCreate then sets dirID, which the targets below are made with.
        const OSErr err = FSMakeFSSpec(prefsVRef, prefsDir, folderName, &folder);
        if (err != fnfErr || FSpDirCreate(&folder, 0, &dirID) != noErr)
            return 0; // something else of that name is there, or the folder cannot be made
        vRefNum = prefsVRef;
    }
    int installed = 0;
    for (const std::filesystem::path& file : files)
    {
        Str255 name;
        ToPascal(file.filename().string().c_str(), name);
        FSSpec target{};
        if (FSMakeFSSpec(vRefNum, dirID, name, &target) != fnfErr)
            continue; // a file of that name is there already (or the name cannot be made): it stays
        // At most the bytes of the largest envelope: the count and kMaxEnvelopePoints points.
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes(2 + 8 * kMaxEnvelopePoints);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        // A file that could not be opened reads 0 bytes and is skipped by the next test.
        bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
        if (bytes.size() < 2)
            continue;
        const int16_t count = int16_t(platform::ReadBE16(bytes.data()));
        // A count of 5 needs 42 bytes. Anything after the last point is dropped by the resize
        // below, so the copy holds exactly what its count says.
        if (count < 0 || size_t(count) > kMaxEnvelopePoints || bytes.size() < 2 + size_t(count) * 8)
            continue;
        bytes.resize(2 + size_t(count) * 8);
        // Shipped files are read as 'env2' whatever their own type. Raw floats do not get through:
        // an end position of 1.0 reads as 1065353216 / 100000, far above 1.
        if (EnvelopeFileFault(DecodePoints(bytes.data() + 2, count, kEnvelopeFileType)))
            continue;
        if (RUR_WriteFileReplacing(target, bytes.data(), bytes.size(), kEnvelopeFileType, kEnvelopeCreator) ==
            noErr)
            ++installed;
    }
    return installed;
}

void APM_InstallEnvelopeFileHooks(PlaylistUpcalls::Processing& playlist)
{
    playlist.loadEnvelopePreset = &LoadEnvelopePreset;
}
