// Bounce Plug-Ins while the playlist window is in front: the current document is read, rendered and
// changed, never the document of the playlist's first event.

#include "editor/common/rur_open_docs.h"
#include "editor/plugins/rur_vstbounce.h"
#include "editor/plugins/rur_vsthost.h"
#include "tests/editor/playlist_fixture.h"

using VSTBouncePlaylist = PlaylistTest;

// With no insert active, a 16-bit sample s comes back as truncate(s / 32767 x 32767) in single
// precision (the chain's conversion to float and back). The current document (16-bit) is bounced
// whole; the playlist's only event plays a 24-bit document, which stays as it was.
TEST_F(VSTBouncePlaylist, TheCurrentDocumentIsBouncedWhateverThePlaylistPlays)
{
    ASSERT_TRUE(RUR_InitVSTPlugs());
    RURWin* current = Doc(3000, 16);
    RURWin* other = Doc(3000, 24);
    PlaylistRecord* p = NewPlaylist(false);
    ASSERT_EQ(Add(p, other, Region(other, 0, 3000, "other")), 1);
    gPlaylistIsFront = 1;
    currRURWin = int16_t(current - gafmWin);
    current->selStart = current->selEnd = 0;
    const std::vector<int32_t> mine = Samples(current, 0, 3000), theirs = Samples(other, 0, 3000);

    ASSERT_EQ(RUR_VSTBounce(0), 1);
    gPlaylistIsFront = 0;
    std::vector<int32_t> expected;
    for (int32_t s : mine)
        expected.push_back(int16_t(float(s) / 32767.0f * 32767.0f));
    EXPECT_EQ(Samples(current, 0, 3000), expected);
    EXPECT_EQ(Samples(other, 0, 3000), theirs);
    RUR_QuitVST();
}
