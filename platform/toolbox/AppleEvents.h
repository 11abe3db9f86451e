#pragma once
// The Apple Event Manager: descriptors (typed data), lists and records of them, Apple events with their
// parameters and attributes, coercion between file types, and the application's handler table that
// AEProcessAppleEvent dispatches high-level events through. The system sends three events: open
// application, open documents (files named on the command line or dropped on the window, as a list of
// file references) and quit (the window closed). Under the headless backend, ZEPH_APPLE_EVENT_LOG names a
// file to which each high-level event taken from the queue is appended as a line (class, ID and files,
// tab-separated), for tests of whole programs. Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <cstdint>
#include <string>
#include <vector>

typedef uint32_t DescType;
typedef uint32_t AEKeyword;
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;
typedef int16_t AEReturnID;
typedef int32_t AETransactionID;

struct OpaqueAEDataStorageType;
typedef OpaqueAEDataStorageType* AEDataStorage;

// A descriptor owns its data until AEDisposeDesc; copying the struct does not copy the data.
struct AEDesc
{
    DescType descriptorType;
    AEDataStorage dataHandle;
};
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;
typedef AEDesc AEAddressDesc;

typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* event, AppleEvent* reply, long handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;
inline AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc)
{
    return proc;
}
inline void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

constexpr DescType typeNull = platform::FourCC("null");
constexpr DescType typeAEList = platform::FourCC("list");
constexpr DescType typeAERecord = platform::FourCC("reco");
constexpr DescType typeAppleEvent = platform::FourCC("aevt");
constexpr DescType typeType = platform::FourCC("type");
constexpr DescType typeFSRef = platform::FourCC("fsrf");
constexpr DescType typeFSS = platform::FourCC("fss ");
constexpr DescType typeFileURL = platform::FourCC("furl");
constexpr DescType typeAEText = platform::FourCC("TEXT");

constexpr AEEventClass kCoreEventClass = platform::FourCC("aevt");
constexpr AEEventID kAEOpenApplication = platform::FourCC("oapp");
constexpr AEEventID kAEOpenDocuments = platform::FourCC("odoc");
constexpr AEEventID kAEPrintDocuments = platform::FourCC("pdoc");
constexpr AEEventID kAEQuitApplication = platform::FourCC("quit");
constexpr AEEventID kAEShowPreferences = platform::FourCC("pref");

constexpr AEKeyword keyDirectObject = platform::FourCC("----");
constexpr AEKeyword keyEventClassAttr = platform::FourCC("evcl");
constexpr AEKeyword keyEventIDAttr = platform::FourCC("evid");

enum : OSErr
{
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAEEventNotHandled = -1708,
    errAEHandlerNotFound = -1717,
    errAEIllegalIndex = -1719,
    errAEEventFailed = -10000, // the handler took the event and could not carry it out
};

// Descriptors.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc); // leaves a null descriptor
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
// The data in another type: the same type as is; a file reference, a file specification and a file
// URL into each other; errAECoercionFail otherwise.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);

// Lists and records. Items count from 1; AEPutPtr and AEPutDesc with index 0 append.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
OSErr AECountItems(const AEDescList* list, long* count);
OSErr AEPutPtr(AEDescList* list, long index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
// The item coerced to desiredType (typeWildCard for as it is), at most maximumSize bytes copied.
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* result);

// Apple events: parameters and attributes by keyword.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr,
                    Size dataSize);
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                    void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result);
OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                        void* dataPtr, Size maximumSize, Size* actualSize);

// The handler table: one handler for each class and ID (typeWildCard matches any); installing again
// replaces it. System handlers are
// kept apart from the application's and asked after them.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                            long handlerRefcon, Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler);
// Turns a high-level event from the queue into its Apple event and dispatches it.
OSErr AEProcessAppleEvent(const EventRecord* event);

namespace platform::toolbox
{

// Queues what a program's start gives it: an open-documents event for the files named on the command
// line, or an open-application event when there are none.
void PostLaunchEvents(const std::vector<std::string>& files);
// Dispatches the open-documents event for the files at once, without the queue, as taking the event
// PostLaunchEvents queues would: for a program that must not leave it where a modal loop may take it.
// The handler's result; errAEEventNotHandled without one.
OSErr DispatchLaunchEvent(const std::vector<std::string>& files);
// Forgets every installed handler, and any failure FailAppleEventInstalls set up: a fresh table for
// a test.
void ResetAppleEventHandlers();
// For tests of a program's start: after `successes` more installations, AEInstallEventHandler answers
// `error` and installs nothing, until the table is reset.
void FailAppleEventInstalls(int successes, OSErr error);
// Sends the event to its handler and answers the handler's result; errAEEventNotHandled when there
// is none or it declined.
OSErr DispatchAppleEvent(const AppleEvent* event);

} // namespace platform::toolbox
