// The window library, checked cell by cell on the video buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/video.h"
#include "screen/window.h"

namespace {

std::string text_at(int row, int column, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(video_get(row, column + i).ch));
    return s;
}

// Every cell of the rectangle has the character and attribute.
::testing::AssertionResult filled(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr) {
    // All four bounds are inclusive, so a single cell is checked by giving its row and column
    // twice.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            video_cell cell = video_get(r, c);
            if (cell.ch != ch || cell.attr != attr)
                return ::testing::AssertionFailure() << "cell (" << r << "," << c << ") holds 0x" << std::hex
                                                     << int(cell.ch) << "/0x" << int(cell.attr) << ", expected 0x"
                                                     << int(ch) << "/0x" << int(attr);
        }
    return ::testing::AssertionSuccess();
}

// Every cell of the rectangle has the attribute.
::testing::AssertionResult coloured(int top, int left, int bottom, int right, std::uint8_t attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (video_get(r, c).attr != attr)
                return ::testing::AssertionFailure() << "cell (" << r << "," << c << ") has attribute 0x" << std::hex
                                                     << int(video_get(r, c).attr) << ", expected 0x" << int(attr);
    return ::testing::AssertionSuccess();
}

// Every test starts in colour mode 3 on a cleared screen. NO_COLOR has to be gone first, since it
// would turn the writes monochrome.
class ScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("NO_COLOR");
        ScrMode m;
        m.mode = 3;
        ScrSetMode(m);
    }
    // The environment belongs to the whole process, so the setting made by the monochrome test
    // must not reach later tests.
    void TearDown() override { ::unsetenv("NO_COLOR"); }
};

struct box_case {
    int style;
    std::uint8_t tl, tr, bl, br, h, v;
};

