#include "editor/windows/HIContentsList.h"

#include "editor/common/dialog_utils.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr DataBrowserPropertyID kNameP = 0x6E616D65, kTimeP = 0x74696D65;

// A list of named items: containers 1 to 9 ("Group n"), their children 100 x n + k.
struct Model
{
    std::map<DataBrowserItemID, std::string> names;
    std::map<DataBrowserItemID, std::vector<DataBrowserItemID>> children;
    std::vector<std::pair<DataBrowserItemID, DataBrowserItemNotification>> notes;
    std::vector<std::pair<DataBrowserItemID, std::string>> stored;
    bool editable = true;
};
Model* gModel = nullptr;

OSStatus Data(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, void* value, Boolean set)
{
    if (set)
    {
        char text[256] = {};
        CFStringGetCString(*static_cast<CFStringRef*>(value), text, sizeof text, kCFStringEncodingUTF8);
        gModel->stored.emplace_back(item, text);
        gModel->names[item] = text;
        return noErr;
    }
    if (property == kDataBrowserItemIsContainerProperty)
        *static_cast<Boolean*>(value) = gModel->children.count(item) != 0;
    else if (property == kDataBrowserItemIsEditableProperty)
        *static_cast<Boolean*>(value) = gModel->editable;
    else
    {
        const std::string text = property == kNameP ? gModel->names[item] : std::to_string(item % 100);
        *static_cast<CFStringRef*>(value) = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    }
    return noErr;
}

Boolean Compare(ControlRef, DataBrowserItemID one, DataBrowserItemID two, DataBrowserPropertyID property)
{
    if (property == kNameP)
        return gModel->names[one] < gModel->names[two];
    return one % 100 < two % 100;
}

void Note(ControlRef list, DataBrowserItemID item, DataBrowserItemNotification message)
{
    gModel->notes.emplace_back(item, message);
    if (message == kDataBrowserContainerOpened && gModel->children.count(item))
    {
        const auto& kids = gModel->children[item];
        HIContentsList_AddItems(list, item, uint32_t(kids.size()), kids.data(), 0);
    }
}

std::vector<DataBrowserItemID> gDragged;
Boolean AddDrag(ControlRef, DragRef drag, DataBrowserItemID item, DragItemRef* ref)
{
    gDragged.push_back(item);
    AddDragItemFlavor(drag, *ref, 0x6D61676Eu, &item, sizeof item, 0);
    return true;
}

DataBrowserListViewColumnDesc Column(DataBrowserPropertyID property, const char* title, uint16_t min, uint16_t max)
{
    DataBrowserListViewColumnDesc c{};
    c.propertyDesc.propertyID = property;
    c.propertyDesc.propertyType = kDataBrowserTextType;
    c.propertyDesc.propertyFlags = 0x00050001;
    c.headerBtnDesc.minimumWidth = min;
    c.headerBtnDesc.maximumWidth = max;
    c.headerBtnDesc.titleString = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    return c;
}

} // namespace

class ListView : public ::testing::Test
{
protected:
    static constexpr int16_t kLeft = 100, kTop = 100; // the window's content, global
    WindowRef mWindow = nullptr;
    ControlRef mList = nullptr;
    HIContentsList* mObject = nullptr;
    Model mModel;

