/*
 * Checks which paths SearchScope::isPersonal shows to a user whose home is /home/ann, with one
 * named test for each row of a table. Below that home, hidden names are left out, also further
 * down, and so is the Library folder that lies directly in the home. Paths outside the home are
 * shown. A last test runs the class's own self-test and reads what it prints.
 */
#include "main/core/search_scope.h"

#include <gtest/gtest.h>

namespace {

struct ScopeCase {
    const char* name;
    const char* path;
    bool shown;
};

class SearchScopeTable : public ::testing::TestWithParam<ScopeCase> { };

TEST_P(SearchScopeTable, ShowsOnlyTheUsersOwnFiles)
{
    const ScopeCase& c = GetParam();
    EXPECT_EQ(SearchScope::isPersonal(QString::fromUtf8(c.path), QStringLiteral("/home/ann")), c.shown);
}

INSTANTIATE_TEST_SUITE_P(SearchScope, SearchScopeTable,
    ::testing::Values(ScopeCase { "Document", "/home/ann/Documents/Itinerary.rtf", true },
        ScopeCase { "LibraryBelowHome", "/home/ann/Library/Containers/x/Data", false },
        ScopeCase { "LibraryFurtherDown", "/home/ann/Documents/Library/report.pdf", true },
        ScopeCase { "LibraryInAName", "/home/ann/Documents/Library notes.txt", true },
        ScopeCase { "LowerCaseLibrary", "/home/ann/library/x", true },
        ScopeCase { "HiddenFolder", "/home/ann/.config/app/settings.json", false },
        ScopeCase { "HiddenFurtherDown", "/home/ann/Documents/.git/HEAD", false },
        ScopeCase { "HiddenFile", "/home/ann/Documents/.notes", false },
        ScopeCase { "OutsideHome", "/usr/share/applications/xterm.desktop", true },
        ScopeCase { "HomeItself", "/home/ann", true },
        ScopeCase { "AnotherUserWithTheSamePrefix", "/home/anna/.secret", true },
        ScopeCase { "DoubleSlash", "/home/ann//.cache/x", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchScope, SelfTestPassesAndSaysSoOnce)
{
    ::testing::internal::CaptureStdout();
    const bool passed = SearchScope::selfTest();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(passed);
    // Compares all the captured output, so one more printed line or a changed number of cases
    // fails here until this text is changed too.
    EXPECT_EQ(out, "search scope: all 9 cases pass\n");
}

} // namespace
