#pragma once
// A document of 10,000 mono 16-bit frames of the test signal with plain markers, two regions and a
// loop, a 300-frame clipboard taken from another document, Zeph's dialogs among the resources, and
// helpers that read the document back and describe its markers.

#include "editor/shell/rur_win_edit.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/common/dialog_helpers.h"
#include "editor/documents/rur_io.h"
#include "editor/windows/rur_win_open.h"
#include "editor_fixture.h"
#include "platform/files/resources.h"
#include "platform/toolbox/headless/test_input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace edit_test
{

// A run of expected samples: frames [from, to) of the document's signal, of the clipboard's source
// (the same signal), or silence.
struct Seg
{
    char kind; // 'd' document signal, 's' silence
    int32_t from, to;
};

} // namespace edit_test

class EditTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        platform::toolbox::test::Reset();
        FSSpec spec = Spec("Zeph Resources");
        FSpCreateResFile(&spec, 0, 0, 0);
        mRef = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mRef, 0);
        for (const char* type : {"DLOG", "DITL", "MENU", "ALRT"})
            for (const auto& file : std::filesystem::directory_iterator(std::string(ZEPH_RESOURCES_DIR) + "/" + type))
            {
                std::ifstream in(file.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                Handle h = NewHandle(Size(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                const uint32_t code = uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                                      uint32_t(uint8_t(type[2])) << 8 | uint8_t(type[3]);
                AddResource(h, code, int16_t(std::stoi(file.path().stem().string())), nullptr);
            }
        DialogHelpersInit();
        kbdOPT = kbdSHIFT = kbdCTL = 0;
        gUndoFailAllocation = 0;
        gUndoStepLimit = 200;
    }

    void TearDown() override
    {
        // Documents first: their windows go with the screen.
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        kbdOPT = kbdSHIFT = kbdCTL = 0;
        gUndoFailAllocation = 0;
        gUndoStepLimit = 200;
        platform::toolbox::test::Reset();
        CloseResFile(mRef);
        EditorTest::TearDown();
    }

    // The document of the Edit menu tables, current and recorded "to Original"; the clipboard holds
    // frames 7,000 to 7,300 of a second document of the same signal. With display the document has a
    // window, which the view routines need.
    RURWin* MakeMarkedDocument(bool display = false)
    {
        RURWin* source = MakeDocument(MakeSignal(16, 1, 10000));
        source->selStart = 7000;
        source->selEnd = 7300;
        source->selChannel = 1;
        EXPECT_EQ(CCP_Copy(source), 0);
        RURFile* file = MakeSignal(16, 1, 10000);
        RURWin* w = nullptr;
        if (display)
        {
            // A document window of its own, over the same one edit.
            EXPECT_EQ(RUR_WinNew(false, nullptr, false), 1);
            EXPECT_EQ(RUR_WinSetup(nullptr, false), 1);
            w = &gafmWin[currRURWin];
            w->editList->length = file->frames;
            w->editList->channels = file->channels;
            w->editList->rate = file->rate;
            w->bits = file->bits;
            w->rate = file->rate;
            const AAMEdit edit{file, 0, file->frames, 0, file->frames};
            EXPECT_EQ(AAM_AddEdit(w->editList, &edit, 0), 1);
            w->wholeShown = 0; // the view is the test's, not the grown document's
        }
        else
            w = MakeDocument(file);
        w->selChannel = 1;
        w->blending = 0;
        w->viewStart = 0;
        w->viewEnd = 10000;
        currRURWin = int16_t(w - gafmWin);
        RUR_NewMarker(w, 1000, "A", false, false);
        RUR_NewRegion(w, 2000, 2500, 0, 0, "R1", false, false);
        RUR_NewMarker(w, 4500, "B", false, false);
        RUR_NewRegion(w, 5500, 7000, 0, 0, "R2", false, false);
        RUR_NewMarker(w, 6000, "C", false, false);
        RUR_MakeLoop(w, 8000, 9000);
        EXPECT_EQ(RUR_WinMakeUndoable(w, "to Original", 0, 0, 0), 0);
        return w;
    }

    // The document's current pointer (the table may hold the source document before it).
    static RURWin* Doc() { return &gafmWin[currRURWin]; }

    static std::vector<int16_t> Samples(RURWin* w)
    {
        const int32_t n = w->editList->length;
        std::vector<int16_t> out(static_cast<size_t>(n));
        if (n > 0)
            RUR_LoadBuffer(w, reinterpret_cast<Ptr>(out.data()), 0, n, 0, n, 0, -1, false);
        return out;
    }

    static std::vector<int16_t> Expected(const std::vector<edit_test::Seg>& runs)
    {
        std::vector<int16_t> out;
        for (const edit_test::Seg& r : runs)
            for (int32_t f = r.from; f < r.to; ++f)
                out.push_back(r.kind == 's' ? int16_t(0) : int16_t(Value(f, 0, 16)));
        return out;
    }

    // "name@position" of every marker, in position order (then by name).
    static std::vector<std::string> Markers(const RURWin* w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w->markerCount; ++i)
            out.push_back(std::string(w->markers[i].name) + "@" + std::to_string(w->markers[i].position));
        std::sort(out.begin(), out.end(),
                  [](const std::string& a, const std::string& b)
                  {
                      const long pa = std::stol(a.substr(a.find('@') + 1)), pb = std::stol(b.substr(b.find('@') + 1));
                      return pa != pb ? pa < pb : a < b;
                  });
        return out;
    }

    // Queues typed text followed by Return for the next modal dialog.
    static void TypeThenReturn(const std::string& text)
    {
        namespace ti = platform::toolbox::test;
        // Select-all is already set on the field; Delete clears it before typing.
        ti::Type(51, 8);
        for (char c : text)
            ti::Type(0, c);
        ti::Type(36, '\r');
    }

    int16_t mRef = 0;
};