TEST_F(ScreenWindow, BoxStylesDrawTheirLineCharactersOnTheOuterCellsOnly) {
    const box_case cases[] = {
        {0, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
        {1, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
        {2, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
        {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    };
    for (const box_case& b : cases) {
        SCOPED_TRACE("style " + std::to_string(b.style));
        // A fresh black screen for each style, so that cells drawn outside the box stand out in
        // the checks of column 22 and row 9.
        ScrClear(0, 0, 24, 79, 0x00);
        ScrClear(3, 10, 7, 20, 0x55);  // the inside must keep this
        ScrPutBox(2, 9, 8, 21, b.style, 0x1E);
        EXPECT_TRUE(filled(2, 9, 2, 9, b.tl, 0x1E));
        EXPECT_TRUE(filled(2, 21, 2, 21, b.tr, 0x1E));
        EXPECT_TRUE(filled(8, 9, 8, 9, b.bl, 0x1E));
        EXPECT_TRUE(filled(8, 21, 8, 21, b.br, 0x1E));
        EXPECT_TRUE(filled(2, 10, 2, 20, b.h, 0x1E));
        EXPECT_TRUE(filled(8, 10, 8, 20, b.h, 0x1E));
        EXPECT_TRUE(filled(3, 9, 7, 9, b.v, 0x1E));
        EXPECT_TRUE(filled(3, 21, 7, 21, b.v, 0x1E));
        EXPECT_TRUE(filled(3, 10, 7, 20, ' ', 0x55));
        EXPECT_TRUE(filled(2, 22, 8, 22, ' ', 0x00));
        EXPECT_TRUE(filled(9, 9, 9, 21, ' ', 0x00));
    }
}

TEST_F(ScreenWindow, PutWindowBlanksInTheBackgroundAndBoxesInTheBorderAttribute) {
    ScrClear(0, 0, 24, 79, 0x77);
    // The numbers are foreground then background, first for the border and then for the text. An
    // attribute is background * 16 + foreground: 3 and 1 give 0x13, 15 and 4 give 0x4F.
    ScrWindow* w = ScrCreateWindow(3, 1, 15, 4);  // border cyan on blue, text white on red
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->border_attr, 0x13);
    EXPECT_EQ(w->text_attr, 0x4F);
    EXPECT_EQ(w->buffer, nullptr);

    EXPECT_EQ(ScrPutWindow(w, 6, 0, 16, 79, 2), 0);
    EXPECT_EQ(w->top, 6);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->bottom, 16);
    EXPECT_EQ(w->right, 79);
    // The inside takes only the background of the text attribute, 0x4F becoming 0x40, and covers
    // the rectangle less one cell on each side.
    EXPECT_TRUE(filled(7, 1, 15, 78, ' ', 0x40));
    EXPECT_TRUE(filled(6, 0, 6, 0, 0xD5, 0x13));
    EXPECT_TRUE(filled(16, 79, 16, 79, 0xBE, 0x13));
    EXPECT_TRUE(filled(6, 1, 6, 78, 0xCD, 0x13));
    EXPECT_TRUE(filled(7, 0, 15, 0, 0xB3, 0x13));
    EXPECT_TRUE(filled(5, 0, 5, 79, ' ', 0x77));   // above and below stay
    EXPECT_TRUE(filled(17, 0, 17, 79, ' ', 0x77));
    ScrCloseWindow(w);
    // The cells are checked again after the close, as callers may rely on the text staying
    // visible. The pointer w itself is not used any more.
    EXPECT_TRUE(filled(7, 1, 15, 78, ' ', 0x40));  // closing leaves the picture
}

TEST_F(ScreenWindow, PutWritesRelativeToTheCornerSkipsLineFeedsAndRunsOnToTheNextRow) {
    ScrClear(0, 0, 24, 79, 0x00);
    ScrWindow* w = ScrCreateWindow(15, 0, 3, 0);
    ASSERT_NE(w, nullptr);
    ScrPutWindow(w, 6, 10, 16, 70, 0);

    // Row 1, column 1 of a window at 6, 10 is screen cell 7, 11. The line feeds move nothing, so
    // "cd" follows "ab" directly.
    ScrPut(w, "ab\ncd\n", 1, 1);
    EXPECT_EQ(text_at(7, 11, 5), "abcd ");
    EXPECT_TRUE(coloured(7, 11, 7, 14, 0x03));

    w->text_attr = 0x04;  // a later colour applies to later writes, not to the border
    // 10 + 66 = 76 leaves four cells in the row. The other six characters go to column 0, left of
    // the window's own edge at 10: the window gives only the origin and does not clip.
    ScrPut(w, "0123456789", 2, 66);  // screen column 76: runs on at column 0 of the next row
    EXPECT_EQ(text_at(8, 76, 4), "0123");
    EXPECT_EQ(text_at(9, 0, 6), "456789");
    EXPECT_EQ(video_get(9, 0).attr, 0x04);
    EXPECT_EQ(video_get(6, 10).attr, 0x0F);
    ScrCloseWindow(w);
}

TEST_F(ScreenWindow, PutSWritesOnTheScreenAndShowsLineFeeds) {
    ScrClear(0, 0, 24, 79, 0x00);
    ScrPutS("x\ny", 0x2A, 20, 5);
    EXPECT_EQ(text_at(20, 5, 3), std::string("x\ny"));
    // Unlike ScrPut, the line feed is stored as character 10 and takes a cell, so three bytes fill
    // columns 5 to 7.
    EXPECT_EQ(video_get(20, 6).ch, 10);
    EXPECT_TRUE(coloured(20, 5, 20, 7, 0x2A));
}

TEST_F(ScreenWindow, MonochromeWritesEveryTextAndBoxCellInAttribute7ButClearKeepsItsAttribute) {
    ::setenv("NO_COLOR", "1", 1);
    // SetUp asked for mode 3, yet the mode reads 7 once NO_COLOR is set: the variable is honoured
    // after the mode was chosen.
    ASSERT_EQ(video_get_mode(), 7);
    ScrClear(0, 0, 24, 79, 0x00);
    ScrWindow* w = ScrCreateWindow(3, 1, 15, 1);
    ASSERT_NE(w, nullptr);
    ScrPutWindow(w, 0, 0, 5, 79, 2);
    // Blue background from the text attribute 0x1F. Only the box around it, which would be 0x13 in
    // colour, falls back to 0x07.
    EXPECT_TRUE(filled(1, 1, 4, 78, ' ', 0x10));  // the blanking is not monochrome
    EXPECT_TRUE(coloured(0, 0, 0, 79, 0x07));
    EXPECT_TRUE(coloured(1, 79, 5, 79, 0x07));
    EXPECT_EQ(video_get(0, 0).ch, 0xD5);
    ScrPut(w, "text", 1, 1);
    EXPECT_EQ(video_get(1, 1).attr, 0x07);
    ScrPutS("s", 0x4E, 10, 10);
    EXPECT_EQ(video_get(10, 10).attr, 0x07);
    ScrCloseWindow(w);
}

TEST_F(ScreenWindow, ModeAndCursor) {
    ScrPutS("left over", 0x1F, 3, 3);
    ScrMode m;
    // 0x103 has the low byte 0x03, so the mode read back below is 3.
    m.mode = 0x103;  // only the low byte names the mode
    ScrSetMode(m);
    EXPECT_TRUE(filled(3, 3, 3, 11, ' ', 0x07));  // setting a mode clears the screen
    ScrMode got;
    ScrGetMode(got);
    EXPECT_EQ(got.mode, 3);
    EXPECT_EQ(got.columns, 80);
    EXPECT_EQ(got.page, 0);

    set_cursor(18, 0);
    // Neither value is a valid position, so a call that stores nothing cannot pass by chance.
    int row = -1, column = -1;
    video_get_cursor(row, column);
    EXPECT_EQ(row, 18);
    EXPECT_EQ(column, 0);
}

}  // namespace
