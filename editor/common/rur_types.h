#pragma once
// The editor's shared records: open audio files, edit lists, the document buffer, markers, loops and
// regions, the document window record and the open dialog's reply. Field widths follow the data;
// frame positions within a document are int32, as everywhere in the editor.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFString.h"
#include "platform/files/Aliases.h"
#include "platform/files/files.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

#include <atomic>
#include <cstdint>

// The audio formats a file record can hold (and that a document can be saved as).
enum RURFileType : int16_t
{
    kRURFileAIFF = 0,
    kRURFileSDII = 1,
    kRURFileWAVE = 2,
    kRURFileQuickTime = 3,
    kRURFileRedbook = 4,
    kRURFileSystem7 = 5,
    kRURFileSonicAIFF = 6,
    kRURFileParis = 7,
    kRURFileJamImage = 8,
    kRURFileAU = 9,
    kRURFileMP3 = 10,
    kRURFileWorkspace = 256,
};

// The block an audio file's overview hangs from; its last word points at the overview entries.
struct RUROverviewHolder
{
    // The frames [writtenFrom, writtenTo) whose entries were summarised from the blocks as a
    // workspace was written (rur_redux.h); an empty range when none were.
    int32_t writtenFrom, writtenTo;
    Ptr overview;
};

// One open audio file: a slot of availRUR, free while dataRef is 0. Records never move, so a
// pointer names a file for as long as it is open.
struct RURFile
{
    uint8_t noSplit;
    FSSpec spec;
    int16_t dataRef;
    int16_t resRef;
    int16_t format;
    int16_t temporary;
    OSType compressionType;
    double compressionRatio;
    int32_t dataOffset;
    int32_t frames;
    int16_t bits;
    int16_t channels;
    double rate;
    FSSpec leftSplit;
    int16_t leftSplitRef;
    FSSpec rightSplit;
    int16_t rightSplitRef;
    RUROverviewHolder* overviewHolder;
    uint8_t littleEndian; // PARIS: the samples are stored least significant byte first
    uint8_t offsetBinary; // AIFC 'raw ': unsigned samples, half of full scale is silence
    // A workspace that a movie's sound track was decoded into: that track's ID and the movie file's
    // stamp (MovieFileStamp) when it was read; 0 for every other file. While the stamp still matches,
    // the track's packets decode to exactly this workspace's samples.
    int32_t movieTrack;
    uint64_t movieStamp;
};

// One edit: document frames [docStart, docEnd) play file frames [srcStart, srcEnd).
struct AAMEdit
{
    RURFile* file;
    int32_t docStart;
    int32_t docEnd;
    int32_t srcStart;
    int32_t srcEnd;
};

// A document's order of samples. Edits are not kept in document order; where they overlap, the
// later one in the array wins.
struct AAMEditList
{
    int32_t length;
    double rate;
    int16_t rootKey;
    int16_t lowKey;
    int16_t highKey;
    int16_t channels;
    int16_t editCount;
    Handle edits; // AAMEdit records back to back, kept locked
};

// A window's sample cache: file frames [first, end) of one file in one channel mode.
struct RURDocBuffer
{
    int32_t first;
    int32_t end;
    int32_t channelMode; // 0 left, 1 right, 2 both interleaved; -1 forces a refill
    RURFile* file;
    Handle data; // DOCUMENT_BUFFER_SIZE + 24 bytes
};

struct RURMarker
{
    char* name; // a 256-byte block owned by the table slot
    int16_t markerID;
    int32_t position;
    int16_t cursorReference;
    int16_t followsEdits;
    int16_t spare;
};

struct RURLoop
{
    int16_t playMode;
    int16_t loopParam;
    int16_t startMarkerID;
    int16_t endMarkerID;
};

struct RURRegion
{
    int16_t regionID;
    char* name; // a 256-byte block owned by the table slot
    int16_t startMarkerID;
    int16_t endMarkerID;
    int32_t stamp1;
    int32_t stamp2;
    char isrc[12];
    uint8_t emphasis;
    uint8_t copyProtect;
};

constexpr int kMaxMarkers = 2000;
constexpr int kMaxLoops = 4;
constexpr int kMaxRegions = 1000;

struct KTBToolbar;
typedef struct OpaqueMPQueueID* MPQueueID;

// One entry of a window's selection history: view and selection, all -1 while unused.
struct RURSelHistoryEntry
{
    int32_t viewStart;
    int32_t viewEnd;
    int32_t selStart;
    int32_t selEnd;
    int16_t selChannel;
};

constexpr int kSelHistoryEntries = 32;

