#pragma once
// The text engine: text objects that hold Unicode text with a selection, placed over a frame of a
// window, drawn into the window's port in one font, and edited from the keyboard while focused. An
// object attached to a window takes the typed text (kEventClassTextInput) and the editing keys
// (Backspace, forward delete, left and right arrows) that reach the window while it has the focus;
// handlers installed on the window after it see them first. Text is one run of Unicode text.
// Offsets count UTF-16 units. Main thread only.

#include "platform/graphics/ATSUnicode.h"
#include "platform/graphics/Quartz.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>

struct OpaqueTXNObject;
typedef OpaqueTXNObject* TXNObject;
typedef uint32_t TXNFrameID;
typedef uint32_t TXNFrameOptions;
typedef uint32_t TXNOffset;
typedef uint32_t TXNDataType;
typedef uint32_t TXNControlTag;
typedef uint32_t TXNInitOptions;
typedef uint32_t TXNDrawItems;
typedef uint32_t TXNScrollBarState;

union TXNControlData
{
    uint32_t uValue;
    int32_t sValue;
};

struct TXNMacOSPreferredFontDescription
{
    uint32_t fontID;
    Fixed pointSize;
    uint32_t encoding;
    Style fontStyle;
};

struct TXNTypeAttributes
{
    uint32_t tag;
    ByteCount size;
    union
    {
        uint32_t dataValue;
        void* dataPtr;
    } data;
};

constexpr TXNOffset kTXNStartOffset = 0;
constexpr TXNOffset kTXNEndOffset = 0x7FFFFFFF;

enum : TXNFrameOptions
{
    kTXNDontDrawCaretWhenInactiveMask = 1u << 12,
    kTXNDontDrawSelectionWhenInactiveMask = 1u << 13,
    kTXNSingleLineOnlyMask = 1u << 14,
    kTXNMonostyledTextMask = 1u << 17,
};

constexpr TXNDataType kTXNTextData = 0x54455854;        // 'TEXT'
constexpr TXNDataType kTXNUnicodeTextData = 0x75747874; // 'utxt'
constexpr TXNControlTag kTXNVisibilityTag = 0x76697362; // 'visb'
constexpr uint32_t kTXNQDFontSizeAttribute = 0x73697a65; // 'size': 16.16 points
constexpr uint32_t kTXNATSUIFontIDAttribute = 261;       // the ATSUI font, 4 bytes
constexpr TXNDrawItems kTXNDrawItemAllMask = 0xFFFFFFFF;
constexpr TXNScrollBarState kScrollBarsAlwaysActive = 1;

enum : OSStatus
{
    kTXNNotInitializedErr = -22001,
    kTXNInvalidRunIndex = -22002,
    kTXNInvalidFrameIDErr = -22004,
    kTXNIllegalToCrossDataBoundariesErr = -22006,
    kTXNUserCanceledOperationErr = -22007,
    kTXNBadDefaultFileTypeWarning = -22008,
    kTXNInvalidOffsetErr = -22009,
};

// Once per process; objects cannot be made before.
OSStatus TXNInitTextension(const TXNMacOSPreferredFontDescription* defaults, ItemCount count,
                           TXNInitOptions options);
// A new, empty object over the frame (window coordinates); paramErr without a frame or an output.
OSStatus TXNCreateObject(const CGRect* frame, TXNFrameOptions options, TXNObject* outObject);
// Detaches the object from its window (removing its event handler) and frees it.
void TXNDeleteObject(TXNObject object);
OSStatus TXNAttachObjectToWindowRef(TXNObject object, WindowRef window);
OSStatus TXNSetFontDefaults(TXNObject object, ItemCount count, const TXNMacOSPreferredFontDescription* fonts);
// Monostyled objects take the font and size for the whole text, whatever the range.
OSStatus TXNSetTypeAttributes(TXNObject object, ItemCount count, const TXNTypeAttributes* attributes,
                              TXNOffset start, TXNOffset end);
OSStatus TXNSetScrollbarState(TXNObject object, TXNScrollBarState state);
// Only kTXNVisibilityTag is known; other tags answer paramErr.
OSStatus TXNSetTXNObjectControls(TXNObject object, Boolean clearAll, ItemCount count, const TXNControlTag* tags,
                                 const TXNControlData* data);
OSStatus TXNGetTXNObjectControls(TXNObject object, ItemCount count, const TXNControlTag* tags,
                                 TXNControlData* data);
// Draws the object into its window's port when it is attached and visible.
void TXNUpdate(TXNObject object);
void TXNDrawObject(TXNObject object, const CGRect* clip, TXNDrawItems items);
void TXNFocus(TXNObject object, Boolean becomingFocused);
// Puts the caret at the clicked character (the record's point is global).
void TXNClick(TXNObject object, const EventRecord* event);
// The frame's place (window coordinates) and size.
void TXNSetFrameBounds(TXNObject object, int32_t top, int32_t left, int32_t bottom, int32_t right,
                       TXNFrameID frameID);
void TXNResizeFrame(TXNObject object, uint32_t width, uint32_t height, TXNFrameID frameID);
void TXNGetViewRect(TXNObject object, Rect* outRect);
// Runs of the range: 0 for empty text, else 1 of kTXNUnicodeTextData.
OSStatus TXNCountRunsInRange(TXNObject object, TXNOffset start, TXNOffset end, ItemCount* runs);
OSStatus TXNGetIndexedRunInfoFromRange(TXNObject object, ItemCount index, TXNOffset start, TXNOffset end,
                                       TXNOffset* runStart, TXNOffset* runEnd, TXNDataType* runType,
                                       ItemCount attributeCount, TXNTypeAttributes* attributes);
// A new handle holding the range's text in the encoding (kTXNUnicodeTextData only); the caller
// disposes of it.
OSStatus TXNGetDataEncoded(TXNObject object, TXNOffset start, TXNOffset end, Handle* outData,
                           TXNDataType encoding);
// Replaces the range (clamped to the text) with the data; the caret ends after it.
OSStatus TXNSetData(TXNObject object, TXNDataType type, const void* data, ByteCount size, TXNOffset start,
                    TXNOffset end);
void TXNGetSelection(TXNObject object, TXNOffset* start, TXNOffset* end);
// Offsets beyond the text are pulled back to its end.
OSStatus TXNSetSelection(TXNObject object, TXNOffset start, TXNOffset end);
void TXNShowSelection(TXNObject object, Boolean showEnd);
ItemCount TXNDataSize(TXNObject object);
