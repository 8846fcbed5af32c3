/*
 * Runs the turn-over of numbered log files against a folder kept in memory, where 0 is the current
 * file and 3 the oldest place. TurnOver first asks whether the files in its way can be moved and
 * then works from the highest number down, so each move finds its target empty. Folder can refuse
 * at either stage, which separates a turn-over that never began from one that stopped half way.
 * The last tests cover trimming a text to its newest lines and naming the lock of a log path.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "diag/portable/LogTurnover.h"

namespace {

// The log's files as names (their numbers) holding contents; some held open by another
// program, some failing when touched all the same.
class Folder : public diag::TurnoverFiles {
  public:
    explicit Folder(std::map<int, std::string> files) : files(std::move(files)) {}

    bool Exists(int n) override { return files.count(n) != 0; }
    // Only `held` shows here. A file in `failing` passes this check and refuses later, when Remove
    // or Move reaches it.
    bool Movable(int n) override { return held.count(n) == 0; }
    bool Remove(int n) override {
        if (failing.count(n) || held.count(n)) return false;
        ++touched;
        return files.erase(n) == 1;
    }
    bool Move(int from, int to) override {
        // A taken target is refused rather than overwritten, so a turn-over that moved files in
        // the wrong order would fail here instead of losing one.
        if (failing.count(from) || held.count(from) || files.count(to) || !files.count(from))
            return false;
        ++touched;
        files[to] = files[from];
        files.erase(from);
        return true;
    }

    std::map<int, std::string> files;
    std::set<int> held, failing;
    // Counts the removals and moves that were not refused; 0 means the folder was left alone.
    int touched = 0;
};

using Files = std::map<int, std::string>;

TEST(DiagTurnover, EachFileMovesUpOneAndTheOldestGoesOnlyWhenEveryPlaceIsTaken) {
    const struct {
        const char* what;
        Files before, after;
    } cases[] = {
        {"the first turn-over", {{0, "a"}}, {{1, "a"}}},
        {"one older file", {{0, "b"}, {1, "a"}}, {{1, "b"}, {2, "a"}}},
        {"every place taken",
         {{0, "d"}, {1, "c"}, {2, "b"}, {3, "a"}},
         {{1, "d"}, {2, "c"}, {3, "b"}}},
        {"a gap is filled, nothing goes",
         {{0, "d"}, {1, "c"}, {3, "a"}},
         {{1, "d"}, {2, "c"}, {3, "a"}}},
        {"a gap at the first place",
         {{0, "d"}, {2, "b"}, {3, "a"}},
         {{1, "d"}, {2, "b"}, {3, "a"}}},
    };
    // Files move only up to the first gap above the current one. With 0, 1 and 3 present, 1 goes
    // to 2 and 0 to 1, while 3 stays and nothing is deleted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder(c.before);
        const diag::Turnover turnover = diag::TurnOver(folder);
        EXPECT_TRUE(turnover.done);
        EXPECT_EQ(-1, turnover.stoppedAt);
        EXPECT_EQ(c.after, folder.files);
    }
}

TEST(DiagTurnover, AFileHeldByAnotherProgramStopsItBeforeAnythingIsTouched) {
    const Files full = {{0, "d"}, {1, "c"}, {2, "b"}, {3, "a"}};
    const struct {
        const char* what;
        Files before;
        int held;
    } cases[] = {
        {"the current file", full, 0},
        {"the newest older file", full, 1},
        {"the second older file", full, 2},
        {"the oldest file, which would be deleted", full, 3},
        {"the file below a gap", {{0, "d"}, {1, "c"}, {3, "a"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder(c.before);
        folder.held = {c.held};
        const diag::Turnover turnover = diag::TurnOver(folder);
        EXPECT_FALSE(turnover.done);
        EXPECT_EQ(c.held, turnover.stoppedAt);
        // Comparing the files alone would miss a move that was made and then undone, so the count
        // is checked as well.
        EXPECT_EQ(0, folder.touched);
        EXPECT_EQ(c.before, folder.files);
    }
    // A held file above a gap is not in the way.
    Folder folder({{0, "d"}, {1, "c"}, {3, "a"}});
    folder.held = {3};
    EXPECT_TRUE(diag::TurnOver(folder).done);
    EXPECT_EQ((Files{{1, "d"}, {2, "c"}, {3, "a"}}), folder.files);
}

// A file taken between the check and the move: the turn-over stops where it is, every file
// still there under some name, and the next one fills the gap without deleting anything more.
TEST(DiagTurnover, AMoveThatFailsHalfWayLosesNothingAndTheNextTurnOverMends) {
    // With 1 failing, for example, "a" is deleted and 2 moves to 3, then 1 refuses. That leaves 0,
    // 1 and 3, and the next turn-over fills place 2.
    for (int failing = 0; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        Folder folder({{0, "d"}, {1, "c"}, {2, "b"}, {3, "a"}});
        folder.failing = {failing};
        const diag::Turnover first = diag::TurnOver(folder);
        EXPECT_FALSE(first.done);
        EXPECT_EQ(failing, first.stoppedAt);
        std::set<std::string> kept;
        for (const auto& [n, content] : folder.files) kept.insert(content);
        // Only the oldest went, and only if its deletion was not what failed.
        const std::set<std::string> expected = failing == 3
                                                   ? std::set<std::string>{"a", "b", "c", "d"}
                                                   : std::set<std::string>{"b", "c", "d"};
        EXPECT_EQ(expected, kept);
        // Were 0 missing, operator[] would add an empty entry, which differs from "d" and fails
        // just the same.
        EXPECT_EQ("d", folder.files[0]) << "the current file is where it was";

        folder.failing.clear();
        EXPECT_TRUE(diag::TurnOver(folder).done);
        EXPECT_EQ((Files{{1, "d"}, {2, "c"}, {3, "b"}}), folder.files);
    }
}

// The older files stay at 1 and 2: without a current file there is nothing to make room for, and
// that counts as done.
TEST(DiagTurnover, NoCurrentFileNeedsNoTurnOver) {
    Folder folder({{1, "c"}, {2, "b"}});
    EXPECT_TRUE(diag::TurnOver(folder).done);
    EXPECT_EQ(0, folder.touched);
}

TEST(DiagRuns, TheNewestWholeLinesAreKept) {
    const std::string bom = "\xEF\xBB\xBF";
    // The byte order mark is kept and not counted in the limit: "two\r\nthree\r\n" is exactly 12
    // bytes and fits 12, while 11 leaves only "three\r\n". A torn last line gets its line ending,
    // and that does count: "torn\r\n" fills 6.
    const struct {
        std::string content;
        uint64_t keep;
        std::string kept;
    } cases[] = {
        {bom + "one\r\ntwo\r\nthree\r\n", 100, bom + "one\r\ntwo\r\nthree\r\n"},
        {bom + "one\r\ntwo\r\nthree\r\n", 12, bom + "two\r\nthree\r\n"},
        {bom + "one\r\ntwo\r\nthree\r\n", 11, bom + "three\r\n"},
        {bom + "one\r\ntwo\r\nthree\r\n", 6, bom},
        {"one\r\ntwo\r\n", 5, "two\r\n"},
        {"one\r\ntorn", 100, "one\r\ntorn\r\n"},
        {"one\r\ntorn", 6, "torn\r\n"},
        {"", 10, ""},
        {bom, 10, bom},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kept, diag::NewestLines(c.content, c.keep))
            << ::testing::PrintToString(c.content) << " in " << c.keep;
    }
}

TEST(DiagRuns, TheLimitsLeaveRoomForManyRuns) {
    EXPECT_EQ(64u * 1024u, diag::kRunsLimit);
    EXPECT_LT(diag::kRunsKept, diag::kRunsLimit);
    EXPECT_STREQ("-runs.log", diag::kRunsSuffix);
}

TEST(DiagLock, OneNameForOnePathWithoutBackslashesInIt) {
    const std::string a =
        diag::LockName("C:\\USERS\\A\\APPDATA\\LOCAL\\LAUNCHER\\LOGS\\LAUNCHER.LOG");
    const std::string b =
        diag::LockName("C:\\USERS\\B\\APPDATA\\LOCAL\\LAUNCHER\\LOGS\\LAUNCHER.LOG");
    // Equal paths have to give equal names, or two processes writing the same log would not share
    // one lock.
    EXPECT_EQ(a, diag::LockName("C:\\USERS\\A\\APPDATA\\LOCAL\\LAUNCHER\\LOGS\\LAUNCHER.LOG"));
    EXPECT_NE(a, b);
    ASSERT_EQ(0u, a.find("Global\\diag-log-"));
    // Skips "Global\", the namespace prefix of Windows, whose backslash is the only one allowed.
    // What remains is "diag-log-", 9 characters, and 16 hex digits.
    const std::string rest = a.substr(7);
    EXPECT_EQ(std::string::npos, rest.find('\\')) << a;
    EXPECT_EQ(16u + 9u, rest.size()) << a;
    EXPECT_EQ(std::string::npos, rest.find_first_not_of("diag-log-0123456789abcdef")) << a;
}

}  // namespace
