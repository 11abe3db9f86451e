/*
 * Draws and updates rows of sliders and texts that stand in for a plug-in's own editor. For one
 * parameter, RUR_VSTUpdateParam can ask the effect for three texts and paint them through
 * RUR_DrawGenericRowText; it then sets the slider from the effect's value either way. The slot
 * table gVSTPlugInW supplies the window, the controls and their count, which bounds the index. The
 * row helpers read no slot, so other windows can share them.
 */
#include "editor/plugins/rur_vstgeneric.h"

#include "editor/common/rur_utils.h"
#include "editor/plugins/rur_insert_slots.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cstring>

void RemoveSpaces(char* text)
{
    if (!text)
        return;
    size_t lead = 0;
    while (text[lead] == ' ')
        ++lead;
    // The ranges can overlap, hence memmove, and the extra byte carries the terminator: "  dB"
    // moves three bytes and becomes "dB".
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    if (std::strcmp(text, "Amount ") == 0 || std::strcmp(text, "amount ") == 0)
        text[0] = 0;
}

bool RUR_InitGenericSlider(GWCControl* control, WindowRef window, Point row, int32_t value,
                           GWCCallback callback, void* data, int32_t userData)
{
    return GWC_ControlInit(control, window, Point{row.v, int16_t(row.h + 5)}, 0, 5204, 0, 0, 100,
                           std::clamp(value, 0, 100), false, false, 234, false, callback, data,
                           userData) != 0;
}

void RUR_DrawGenericRowText(Point row, const char* name, const char* display, const char* label)
{
    const RGBColor grey{45000, 45000, 45000};
    RGBForeColor(&grey);
    // The slider spans 5 to 239 pixels in, so painting from 240 wipes the old texts without
    // touching it.
    const Rect text{row.v, int16_t(row.h + 240), int16_t(row.v + kGenericEditorRow),
                    int16_t(row.h + kGenericEditorWidth)};
    PaintRect(&text);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    TextFont(1);
    TextSize(9);
    const int16_t baseline = int16_t(row.v + 9);
    // Each text is cut to end 4 pixels before the next one starts, so a long name never runs into
    // the value.
    const struct
    {
        const char* text;
        int16_t x, width;
    } kTexts[] = {{name, 248, 60}, {display, 312, 54}, {label, 370, 28}};
    for (const auto& t : kTexts)
    {
        Str255 p;
        PStrFromUTF8(t.text ? t.text : "", p);
        // Lowering the length byte drops the last character; the widths hold only for the font and
        // size set above.
        while (p[0] > 0 && StringWidth(p) > t.width)
            --p[0];
        MoveTo(int16_t(row.h + t.x), baseline);
        DrawString(p);
    }
    TextFont(0);
    TextSize(12);
}

void RUR_PaintGenericArea(const Rect& area)
{
    const RGBColor grey{45000, 45000, 45000};
    RGBForeColor(&grey);
    PaintRect(&area);
}

bool RUR_GenericSliderHit(Point local, int16_t left)
{
    // The left edge counts and the right one does not: with left 0, 260 hits and 261 misses.
    return local.h >= left && local.h < left + 261;
}

void RUR_InvalidateVSTWindow(int16_t slot)
{
    if (slot >= 0 && slot < kVSTSlots && gVSTPlugInW[slot].window)
        InvalWindowRect(gVSTPlugInW[slot].window, nullptr);
}

void RUR_VSTUpdateParam(AEffect* effect, int16_t index, int16_t slot, Boolean draw)
{
    if (slot < 0 || slot >= kVSTSlots || !effect || index < 0 || index >= gVSTPlugInW[slot].sliders)
        return;
    VSTInsertSlot& s = gVSTPlugInW[slot];
    RURPortSaver port(s.window);
    if (draw)
    {
        char texts[3][256];
        const int32_t kOpcodes[3] = {effGetParamName, effGetParamDisplay, effGetParamLabel};
        for (int t = 0; t < 3; ++t)
        {
            // Zeroing leaves an empty text when the effect writes nothing; the forced last byte
            // ends one that fills all 256.
            std::memset(texts[t], 0, sizeof texts[t]);
            effect->dispatcher(effect, kOpcodes[t], index, 0, texts[t], 0.0f);
            texts[t][sizeof texts[t] - 1] = 0;
            if (t > 0)
                RemoveSpaces(texts[t]);
        }
        RUR_DrawGenericRowText(Point{int16_t(kGenericEditorRow * index), 0}, texts[0], texts[1], texts[2]);
    }
    // A parameter's value; 0 from an effect without the call.
    const float value = effect->getParameter ? effect->getParameter(effect, index) : 0.0f;
    // The conversion truncates rather than rounds: a value of 0.756 puts the slider at 75.
    GWC_SetControlValue(int32_t(100.0f * value), &s.controls[index]);
}
