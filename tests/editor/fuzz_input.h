#pragma once
// What the editor's fuzz targets share: an editor ready to open files, one input file in a folder of
// its own, and opening that file into a fresh hidden document record.

#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/formats_services.h"
#include "editor/formats/rur_save.h"
#include "platform/alert/alert.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz
{

// The input file `name` in a new folder made from the mkdtemp pattern `folder`; `ok` is false when the
// editor or the file could not be set up.
struct Input
{
    std::string path;
    FSSpec spec{};
    bool ok = false;

    Input(const char* folder, const char* name)
    {
        std::string made(folder);
        if (!mkdtemp(made.data()) || !RUR_AQInit() || !RUR_SMInit())
            return;
        RUR_WinInit();
        InstallFormatServices(); // the formats' hooks in the documents layer, as the program starts
        RUR_InstallFileFormats();
        path = made + "/" + name;
        std::ofstream(path).put('x');
        FSRef ref;
        ok = FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr &&
             FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr;
    }

    // The file's data fork becomes the given bytes.
    void Write(const uint8_t* data, size_t size) const
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
};

// A hidden document record with the input opened into it; `file` is null when the readers refused it.
struct Document
{
    int16_t index;
    RURWin* doc;
    RURFile* file;
};

inline Document Open(const FSSpec& spec)
{
    const int16_t index = RUR_WinNewRecord(true);
    if (index < 0)
        __builtin_trap();
    RURWin* doc = &gafmWin[index];
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = spec;
    const int16_t slot = RUR_New(&reply, doc);
    return {index, doc, slot >= 0 ? &availRUR[slot] : nullptr};
}

// Frees the record and forgets the alerts the input caused.
inline void Close(const Document& d)
{
    RUR_ClearMarkerTables(d.doc);
    RUR_WinKillRecord(d.index);
    platform::alert::ClearRecordedAlerts();
}

} // namespace fuzz
