#pragma once
// Cursors: the arrow, the watch and the other standard shapes, cursor resources (black-and-white and
// colour), theme cursors and animated theme cursors. Main thread only.

#include "platform/graphics/QuickDraw.h"

#include <cstdint>

typedef uint16_t Bits16[16];

struct Cursor
{
    Bits16 data;
    Bits16 mask;
    Point hotSpot;
};
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

// A colour cursor: 16x16 premultiplied ARGB pixels with its hot spot.
struct CCrsr
{
    uint32_t pixels[256];
    Point hotSpot;
    int16_t id;
};
typedef CCrsr* CCrsrPtr;
typedef CCrsrPtr* CCrsrHandle;

enum : int16_t
{
    iBeamCursor = 1,
    crossCursor = 2,
    plusCursor = 3,
    watchCursor = 4,
};

typedef uint32_t ThemeCursor;
enum : ThemeCursor
{
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
    kThemeCountingUpHandCursor = 11,
    kThemeCountingDownHandCursor = 12,
    kThemeCountingUpAndDownHandCursor = 13,
    kThemeSpinningCursor = 14,
    kThemeResizeLeftCursor = 15,
    kThemeResizeRightCursor = 16,
    kThemeResizeLeftRightCursor = 17,
    kThemeNotAllowedCursor = 18,
    kThemeResizeUpCursor = 19,
    kThemeResizeDownCursor = 20,
    kThemeResizeUpDownCursor = 21,
};

// The cursor resources 1 to 4 are built in; other IDs come from the application's resources. Null when
// there is no such cursor.
CursHandle GetCursor(int16_t id);
void SetCursor(const Cursor* cursor);
void InitCursor(); // the arrow, shown
Cursor* GetQDGlobalsArrow(Cursor* arrow);
void HideCursor();
void ShowCursor();
void ObscureCursor(); // hidden until the mouse next moves
CCrsrHandle GetCCursor(int16_t id);
void SetCCursor(CCrsrHandle cursor);
void DisposeCCursor(CCrsrHandle cursor);
OSStatus SetThemeCursor(ThemeCursor cursor);
// Shows frame `step` of an animated theme cursor (the watch spins through its frames).
OSStatus SetAnimatedThemeCursor(ThemeCursor cursor, uint32_t step);