// One open document and its window: edit list, window with its controls, tool bars and drawer, tool
// and lock states, saved geometry, file identity, view and selection with their history, drawing
// state, marker, loop and region tables, tempo and sample format, undo links and snapshot fields,
// the placards' cached texts and the queue of background processes. An undo snapshot is a record
// of the same layout. The window's objects are null in a record opened without a display.
// `broadcastChunk` is the WAVE file's broadcast-extension data and `leftFile`/`rightFile` the two
// files of a dual-mono pair.
struct RURWin
{
    AAMEditList* editList;
    WindowRef window;
    KTBToolbar* docToolbar;
    uint8_t horizontalLock;
    uint8_t verticalLock;
    uint8_t blending;
    int16_t tool; // 1 arrow, 2 hand, 3 zoom, 4 pencil
    EventHandlerUPP windowHandlerUPP;
    EventHandlerRef windowHandlerRef;
    WindowRef drawer;
    uint8_t drawerOpen;
    ControlRef drawerList;
    KTBToolbar* drawerToolbar;
    EventHandlerUPP drawerHandlerUPP;
    EventHandlerRef drawerHandlerRef;
    int16_t savedTop;
    int16_t savedLeft;
    int16_t savedHeight;
    int16_t savedWidth;
    uint8_t zoomed;
    FSSpec fileSpec;
    FSRef fileRef;
    char* displayName; // the whole name shown, UTF-8 (RUR_SetDisplayName); null for none
    int32_t movieVideoTrack;
    AliasHandle fileAlias;
    uint8_t showsMovie;
    char undoName[33];
    int32_t undoTime;
    int32_t undoStart;
    int32_t undoLength;
    // Set on a document joined from a pair of mono files: saving it writes the pair again.
    uint8_t dualMono;
    FSSpec leftFile;
    FSSpec rightFile;
    uint8_t fromEightBit;
    RURWin* undoOlder;
    RURWin* undoNewest;
    uint8_t audioEdited;
    uint8_t modified;
    uint8_t noDisplay;
    uint8_t noDiskWarning;
    ControlRef scrollBar;
    ControlRef maxText;
    ControlRef infoText;
    ControlRef overviewTriangle;
    ControlActionUPP scrollActionUPP;
    RURSelHistoryEntry selHistory[kSelHistoryEntries];
    int16_t selHistoryIndex;
    GWorldPtr offscreen;
    GWorldPtr offscreen2;
    GWorldPtr gradientWorld;
    int16_t waveColorIndex;
    int16_t backColorIndex;
    int16_t loopColorIndex;
    int16_t markerColorIndex;
    int16_t regionColorIndex;
    uint8_t showOverview;
    uint8_t redrawOverview;
    int32_t redrawMode;
    RURDocBuffer docBuffer;
    int16_t lanePens[8];
    int32_t viewStart;
    int32_t viewEnd;
    int32_t drawnStart;
    int32_t drawnEnd;
    int32_t selStart;
    int32_t selEnd;
    int16_t selChannel;
    float verticalZoom;
    int16_t newMarkerCounter;
    Str255 defaultRegionName;
    Str255 defaultMarkerName;
    int32_t maxLevel;
    uint8_t maxInDecibels;
    uint8_t wholeShown;
    int16_t markerCount;
    int16_t loopCount;
    int16_t regionCount;
    RURLoop loops[kMaxLoops];
    RURMarker markers[kMaxMarkers];
    RURRegion regions[kMaxRegions];
    int16_t loopPlayback;
    float timeOffset;
    float tempo;
    int16_t beatsPerBar;
    int16_t beatUnit;
    FSSpec saveSpec;
    int16_t sourceRefNum;
    int16_t fileType;
    OSType compressionType;
    double compressionRatio;
    int16_t bits;
    double rate;
    uint8_t mustSaveAs;
    int16_t lastSelPixels[4];
    Str255 title;
    uint8_t hidden;
    char lastInfoText[256];
    char lastMaxText[256];
    Ptr broadcastChunk; // the source WAVE file's 'bext' chunk, header included, kept for saving; or null
    MPQueueID processMPQueue;
    int16_t processCount;
    Handle processQueue;
    Rect contentRect;
    Ptr reduxCopy; // the flat overview of the document's own frame order, null until needed
    int32_t reduxCopyBlocks;
    int16_t drawerListKind; // 0 regions, 1 markers, 2 loops, 3 history
    uint8_t markersSorted;
    uint8_t regionsSorted;
    uint8_t showPending;
    // Names this document for as long as it is open, unlike its table index, which moves down when a
    // document before it closes; never 0 for an open record.
    uint32_t serial;
};

// The open dialog's reply, as RUR_New reads it.
struct StandardFileReply
{
    Boolean sfGood;
    Boolean sfReplacing;
    OSType sfType;
    FSSpec sfFile;
    ScriptCode sfScript;
    int16_t sfFlags;
    CFStringRef sfReserved1; // the full Unicode name, the caller's to release
};