    void SetUp() override
    {
        test::Reset();
        gModel = &mModel;
        gDragged.clear();
        const Rect bounds{kTop, kLeft, kTop + 200, kLeft + 300};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &mWindow), noErr);
        ShowWindow(mWindow);
        const Rect frame{0, 0, 178, 300}; // header 18, rows 160: ten rows
        ASSERT_EQ(HIContentsList_Create(&mList, &frame, mWindow), noErr);
        mObject = HIContentsList_FromControl(mList);
        ASSERT_NE(mObject, nullptr);
        DataBrowserCallbacks callbacks{};
        callbacks.itemDataCallback = Data;
        callbacks.itemCompareCallback = Compare;
        callbacks.itemNotificationCallback = Note;
        callbacks.addDragItemCallback = AddDrag;
        HIContentsList_SetCallbacks(mList, &callbacks);
        DataBrowserListViewColumnDesc name = Column(kNameP, "Name", 86, 250), time = Column(kTimeP, "Time", 120, 150);
        HIContentsList_AddColumn(mList, &name, kDataBrowserListViewAppendColumn);
        HIContentsList_AddColumn(mList, &time, kDataBrowserListViewAppendColumn);
        CFRelease(name.headerBtnDesc.titleString);
        CFRelease(time.headerBtnDesc.titleString);
    }
    void TearDown() override
    {
        HIContentsList_Dispose(mList);
        test::Reset();
        gModel = nullptr;
    }
    // Top-level items 1..n named in `names`, without children.
    void AddTop(const std::vector<std::string>& names)
    {
        std::vector<DataBrowserItemID> ids;
        for (size_t i = 0; i < names.size(); ++i)
        {
            ids.push_back(DataBrowserItemID(i + 1));
            mModel.names[ids.back()] = names[i];
        }
        ASSERT_EQ(HIContentsList_AddItems(mList, 0, uint32_t(ids.size()), ids.data(), 0), noErr);
    }
    std::vector<DataBrowserItemID> Rows()
    {
        std::vector<DataBrowserItemID> rows;
        DataBrowserItemID id = 0;
        for (int32_t r = 0; mObject->GetDataItemIDForDisplayedRow(r, &id); ++r)
            rows.push_back(id);
        return rows;
    }
    // The global point of a row's cell (column 0 name at x 60, column 1 time at x 150), unscrolled.
    static Point RowPoint(int row, int x = 60) { return Point{int16_t(kTop + 18 + row * 16 + 8), int16_t(kLeft + x)}; }
    static Point HeaderPoint(int x) { return Point{int16_t(kTop + 9), int16_t(kLeft + x)}; }
    // Runs the event loop for that long, so that timers due meanwhile fire.
    static void Pause(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            test::RunUntilIdle(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::vector<DataBrowserItemNotification> NotesFor(DataBrowserItemID item)
    {
        std::vector<DataBrowserItemNotification> out;
        for (auto& [i, m] : mModel.notes)
            if (i == item)
                out.push_back(m);
        return out;
    }
};

TEST_F(ListView, ColumnsContainersAndStatusCodes)
{
    // Only appended text columns are taken.
    DataBrowserListViewColumnDesc other = Column(0x69636F6Eu, "I", 10, 20);
    other.propertyDesc.propertyType = 0x69636E72u;
    EXPECT_EQ(HIContentsList_AddColumn(mList, &other, kDataBrowserListViewAppendColumn), noErr);
    other.propertyDesc.propertyType = kDataBrowserTextType;
    EXPECT_EQ(HIContentsList_AddColumn(mList, &other, 0), noErr);
    CFRelease(other.headerBtnDesc.titleString);
    EXPECT_EQ(mObject->columns.size(), 2u);
    EXPECT_EQ(mObject->GetColumnWidth(0), 86.0f);
    EXPECT_EQ(mObject->GetColumnLeftEdge(1), 86.0f);

    mModel.names[1] = "Group";
    mModel.children[1] = {101, 102, 103};
    AddTop({"Group", "plain"});
    EXPECT_EQ(mObject->AddItems(2, 1, std::vector<DataBrowserItemID>{7}.data(), 0), errDataBrowserItemNotAdded);
    EXPECT_EQ(mObject->AddItems(2, 0, nullptr, 0), noErr);
    EXPECT_EQ(mObject->RemoveItems(2, 0, nullptr, 0), errDataBrowserItemNotFound);
    EXPECT_EQ(mObject->RemoveItems(0, 0, std::vector<DataBrowserItemID>{1}.data(), 0), errDataBrowserItemNotFound);
    EXPECT_EQ(HIContentsList_OpenContainer(mList, 55), errDataBrowserItemNotFound);
    EXPECT_EQ(mObject->GetItemState(1, nullptr), errDataBrowserInvalidPropertyData);
    // The function interface does nothing for a control that is not a list.
    ControlRef button = nullptr;
    const Rect r{190, 0, 199, 10};
    CreatePushButtonControl(mWindow, &r, CFSTR("x"), &button);
    EXPECT_EQ(HIContentsList_OpenContainer(button, 1), noErr);

    // Opening asks for the children (notification 8); closing keeps them hidden (9, then 10).
    EXPECT_EQ(HIContentsList_OpenContainer(mList, 1), noErr);
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{1, 101, 102, 103, 2}));
    EXPECT_EQ(mObject->GetRowIndent(1), 24.0f); // one level down: twice the triangle width
    EXPECT_EQ(mObject->GetRowIndent(0), 0.0f);
    Handle open = NewHandle(0);
    EXPECT_EQ(HIContentsList_GetItems(mList, 0, false, kDataBrowserContainerIsOpen, open), noErr);
    ASSERT_EQ(GetHandleSize(open), 4);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(*open), 1u);
    DisposeHandle(open);
    mModel.notes.clear();
    EXPECT_EQ(mObject->CloseContainer(1), noErr);
    EXPECT_EQ(NotesFor(1), (std::vector<DataBrowserItemNotification>{9, 10}));
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{1, 2}));
    EXPECT_EQ(mObject->rowsList->rowCount, 2);
    EXPECT_EQ(mObject->RemoveItems(0, 0, nullptr, 0), noErr);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(ListView, HeaderClicksSortAndSeparatorsResize)
{
    AddTop({"b", "c", "a"});
    // First click: the reverse of the compare callback's order; second: its order.
    test::Click(HeaderPoint(40));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->selectedColumn, 0);
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{2, 1, 3})); // c b a
    test::Click(HeaderPoint(40));
    test::RunUntilIdle();
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{3, 1, 2})); // a b c
    // Pressing one header and releasing over the other sorts by the second, keeping the direction.
    test::Drag(HeaderPoint(40), HeaderPoint(150));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->selectedColumn, 1);
    EXPECT_EQ(mObject->sortDescending, 0);
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{1, 2, 3})); // by id % 100
    // Releasing outside the header changes nothing.
    test::Drag(HeaderPoint(40), RowPoint(5));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->selectedColumn, 1);

    // Two pixels right of the line between the columns is column 0's separator.
    int32_t column = -1;
    EXPECT_EQ(mObject->FindPart(Point{9, 88}, &column), kHCLSeparatorPart);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(mObject->FindPart(Point{9, 120}, &column), kHCLColumnPart);
    EXPECT_EQ(column, 1);
    // Dragging the separator: held between the minimum (86) and the maximum (250).
    test::Drag(HeaderPoint(86), HeaderPoint(20));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->GetColumnWidth(0), 86.0f);
    test::Drag(HeaderPoint(86), HeaderPoint(140));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->GetColumnWidth(0), 140.0f);
    test::Drag(HeaderPoint(140), HeaderPoint(299));
    test::RunUntilIdle();
    EXPECT_EQ(mObject->GetColumnWidth(0), 250.0f);
}

