#pragma once
// The program's record of its dialogs (alerts and sheets among them) and of the menus it opens, read
// whole for the live checks that look for texts in them: the file ZEPH_DIALOG_LAYOUT names, written
// by the dialogs (each dialog once, as it is first shown) and by the menus (each time one opens):
//   dialog TITLE LEFT TOP WIDTH HEIGHT, item lines (live_check.h), "end", and "closed TITLE";
//   menu TITLE LEFT TOP WIDTH HEIGHT, then "menuitem NUMBER ENABLED TOP HEIGHT TEXT" lines (TOP from
//   the menu's top), "end".

#include "tests/editor/live_check.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace live_check
{

// One record of the layout file: a dialog (alerts and sheets among them) or a menu, with its items'
// texts (a menu's separators read "-") and, for a dialog, their places.
struct Record
{
    std::string kind, title;
    int left = 0, top = 0, width = 0, height = 0; // on the screen: a dialog's content, a menu's frame
    std::vector<RecordedItem> items;
    bool closed = false;
    bool Holds(const std::string& text) const
    {
        if (title.find(text) != std::string::npos)
            return true;
        for (const RecordedItem& i : items)
            if (i.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    const RecordedItem* ItemOfKind(const std::string& k) const
    {
        for (const RecordedItem& i : items)
            if (i.kind == k)
                return &i;
        return nullptr;
    }
    const RecordedItem* ItemReading(const std::string& text) const
    {
        for (const RecordedItem& i : items)
            if (i.text == text)
                return &i;
        return nullptr;
    }
};

inline std::vector<Record> ReadRecords(const std::string& layout)
{
    std::vector<Record> records;
    std::ifstream in(layout);
    std::string line;
    bool inside = false;
    while (std::getline(in, line))
    {
        const std::vector<std::string> f = TabFields(line);
        if ((f[0] == "dialog" || f[0] == "menu") && f.size() >= 6)
        {
            Record r;
            r.kind = f[0];
            r.title = f[1];
            r.left = std::atoi(f[2].c_str()), r.top = std::atoi(f[3].c_str());
            r.width = std::atoi(f[4].c_str()), r.height = std::atoi(f[5].c_str());
            records.push_back(r);
            inside = true;
        }
        else if (inside && f[0] == "item" && f.size() >= 8)
        {
            auto at = [&](size_t k) { return k < f.size() ? std::atoi(f[k].c_str()) : 0; };
            records.back().items.push_back(RecordedItem{at(1), f[2], at(4), at(5), at(6), at(7), at(8), at(9),
                                                        at(10), f.size() > 11 ? f[11] : std::string()});
        }
        else if (inside && f[0] == "menuitem" && f.size() >= 6)
        {
            RecordedItem i;
            i.number = std::atoi(f[1].c_str());
            i.kind = f[2] == "1" ? "enabled" : "disabled";
            i.top = std::atoi(f[3].c_str());
            i.bottom = i.top + std::atoi(f[4].c_str());
            i.text = f[5];
            records.back().items.push_back(i);
        }
        else if (f[0] == "end")
            inside = false;
        else if (f[0] == "closed" && f.size() == 2)
            for (auto r = records.rbegin(); r != records.rend(); ++r)
                if (r->kind == "dialog" && r->title == f[1] && !r->closed)
                {
                    r->closed = true;
                    break;
                }
    }
    return records;
}

// Chooses the menu item until the program records a dialog with an edit field (a save dialog, whose
// name field it is) opened after the choice; three tries, for a press that came while the program was
// still busy. False when none came.
inline bool ChooseUntilEditDialogOpens(Window w, int titleX, int itemY, const std::string& layout)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t seen = ReadRecords(layout).size();
        ChooseMenuItem(w, titleX, itemY);
        if (WaitUntil(30,
                      [&]
                      {
                          const std::vector<Record> records = ReadRecords(layout);
                          for (size_t i = records.size(); i > seen; --i)
                              if (records[i - 1].kind == "dialog" && records[i - 1].ItemOfKind("edit"))
                                  return true;
                          return false;
                      }))
            return true;
    }
    return false;
}

// Opens the menu whose title is near titleX by a press on it, waits for the program to record it as it
// opens and for its first row to be drawn, then lets it go without choosing (the press released on the
// title and Escape). The record of that opening in *menu; false when none came in three tries.
inline bool ReadOpenedMenu(Window w, int titleX, const std::string& title, const std::string& layout,
                           Record* menu)
{
    auto recordsOf = [&]
    {
        std::vector<Record> found;
        for (Record& r : ReadRecords(layout))
            if (r.kind == "menu" && r.title == title)
                found.push_back(r);
        return found;
    };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t seen = recordsOf().size();
        xtest::Move(sDisplay, w, titleX, 11);
        Sleep(0.1);
        xtest::Button(sDisplay, true);
        std::vector<Record> found;
        const bool opened = WaitUntil(20, [&] { return (found = recordsOf()).size() > seen; }) &&
                            WaitForMenuRow(w, titleX, titleX + 24, 35);
        xtest::Button(sDisplay, false);
        Sleep(0.3);
        xtest::Key(sDisplay, XK_Escape);
        if (opened)
        {
            *menu = found.back();
            return true;
        }
    }
    return false;
}

// Starts Zeph on `source` (a document), its dialogs recorded in `layout`, waits for its window and the
// document shown, and chooses File > Save As… (the File menu's title near x = 81, the item its seventh
// row) until the save dialog opens: what went wrong, or nothing.
inline std::string StartAndOpenSaveAs(const char* binary, const std::string& folder,
                                      const std::string& source, const std::string& layout, pid_t* child,
                                      Window* window)
{
    constexpr int kFileTitleX = 81, kSaveAsRow = 133;
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    *child = StartZeph(binary, folder + "/config", source.c_str());
    if (!(*window = WaitForZephWindow()))
        return "Zeph's window did not appear";
    if (!WaitForDocumentShown(window))
        return "the document window did not show";
    if (!ChooseUntilEditDialogOpens(*window, kFileTitleX, kSaveAsRow, layout))
        return "File > Save As… brought no save dialog";
    return {};
}

} // namespace live_check
