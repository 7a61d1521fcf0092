#include "import/extract_command.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

TEST(ExtractCommand, QuotesEveryArgument) {
    temp_tree tree;
    tree.write("qwk/hub1.qwk", "PK");
    tree.make_dir("$temp$");
    // The packet is named in capitals and found case-blind; the member
    // names reach the archiver unexpanded, the hub's own files last.
    std::string line = extract_command_line("vesk-unzip", tree.path("qwk/HUB1.QWK"), tree.path("$temp$"));
    EXPECT_EQ(line, "vesk-unzip '" + tree.path("qwk/hub1.qwk") + "' '" + tree.path("$temp$") +
                        "' 'messages.dat' 'netflags.dat' '*.ptr' 'door.id' 'control.dat'");
    // A hub that speaks QWKE also sends HEADERS.DAT.
    line = extract_command_line("vesk-unzip", tree.path("qwk/HUB1.QWK"), tree.path("$temp$"), true);
    EXPECT_NE(line.find("' 'messages.dat' 'netflags.dat' 'headers.dat' '*.ptr' 'door.id' 'control.dat'"),
              std::string::npos)
        << line;
}

TEST(ExtractCommand, Results) {
    struct rcase {
        int result;
        int err;
        std::string want;
    };
    const rcase cases[] = {
        {-1, 2, "Error uncompressing packet: Q\\HUB1.QWK. 2"},
        {9, 0, "Can't find packet:Q\\HUB1.QWK"},
        {50, 0, "Error uncompressing packet:Q\\HUB1.QWK. Disk full?"},
        {3, 0, "Damaged packet:Q\\HUB1.QWK. Archive damaged or unsafe"},
        {0, 0, ""},
        {1, 0, ""},
        {11, 0, ""},  // a member pattern (netflags.dat) matched nothing
        {127, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_failure_text(c.result, c.err, "Q\\HUB1.QWK"), c.want) << c.result;
}

}  // namespace
