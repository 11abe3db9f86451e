#pragma once

// Makes a folder of the benchmark the editor's only scratch drive, so that its temporary files go
// there and are removed with the folder.

#include "editor/documents/rur_scratch.h"
#include "platform/files/files.h"

#include <cstdint>
#include <string>

namespace bench
{

// Returns the drive made of folder (its volume and the folder's own directory id).
inline ScratchDisk UseFolderAsScratchDrive(const std::string& folder)
{
    FSRef ref;
    FSSpec self;
    FSPathMakeRef(reinterpret_cast<const uint8_t*>(folder.c_str()), &ref, nullptr);
    FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &self, nullptr);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = self.name;
    pb.dirInfo.ioVRefNum = self.vRefNum;
    pb.dirInfo.ioDrDirID = self.parID;
    PBGetCatInfoSync(&pb);
    numDrives = 1;
    drives[0] = ScratchDisk{{}, self.vRefNum, pb.dirInfo.ioDrDirID, 0, 1, 1, 0};
    return drives[0];
}

} // namespace bench
