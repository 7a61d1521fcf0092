// The title and status windows, checked cell by cell on the video buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/video.h"
#include "screen/status.h"

namespace {

std::string text_at(int row, int column, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(video_get(row, column + i).ch));
    return s;
}

::testing::AssertionResult coloured(int row, int left, int right, std::uint8_t attr) {
    // Both end columns are included, and the first wrong cell ends the check, so the failure names
    // the leftmost one.
    for (int c = left; c <= right; ++c)
        if (video_get(row, c).attr != attr)
            return ::testing::AssertionFailure() << "cell (" << row << "," << c << ") has attribute 0x" << std::hex
                                                 << int(video_get(row, c).attr) << ", expected 0x" << int(attr);
    return ::testing::AssertionSuccess();
}

// The two windows fill rows 0 to 5 and 6 to 16 of the screen. Tests reach them through the globals
// wn and status and check the outcome on the video buffer, so window coordinates need 6 added to
// the row.
class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("NO_COLOR");
        put_title();
        create_status_win();
        ASSERT_NE(wn, nullptr);
        ASSERT_NE(status, nullptr);
    }
    void TearDown() override {
        ScrCloseWindow(status);
        ScrCloseWindow(wn);
        // Nulled so that no later test sees a pointer to a closed window.
        status = wn = nullptr;
    }
};

TEST_F(StatusWindow, TitleWindowShowsNameVersionAndBuildStampCentred) {
    // The top left and bottom right corners together fix the title box at rows 0 to 5 and the full
    // 80 columns.
    EXPECT_EQ(video_get(0, 0).ch, 0xD5);
    EXPECT_EQ(video_get(5, 79).ch, 0xBE);
    EXPECT_TRUE(coloured(0, 0, 79, 0x13));
    EXPECT_TRUE(coloured(5, 0, 79, 0x13));

    const std::string welcome = "Welcome to Vesk-Max, Version 1.00";
    // The text has 33 bytes, so it starts at (80 - 33) / 2 = 23 and ends at 55; the colour checks
    // below use these columns.
    EXPECT_EQ(text_at(1, (80 - int(welcome.size())) / 2, int(welcome.size())), welcome);
    EXPECT_TRUE(coloured(1, 23, 55, 0x1F));
    EXPECT_TRUE(coloured(1, 1, 22, 0x10));  // blanked in blue

    const std::string compiled = "Compiled on " + build_date() + " at " + build_time();
    EXPECT_EQ(text_at(2, (80 - int(compiled.size())) / 2, int(compiled.size())), compiled);
    // Only that the two rows are not empty is checked, so the wording of the notice may change
    // freely.
    EXPECT_NE(text_at(3, 1, 78), std::string(78, ' '));  // the notice lines
    EXPECT_NE(text_at(4, 1, 78), std::string(78, ' '));
}