TEST_F(ListView, ClicksSelectRowsAndOpenContainers)
{
    mModel.children[1] = {101, 102};
    AddTop({"g", "x", "y", "z"});
    // The triangle opens the container; its children are asked for.
    test::Click(Point{RowPoint(0).v, int16_t(kLeft + 5)});
    test::RunUntilIdle();
    EXPECT_EQ(Rows(), (std::vector<DataBrowserItemID>{1, 101, 102, 2, 3, 4}));

    test::Click(RowPoint(3));
    test::RunUntilIdle(0.2);
    EXPECT_EQ(NotesFor(2), (std::vector<DataBrowserItemNotification>{kDataBrowserItemSelected}));
    // Shift-click: the whole range from the last clicked row.
    test::KeyDown(56, 0, shiftKey);
    test::Click(RowPoint(5), shiftKey);
    test::KeyUp(56, 0);
    test::RunUntilIdle(0.2);
    EXPECT_TRUE(mObject->RowIsSelected(3) && mObject->RowIsSelected(4) && mObject->RowIsSelected(5));
    EXPECT_FALSE(mObject->RowIsSelected(2));
    // Command-click on a selected row deselects it without a notification.
    mModel.notes.clear();
    test::KeyDown(55, 0, cmdKey);
    test::Click(RowPoint(4), cmdKey);
    test::KeyUp(55, 0);
    test::RunUntilIdle(0.2);
    EXPECT_FALSE(mObject->RowIsSelected(4));
    EXPECT_TRUE(mModel.notes.empty());
    // A plain click on an unselected row selects only it.
    test::Click(RowPoint(2));
    test::RunUntilIdle(0.2);
    EXPECT_EQ(mObject->RowIsSelected(3) + mObject->RowIsSelected(5), 0);
    EXPECT_TRUE(mObject->RowIsSelected(2));

    // A double click tells the caller (7) and starts no edit.
    mModel.notes.clear();
    test::Click(RowPoint(4));
    test::Click(RowPoint(4));
    Pause(1.5);
    EXPECT_EQ(NotesFor(3), (std::vector<DataBrowserItemNotification>{kDataBrowserItemSelected,
                                                                     kDataBrowserItemDoubleClicked}));
    EXPECT_EQ(mObject->editField, nullptr);

    // The user state keeps the highest selected row and the scroll origin.
    CFDataRef state = nullptr;
    HIContentsList_GetDataBrowserUserState(mList, &state);
    ASSERT_NE(state, nullptr);
    const std::string xml(reinterpret_cast<const char*>(CFDataGetBytePtr(state)), size_t(CFDataGetLength(state)));
    EXPECT_NE(xml.find("<key>SelectedRow</key>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>4</integer>"), std::string::npos);
    HIContentsList_RemoveItems(mList, 0, 0, nullptr, 0);
    AddTop({"g", "x", "y", "z", "w"});
    HIContentsList_SetDataBrowserUserState(mList, state);
    EXPECT_TRUE(mObject->RowIsSelected(4));
}

