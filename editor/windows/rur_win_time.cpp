/*
 * Parses typed times into seconds and steps a document back and forth through its recorded
 * selections. The parser first cuts a leading sign off the text, then reads the unit's fields from
 * left to right through one shared position, and applies the sign to base at the very end. The
 * history is a ring inside the document: its index names the slot that the next store fills, which
 * is one past the entry last stored or restored. Storing and both ways of stepping move this same
 * index, so a store after stepping back overwrites the entries that followed.
 */
#include "editor/windows/rur_win_time.h"

#include "editor/common/dialog_utils.h"
#include "editor/documents/rur.h"
#include "editor/playback/rur_transport.h"
#include "editor/windows/rur_draw.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/rur_win_view.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace
{

// Frames per second of the SMPTE-style units 3 to 8.
const double kFramesPerSecond[] = {30.0, 29.97, 25.0, 24.0, 59.97, 60.0};

// A failed scan leaves n untouched, which is how a text without digits gives 0.
long ReadLong(const char* text)
{
    long n = 0;
    std::sscanf(text, "%ld", &n);
    return n;
}

} // namespace

Boolean AWM_ContainsCharacter(const char* text, char c)
{
    // strchr also finds the terminating zero, so a zero c is ruled out separately.
    return std::strchr(text, c) != nullptr && c != 0;
}

int16_t AWM_GetNextTimeStringPiece(const char* text, int16_t* position, char separator)
{
    const size_t length = std::strlen(text);
    if (*position < 0 || size_t(*position) >= length)
        return 0;
    char piece[256];
    size_t n = 0;
    size_t i = size_t(*position);
    while (i < length && text[i] != separator && n + 1 < sizeof piece)
        piece[n++] = text[i++];
    while (i < length && text[i] != separator)
        ++i; // a piece longer than any edit field is read by its first 255 characters
    // i stands on the separator or at the end, and the position goes one past it. Splitting "1:30"
    // at ':' gives 1 and position 2, then 30 and position 5; that lies past the end, so a third
    // call gives 0.
    piece[n] = 0;
    *position = int16_t(i + 1);
    return int16_t(ReadLong(piece));
}

int32_t ColonCount(const char* text)
{
    int32_t n = 0;
    for (; *text; ++text)
        n += *text == ':';
    return n;
}

void DeleteChar(char* text)
{
    // Counting strlen bytes from the second character takes the terminating zero along.
    if (*text)
        std::memmove(text, text + 1, std::strlen(text));
}

double AWM_ReadTime(RURWin* w, double rate, char* text, int16_t unit, double base)
{
    int sign = 0;
    if (text[0] == '+')
    {
        DeleteChar(text);
        sign = 1;
    }
    else if (text[0] == '-')
    {
        DeleteChar(text);
        sign = -1;
    }

    const double R = rate;
    double time = 0.0;
    int16_t position = 0;
    switch (unit)
    {
    case 1:
        time = double(ReadLong(text)) / R;
        break;
    case 2:
        // One or two characters without a leading point are whole seconds; longer text without a
        // colon is read as a decimal number of seconds.
        if (std::strlen(text) <= 2 && text[0] != '.')
            time = double(ReadLong(text));
        else if (!AWM_ContainsCharacter(text, ':'))
        {
            float seconds = 0.0f;
            std::sscanf(text, "%f", &seconds);
            time = seconds;
        }
        else
        {
            int16_t h = 0;
            // Hours are read only when there are two colons: "1:30" is 90 seconds, while
            // "1:02:03.5" is 3600 + 120 + 3 + 0.5 = 3723.5.
            if (ColonCount(text) >= 2)
                h = AWM_GetNextTimeStringPiece(text, &position, ':');
            const int16_t m = AWM_GetNextTimeStringPiece(text, &position, ':');
            const int16_t s = AWM_GetNextTimeStringPiece(text, &position, '.');
            // The fraction counts in whole milliseconds; a one-digit fraction (".5") counts too.
            long ms = 0;
            if (const char* point = std::strchr(text, '.'))
            {
                double fraction = 0.0;
                std::sscanf(point, "%lf", &fraction);
                ms = long(1000.0 * fraction);
            }
            const int32_t hours = int32_t(3600 * h), minutes = int32_t(60 * m);
            time = (R * hours + R * minutes + R * s + double(ms) * R / 1000.0) / R;
        }
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    {
        const int16_t h = AWM_GetNextTimeStringPiece(text, &position, ':');
        const int16_t m = AWM_GetNextTimeStringPiece(text, &position, ':');
        const int16_t s = AWM_GetNextTimeStringPiece(text, &position, ':');
        const int16_t ff = AWM_GetNextTimeStringPiece(text, &position, ':');
        // Only the last field depends on the frame rate: in unit 5, at 25 frames, "0:0:2:10" is 2
        // + 10 / 25 = 2.4 seconds.
        const double fps = kFramesPerSecond[unit - 3];
        time = (R * int32_t(3600 * h) + R * int32_t(60 * m) + R * s + ff * R / fps) / R;
        break;
    }
    case 9:
    {
        const int16_t bar = AWM_GetNextTimeStringPiece(text, &position, '/');
        const int16_t beat = AWM_GetNextTimeStringPiece(text, &position, '.');
        const int16_t ticks = AWM_GetNextTimeStringPiece(text, &position, '.');
        // Bars and beats count from 1 and a beat has 480 ticks. At tempo 120 with 4 beats per bar,
        // "3/2.240" is 0.5 * (2 * 4 + 1 + 0.5) = 4.75 seconds. Without a tempo the time stays 0.
        if (w && w->tempo != 0.0f)
            time = (60.0 / w->tempo) * (double(bar - 1) * w->beatsPerBar + (beat - 1) + ticks / 480.0);
        break;
    }
    case 10:
        time = double(ReadLong(text)) * (R / 75.0) / R;
        break;
    default:
        break;
    }
    if (sign > 0)
        return base + time;
    if (sign < 0)
        return base - time;
    return time;
}

