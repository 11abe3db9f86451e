#pragma once
// The Notification Manager: notices that tell the person something while the program may be busy or in
// the background. A notice with text shows as a small window at the top right of the screen until it
// is removed or clicked.
// Thread: any. A notice installed from another thread shows at the main thread's next event pass.

#include "platform/base/MacTypes.h"
#include "platform/graphics/QuickDraw.h"

#include <cstdint>
#include <string>
#include <vector>

struct NMRec;
typedef void (*NMProcPtr)(NMRec* request);
typedef NMProcPtr NMUPP;

// A notice request. The caller owns it and keeps it alive until NMRemove; the text is copied when the
// notice is installed.
struct NMRec
{
    void* qLink;
    int16_t qType; // nmType
    int16_t nmFlags;
    long nmPrivate;
    int16_t nmReserved;
    int16_t nmMark;
    Handle nmIcon;
    Handle nmSound;
    StringPtr nmStr; // Mac Roman, length-prefixed; null for a notice without text
    NMUPP nmResp;
    long nmRefCon;
};
typedef NMRec* NMRecPtr;

enum : int16_t
{
    nmType = 8,
};

constexpr OSErr nmTypErr = -299;

OSErr NMInstall(NMRecPtr request);
// Takes the notice away; nmTypErr when it is not installed.
OSErr NMRemove(NMRecPtr request);

namespace platform::toolbox
{

// Shows the notices installed since the last call. Called by the Event Manager on the main thread.
void ShowPendingNotices();
// Forgets every notice: a fresh screen for a test.
void ResetNotices();
// The texts of the notices on the screen, oldest first.
std::vector<std::string> ShownNoticeTexts();

} // namespace platform::toolbox
