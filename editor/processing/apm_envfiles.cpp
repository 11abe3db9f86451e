#include "editor/processing/apm_envfiles.h"

#include "editor/common/rur_errors.h"
#include "editor/navigation/rur_nav.h"
#include "editor/playlist/aps_edit.h"
#include "platform/base/byte_order.h"
#include "platform/files/files.h"

#include <cstring>
#include <vector>

namespace
{

void ToPascal(const char* text, Str255 out)
{
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

} // namespace

int16_t LoadEnvelope(Envelope* envelope, StandardFileReply reply)
{
    if (!envelope)
        return 1;
    if (reply.sfFile.vRefNum == -999)
    {
        FSSpec start{};
        int16_t vRefNum = 0;
        int32_t dirID = 0;
        if (FindEnvelopesFolder(&vRefNum, &dirID))
            FSMakeFSSpec(vRefNum, dirID, nullptr, &start);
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
    if (err == noErr && size != 2)
        err = eofErr;
    if (err != noErr)
    {
        FileErrorText(err, "Reading number of envelope segments.");
        FSClose(ref);
        return 1;
    }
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
    err = points.empty() ? noErr : FSRead(ref, &size, points.data());
    if (err == noErr && size != int32_t(points.size()))
        err = eofErr;
    if (err != noErr)
    {
        FileErrorText(err, "Reading envelope.");
        FSClose(ref);
        return 1;
    }
    Envelope loaded;
    NewEnvelope(&loaded);
    for (int16_t i = 0; i < count; ++i)
    {
        const uint8_t* p = points.data() + size_t(i) * 8;
        float position, level;
        if (reply.sfType == kOldEnvelopeFileType)
        {
            const uint32_t a = platform::ReadBE32(p), b = platform::ReadBE32(p + 4);
            std::memcpy(&position, &a, 4);
            std::memcpy(&level, &b, 4);
        }
        else
        {
            position = float(double(int32_t(platform::ReadBE32(p))) / 100000.0);
            level = float(double(int32_t(platform::ReadBE32(p + 4))) / 100000.0);
        }
        if (!NewSegment(&loaded, position, level))
        {
            FileErrorText(ioErr, "Reading envelope.");
            FSClose(ref);
            return 1;
        }
    }
    *envelope = loaded;
    err = FSClose(ref);
    FileErrorText(err, "Closing new envelope file.");
    return 0;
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
    reply.sfGood = true;
    reply.sfType = info.fdType;
    return LoadEnvelope(envelope, reply);
}

namespace
{

const bool sEnvelopePresetLoaderInstalled = (APS_SetEnvelopePresetLoader(&LoadEnvelopePreset), true);

} // namespace