// Shows a document's selection start in the Transport and refreshes the cursor read-out.
void AWM_UpdateInfoStripTimer(RURWin* w)
{
    if (!w || !w->editList)
        return;
    WT_UpdateTime(w->selStart, int32_t(w->editList->rate));
    // Forced, so that the read-out is rebuilt even though the pointer has not moved.
    if (w->window)
        ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
}

namespace
{

bool NeverStored(const RURSelHistoryEntry& e)
{
    return e.selStart == -1 || e.selEnd == -1 || e.viewStart == -1 || e.viewEnd == -1 || e.selChannel == -1;
}

void RestoreEntry(RURWin* w, const RURSelHistoryEntry& e)
{
    const int32_t length = w->editList ? w->editList->length : 0;
    w->selStart = e.selStart;
    // The document may have become shorter since the entry was stored, so both ends are held to
    // its last frame.
    w->selEnd = e.selEnd >= length ? length - 1 : e.selEnd;
    w->viewStart = e.viewStart;
    w->viewEnd = e.viewEnd >= length ? length - 1 : e.viewEnd;
    w->selChannel = e.selChannel;
    w->redrawMode = -1;
    if (w->window)
    {
        Rect port = *CA_GetPortRect(w->window);
        RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, w->viewEnd,
                                w->editList ? w->editList->channels : 1, nullptr);
        AWM_UpdateInfoStripTimer(w);
        RUR_UpdateWinSlider(w);
        RUR_ThumbWinSlider(w);
    }
}

} // namespace

void AWM_StoreSelectionState(RURWin* w)
{
    int16_t k = w->selHistoryIndex;
    if (k < 0 || k >= kSelHistoryEntries)
        k = 0;
    RURSelHistoryEntry& e = w->selHistory[k];
    // A selection dragged backwards has its start after its end; the entry keeps them in order.
    e.selStart = std::min(w->selStart, w->selEnd);
    e.selEnd = std::max(w->selStart, w->selEnd);
    e.viewStart = std::min(w->viewStart, w->viewEnd);
    e.viewEnd = std::max(w->viewStart, w->viewEnd);
    e.selChannel = w->selChannel;
    ++k;
    if (k > kSelHistoryEntries - 1)
        k = 0;
    w->selHistoryIndex = k;
}

void AWM_PreviousSelectionState(RURWin* w)
{
    // Index - 1 is the entry now shown, so the one before it is index - 2. The remainder of a
    // negative number is negative, hence the added ring size: index 0 restores slot 30 and becomes
    // 31.
    const int16_t index = w->selHistoryIndex;
    const int16_t k = int16_t(((index - 2) % kSelHistoryEntries + kSelHistoryEntries) % kSelHistoryEntries);
    if (NeverStored(w->selHistory[k]))
        return;
    RestoreEntry(w, w->selHistory[k]);
    w->selHistoryIndex = int16_t(((index - 1) % kSelHistoryEntries + kSelHistoryEntries) % kSelHistoryEntries);
}

void AWM_NextSelectionState(RURWin* w)
{
    const int16_t k = int16_t(((w->selHistoryIndex % kSelHistoryEntries) + kSelHistoryEntries) % kSelHistoryEntries);
    if (NeverStored(w->selHistory[k]))
        return;
    RestoreEntry(w, w->selHistory[k]);
    w->selHistoryIndex = int16_t((k + 1) % kSelHistoryEntries);
}