TEST_F(ListView, APauseAfterAClickEditsTheCellAndReturnStoresIt)
{
    AddTop({"alpha", "beta"});
    test::Click(RowPoint(1));
    Pause(1.5); // the one-second timer opens the field over the cell
    ASSERT_NE(mObject->editField, nullptr);
    Rect field{};
    GetControlBounds(mObject->editField, &field);
    EXPECT_EQ(field.left, 0);
    EXPECT_EQ(field.right, 86 - 4);
    EXPECT_EQ(field.bottom - field.top, 14);
    EXPECT_EQ(NotesFor(2).back(), kDataBrowserEditStarted);
    for (int i = 0; i < 4; ++i)
        test::Type(51, 8);
    for (char c : std::string("ta!"))
        test::Type(0, c);
    test::Type(36, '\r');
    test::RunUntilIdle(0.2);
    EXPECT_EQ(mObject->editField, nullptr);
    ASSERT_EQ(mModel.stored.size(), 1u);
    // Four deletes empty "beta" (whether or not the field selected it), then the new text.
    EXPECT_EQ(mModel.stored[0], (std::pair<DataBrowserItemID, std::string>{2, "ta!"}));
    EXPECT_EQ(NotesFor(2).back(), kDataBrowserEditStopped);

    // Moving to another cell within the second prevents the edit; Command-clicks never edit.
    test::Click(RowPoint(0));
    test::MouseMove(RowPoint(1));
    Pause(1.5);
    EXPECT_EQ(mObject->editField, nullptr);
    test::KeyDown(55, 0, cmdKey);
    test::Click(RowPoint(0), cmdKey);
    test::KeyUp(55, 0);
    Pause(1.5);
    EXPECT_EQ(mObject->editField, nullptr);
    // An item that refuses the edit opens no field.
    mModel.editable = false;
    test::Click(RowPoint(1));
    Pause(1.5);
    EXPECT_EQ(mObject->editField, nullptr);
}

TEST_F(ListView, ScrollingMovesTheRowsUnderThePointer)
{
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("n" + std::to_string(i));
    AddTop(names);
    float w = 0, h = 0;
    mObject->rowsList->ImageSize(&w, &h);
    EXPECT_EQ(h, 480.0f); // 30 rows of 16
    mObject->rowsList->LineSize(&w, &h);
    EXPECT_EQ(h, 16.0f);
    mObject->rowsList->ScrollTo(-5, -20);
    EXPECT_EQ(mObject->rowsList->originY, 0.0f);
    // The scroll bar's down arrow scrolls one row at a time.
    test::Click(Point{int16_t(kTop + 178 - 5), int16_t(kLeft + 292)});
    test::RunUntilIdle(0.2);
    EXPECT_GE(mObject->rowsList->originY, 16.0f);
    // y 47 in the rows at origin 0 is row 2; a point below the last row is still on the view.
    mObject->rowsList->ScrollTo(0, 0);
    int32_t row = -1;
    EXPECT_EQ(mObject->rowsList->FindPart(Point{int16_t(18 + 47), 10}, &row), 1);
    EXPECT_EQ(row, 2);
    mObject->rowsList->ScrollTo(0, 400);
    EXPECT_EQ(mObject->rowsList->FindPart(Point{int16_t(18 + 150), 10}, &row), 1);
    EXPECT_EQ(row, 34);
    mObject->rowsList->ScrollTo(0, 48);
    EXPECT_EQ(mObject->rowsList->LastVisibleRow(), 1 + (48 + 160) / 16);
    // A click on the top visible row selects row 3.
    test::Click(RowPoint(0));
    test::RunUntilIdle(0.2);
    EXPECT_TRUE(mObject->RowIsSelected(3));
    // A scroll value that is not a whole number of rows: the same rule for drawing and hits.
    mObject->rowsList->ScrollTo(0, 50);
    test::Click(Point{int16_t(kTop + 18 + 13), int16_t(kLeft + 60)}); // y 13 + 50 = 63: row 3
    test::Click(Point{int16_t(kTop + 18 + 15), int16_t(kLeft + 60)}); // y 65: row 4
    test::RunUntilIdle(0.2);
    EXPECT_TRUE(mObject->RowIsSelected(4));
    EXPECT_EQ(mObject->rowsList->RowRect(4).top, 18 + 64 - 50);
}

TEST_F(ListView, DraggingSelectedRowsHandsEachToTheCaller)
{
    AddTop({"a", "b", "c"});
    test::Click(RowPoint(0));
    test::KeyDown(56, 0, shiftKey);
    test::Click(RowPoint(1), shiftKey);
    test::KeyUp(56, 0);
    Pause(0.7); // so that the press is not a double click
    test::DropDragsOnFolder("/tmp");
    test::Drag(RowPoint(1), RowPoint(8), 4);
    test::RunUntilIdle(0.2);
    test::DropDragsOnFolder("");
    // Visited from the last row up.
    EXPECT_EQ(gDragged, (std::vector<DataBrowserItemID>{2, 1}));
    ASSERT_EQ(test::LastDraggedItems().size(), 2u);
    EXPECT_EQ(test::LastDraggedItems()[0].ref, 2u);
}
