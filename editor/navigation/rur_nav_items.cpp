/*
 * Turns what a running file dialog hands back into file specifications, and reaches its custom
 * controls through the dialog's context.
 */
#include "editor/navigation/rur_nav_items.h"

OSErr GetFSSpecInfoFromAEDesc(const AEDesc* desc, FSSpec* spec)
{
    if (!desc || !spec)
        return paramErr;
    AEDesc asSpec{typeNull, nullptr};
    OSErr err = AECoerceDesc(desc, typeFSS, &asSpec);
    if (err != noErr)
        return err;
    // The size is checked before copying, so a result of another length leaves spec untouched.
    err = AEGetDescDataSize(&asSpec) == Size(sizeof *spec) ? AEGetDescData(&asSpec, spec, sizeof *spec)
                                                           : OSErr(errAECoercionFail);
    AEDisposeDesc(&asSpec);
    return err;
}

ControlRef RUR_NavCustomControl(NavCBRecPtr params, int16_t item)
{
    int16_t first = 0;
    ControlRef c = nullptr;
    // The offset varies by dialog: with first at 12, item 3 is dialog item 15.
    if (NavCustomControl(params->context, kNavCtlGetFirstControlID, &first) != noErr ||
        GetDialogItemAsControl(GetDialogFromWindow(params->window), DialogItemIndex(first + item), &c) !=
            noErr)
        return nullptr;
    return c;
}

void RUR_NavSetActive(ControlRef c, bool active)
{
    if (!c)
        return;
    // Part code 0 means active with no part highlighted.
    HiliteControl(c, active ? 0 : kControlInactivePart);
    Draw1Control(c);
}