TEST(BuildStamp, DayHasALeadingZeroAndTimeHasSeconds) {
    EXPECT_TRUE(std::regex_match(build_date(), std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                          "[0-3][0-9] [0-9]{4}")))
        << build_date();
    // regex_match has to match the whole string, so text before or after the time fails too.
    EXPECT_TRUE(std::regex_match(build_time(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << build_time();
    const std::string compiler = __DATE__;  // "Aug  2 1993" or "Aug 12 1993"
    // Position 4 holds the tens of the day, a blank in __DATE__ but a zero in build_date().
    // Comparing from position 5 leaves it out: both give "2 1993" for the first example.
    EXPECT_EQ(build_date().substr(5), compiler.substr(5));
}

struct label_case {
    const char* label;
    int row, column;  // in the window
};

TEST_F(StatusWindow, StatusWindowHasItsBorderAndNineLabelsInCyan) {
    EXPECT_EQ(video_get(6, 0).ch, 0xD5);
    EXPECT_EQ(video_get(16, 0).ch, 0xD4);
    EXPECT_EQ(video_get(11, 79).ch, 0xB3);
    EXPECT_TRUE(coloured(6, 0, 79, 0x0F));
    // Row 15 is the window's message row, blank and black on black until something is written
    // there.
    EXPECT_TRUE(coloured(15, 1, 78, 0x00));

    // The labels end in line: those on the left at column 18, those on the right at 51, as in 3 +
    // 16 - 1 = 18 for "Conference Name:". With one blank between, the values start at 20 and 53.
    const label_case labels[] = {
        {"Host BBS:", 1, 27},          {"Conference Name:", 3, 3}, {"Conference Number:", 4, 1},
        {"Current Action:", 5, 4},     {"To:", 3, 49},             {"From:", 4, 47},
        {"Subject:", 5, 44},           {"Number:", 6, 45},         {"Duplicates/Total:", 6, 2},
    };
    for (const label_case& l : labels) {
        SCOPED_TRACE(l.label);
        int len = int(std::string(l.label).size());
        EXPECT_EQ(text_at(6 + l.row, l.column, len), l.label);
        EXPECT_TRUE(coloured(6 + l.row, l.column, l.column + len - 1, 0x03));
        EXPECT_EQ(video_get(6 + l.row, l.column + len).ch, ' ');  // one blank before the value
    }
}

struct field_case {
    int field;
    int row, first, last;  // value row and columns in the window
};

TEST_F(StatusWindow, PutWinBlanksTheWholeValueAreaThenWritesInTheCurrentAttribute) {
    // Both columns are inclusive, so field 0 is 46 - 37 + 1 = 10 cells wide and field 1 is 29.
    const field_case fields[] = {
        {0, 1, 37, 46}, {1, 3, 20, 48}, {2, 4, 20, 40}, {3, 5, 20, 40}, {4, 3, 53, 78},
        {5, 4, 53, 78}, {6, 5, 53, 78}, {7, 6, 53, 78}, {8, 6, 20, 40},
    };
    status->text_attr = 0x0E;
    for (const field_case& f : fields) {
        SCOPED_TRACE("field " + std::to_string(f.field));
        const int row = 6 + f.row;
        const int width = f.last - f.first + 1;
        // These two fields take at most 24 bytes though their areas are wider: field 1 shows 24
        // letters and 5 blanks, field 6 shows 24 and 2.
        const bool cut = f.field == 1 || f.field == 6;
        std::string wide(std::size_t(width), 'W');
        // Filling the area first makes the short value below prove that blanking reaches the last
        // column; a leftover W would show.
        put_win(status, wide, f.field, 0);
        const std::string shown = cut ? std::string(24, 'W') + std::string(std::size_t(width - 24), ' ')
                                      : std::string(std::size_t(width), 'W');
        EXPECT_EQ(text_at(row, f.first, width), shown);
        std::string value = "ab";
        put_win(status, value, f.field, 0);
        EXPECT_EQ(text_at(row, f.first, width), "ab" + std::string(std::size_t(width - 2), ' '));
        EXPECT_TRUE(coloured(row, f.first, f.first + 1, 0x0E));
        // Blanked cells get attribute 0x00, not the window's text attribute; only the written
        // characters carry the colour.
        EXPECT_TRUE(coloured(row, f.first + 2, f.last, 0x00));
    }
}

TEST_F(StatusWindow, FieldsOneAndSixCutTheCallersTextTo24AndOthersRunOn) {
    std::string name = "A conference name of more than 24";
    // The cut is made in the caller's own string, not just on the screen, so code that passes a
    // variable here must expect it to come back shorter.
    put_win(status, name, 1, 0);
    EXPECT_EQ(name, "A conference name of mor");
    EXPECT_EQ(text_at(9, 20, 25), "A conference name of mor ");

    // An array rather than a pointer to a literal, because the cut is written into it.
    char subject[] = "Subject text that is longer than the field";
    put_win(status, subject, 6, 0);
    EXPECT_STREQ(subject, "Subject text that is lon");

    // The boundary: 24 bytes fit and stay as they are, so only the 25th byte brings a cut.
    std::string exactly = std::string(24, 's');
    put_win(status, exactly, 6, 0);
    EXPECT_EQ(exactly.size(), 24u);

    std::string number = "123456789012345678901234567890";  // field 2 has no cut: it runs on
    put_win(status, number, 2, 0);
    EXPECT_EQ(number.size(), 30u);
    // Thirty digits from column 20 reach column 49, well past the end of the value area at 40.
    EXPECT_EQ(text_at(10, 20, 30), number);

    put_win(status, "A literal longer than twenty-four characters", 1, 0);  // shown cut, the literal untouched
    EXPECT_EQ(text_at(9, 20, 25), "A literal longer than tw ");

    std::string unshown = std::string(30, 'n');  // the cut holds without a window as well
    // A null window suppresses the output but not the change to the caller's string.
    put_win(nullptr, unshown, 1, 0);
    EXPECT_EQ(unshown.size(), 24u);
}

TEST_F(StatusWindow, NonZeroAttributeBecomesTheWindowsTextAttribute) {
    put_win(status, std::string("HUB1"), 0, 0x0E);
    EXPECT_EQ(status->text_attr, 0x0E);
    EXPECT_TRUE(coloured(7, 37, 40, 0x0E));
    // Attribute 0 means "keep the current one", so this value appears in the 0x0E set by the call
    // before.
    put_win(status, "N/A", 4, 0);

    EXPECT_EQ(status->text_attr, 0x0E);
    EXPECT_TRUE(coloured(9, 53, 55, 0x0E));
}

TEST_F(StatusWindow, TotalsLineIsCentredWithItsLineFeedAndNotBlankedFirst) {
    // The marks lie under and around the coming line, so those left beside it show that the row
    // was not blanked first.
    ScrPut(status, "##########################################################", 7, 10);
    status->text_attr = 0x04;
    put_totals("12 messages processed\n");  // 22 bytes: column 29
    EXPECT_EQ(text_at(13, 29, 21), "12 messages processed");
    EXPECT_TRUE(coloured(13, 29, 49, 0x04));
    EXPECT_EQ(text_at(13, 10, 19), std::string(19, '#'));
    // The 21 visible characters fill columns 29 to 49, so column 50 still holds its mark.
    EXPECT_EQ(video_get(13, 50).ch, '#');  // the line feed takes no cell
}

TEST(CentredColumn, IsEightyLessTheBytesHalvedAsUnsignedSixteenBitsKeptToEight) {
    const struct {
        std::size_t bytes;
        // For 81 bytes the difference of -1 becomes 65535 in sixteen bits; halved that is 32767,
        // or 0x7FFF, and its low eight bits give 255. Text longer than the row therefore gets a
        // large column, not a negative one.
        int column;
    } cases[] = {{0, 40}, {1, 39}, {21, 29}, {22, 29}, {78, 1}, {80, 0}, {81, 255}};
    for (const auto& c : cases) EXPECT_EQ(centred_column(c.bytes), c.column) << c.bytes;
}

}  // namespace
