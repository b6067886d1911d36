// The built menu killed at random moments of its saves and settings
// write-backs, and two menus saving in one directory while someone reads:
// DORVEK.DAT and DV0594.EXE are whole and one of the expected states every
// time, and what a killed save leaves goes at the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actions/entries.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;
using Clock = std::chrono::steady_clock;

#ifdef __SANITIZE_ADDRESS__
// Integer division cuts the runs: 100 kills become 33 and 60 become 20.
constexpr int kScale = 3;  // the sanitized menu is slower: fewer runs in the same time
#else
constexpr int kScale = 1;
#endif

// Every slot named, so that clearing a half changes the file.
std::string FullEntries() {
    // The raw bytes of this array are the whole file image, kEntrySlots * sizeof(MenuEntry) bytes,
    // so the tests can compare it byte for byte with what the menu writes.
    std::vector<MenuEntry> entries(kEntrySlots);
    for (int s = 0; s < kEntrySlots; ++s) {
        std::string name = "Slot " + std::to_string(s + 1);
        entries[s].MenuName = std::string_view(name);
        entries[s].FileName = std::string_view("C:\\BIN\\TRUE");
    }
    return std::string(reinterpret_cast<const char*>(entries.data()),
                       entries.size() * sizeof(MenuEntry));
}

// Replaces a file the way the test wants it, in one step.
void Put(const std::string& path, const std::string& bytes, mode_t mode) {
    // The new bytes go to a sibling name first, because a rename within one directory swaps the
    // file in whole. The sibling has no leading dot, so neither Leftovers nor KillAround takes it
    // for one of the menu's temporaries.
    WriteFile(path + ".put", bytes, mode);
    std::filesystem::rename(path + ".put", path);
}

class SaveKillStress : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home_ / f);
        }
        // execl in Start needs the execute bit, and the write-back test later expects exactly this
        // mode to survive.
        chmod((home_ / "DV0594.EXE").c_str(), 0755);
    }

    // Starts the menu on `script`; output goes nowhere.
    pid_t Start(const std::string& script) const {
        pid_t pid = fork();
        if (pid == 0) {
            // Only the child runs this block. It ends in execl or _exit, so it can't return into
            // the test runner or flush the runner's buffered output a second time.
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DORVEK_VIDEO", "headless", 1);
            setenv("DORVEK_SCRIPT", script.c_str(), 1);
            unsetenv("DORVEK_LOWMEM_FD");
            unsetenv("DORVEK_DOS_FAULT");
            unsetenv("DORVEK_DRIVE_C");
            // 126 marks a failed chdir and 127 a failed exec; the tests expect 0 or 3, so either
            // one shows up as a failure.
            if (chdir(home_.path().c_str()) != 0) _exit(126);
            std::string exe = home_ / "DV0594.EXE";
            execl(exe.c_str(), exe.c_str(), "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    static int Reap(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // A run to its end; its exit status.
    int Complete(const std::string& script) const {
        int status = Reap(Start(script));
        // A menu ended by a signal gives -1, which no exit status can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The names a killed replacement of `target` may leave.
    std::vector<std::string> Leftovers(const std::string& target) const {
        std::vector<std::string> found;
        // For DORVEK.DAT the lead is ".DORVEK.DAT."; the leading dot keeps the target itself from
        // matching.
        const std::string lead = "." + target + ".";
        for (const auto& e : std::filesystem::directory_iterator(home_.path())) {
            std::string n = e.path().filename().string();
            if (n.compare(0, lead.size(), lead) == 0) found.push_back(n);
        }
        return found;
    }
    // The complement of Leftovers, as a set because directory order is unspecified. Comparing it
    // with an exact list exposes a stray file under any other name.
    std::set<std::string> OtherFiles(const std::string& target) const {
        std::set<std::string> names;
        const std::string lead = "." + target + ".";
        for (const auto& e : std::filesystem::directory_iterator(home_.path())) {
            std::string n = e.path().filename().string();
            if (n.compare(0, lead.size(), lead) != 0) names.insert(n);
        }
        return names;
    }

    // Kills `pid` a moment after the `nth` new name of a replacement of
    // `target` appears (within `spread` µs), or at a random time within
    // `window` when nth is 0. Returns whether the name was seen.
    bool KillAround(pid_t pid, int watch, const std::string& target, int nth,
                    std::chrono::microseconds spread, std::chrono::microseconds window) {
        // Both ends are included: a spread of 400 µs gives a delay from 0 to 400.
        std::uniform_int_distribution<long> delay(0, (nth ? spread : window).count());
        bool seen = false;
        if (nth > 0) {
            const std::string lead = "." + target + ".";
            int count = 0;
            // The deadline keeps a menu that creates too few names, yet goes on running, from
            // hanging the test.
            auto until = Clock::now() + std::chrono::seconds(10);
            // The buffer is read as inotify_event records, so it needs their alignment.
            alignas(inotify_event) char buf[4096];
            while (count < nth && Clock::now() < until) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) {
                    siginfo_t info{};
                    // WNOWAIT leaves an ended child unreaped, so its pid can't be reused before
                    // the kill below and Reap still gets its status. With WNOHANG, si_pid stays 0
                    // while the child runs.
                    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
                    if (info.si_pid != 0) break;  // ended before it got there
                    continue;
                }
                ssize_t n = read(watch, buf, sizeof buf);
                // One read may return several records of different lengths. A failed read gives a
                // negative n and skips the loop.
                for (ssize_t at = 0; at < n;) {
                    auto* e = reinterpret_cast<inotify_event*>(buf + at);
                    if (e->len && std::string(e->name).compare(0, lead.size(), lead) == 0) {
                        ++count;
                    }
                    // The name, padding included, follows the fixed part, so the next record
                    // starts e->len bytes after it.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            // A single read can carry the count past nth, hence no test for equality.
            seen = count >= nth;
        }
        auto at = Clock::now() + std::chrono::microseconds(delay(random_));
        // Spins instead of sleeping, since a sleep may overshoot by more than the few hundred
        // microseconds wanted here.
        while (Clock::now() < at) {
        }
        // If the menu has already ended it is still an unreaped child, and the signal has no
        // effect.
        kill(pid, SIGKILL);
        return seen;
    }
    static void Drain(int watch) {
        char buf[4096];
        // Ends when read fails on the empty queue, so the watch must be non-blocking; a blocking
        // one would hang here.
        while (read(watch, buf, sizeof buf) > 0) {
        }
    }

    TempDir home_;
    // Seeded anew for each test, so the kill moments differ between runs.
    std::mt19937 random_{std::random_device{}()};
};

TEST_F(SaveKillStress, KilledSavesLeaveAWholeEntriesFile) {
    const int kAtTemporary = 100 / kScale, kAtRandom = 60 / kScale, kSaves = 8;
    // The old backup has the size of a real one but other contents, so an untouched DORVEK.BAK can
    // be told from a saved one.
    const std::string a = FullEntries(), olderBak(a.size(), 'b');
    // The script holds no quit key; a run that uses it up is expected to exit with 3.
    std::string script = "key f7\nkey 3\n";
    for (int i = 0; i < kSaves; ++i) script += "key f2\n";
    WriteFile(home_ / "script", script);

    // The reference: what the whole script saves.
    Put(home_ / "DORVEK.DAT", a, 0640);
    // The time of a full run, start-up included, sets the window for the random kills.
    auto start = Clock::now();
    ASSERT_EQ(Complete(home_ / "script"), 3);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const std::string b = ReadFile(home_ / "DORVEK.DAT");
    ASSERT_EQ(b.size(), a.size());
    // If both states were equal, the check after each kill could not tell an old file from a new
    // one.
    ASSERT_NE(b, a) << "the script changes the entries";

    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CREATE reports new names only; a rename onto the target raises a different event and is
    // not counted.
    ASSERT_GE(inotify_add_watch(watch, home_.path().c_str(), IN_CREATE), 0);
    // Draws 1 to 16, so kills fall in early and late saves. If fewer names appear than drawn,
    // KillAround returns false.
    std::uniform_int_distribution<int> nth(1, 2 * kSaves);
    int seen = 0, leftovers = 0, dats[2] = {0, 0};
    for (int run = 0; run < kAtTemporary + kAtRandom; ++run) {
        // Each run starts again from the old state, so a DORVEK.DAT equal to b proves that this
        // run saved.
        Put(home_ / "DORVEK.DAT", a, 0640);
        Put(home_ / "DORVEK.BAK", olderBak, 0644);
        // Events still queued from the previous run would count towards nth, so they go before the
        // menu starts.
        Drain(watch);
        pid_t pid = Start(home_ / "script");
        bool atTemporary = run < kAtTemporary;
        // The first kAtTemporary runs aim at a new name, the rest at any time up to 6/5 of a full
        // run: 600 ms for one of 500 ms, so some kills may come after the end.
        seen += KillAround(pid, watch, "DORVEK.DAT", atTemporary ? nth(random_) : 0,
                           std::chrono::microseconds(400), length * 6 / 5);
        // The files are read only once the menu is gone, so nothing can still change them.
        Reap(pid);

        SCOPED_TRACE(testing::Message() << "run " << run);
        const std::string dat = ReadFile(home_ / "DORVEK.DAT");
        const std::string bak = ReadFile(home_ / "DORVEK.BAK");
        ASSERT_TRUE(dat == a || dat == b) << "DORVEK.DAT of " << dat.size() << " bytes";
        // The backup may be untouched, hold the first state, or hold b, which the later saves of
        // the same run replace in turn.
        ASSERT_TRUE(bak == olderBak || bak == a || bak == b) << "DORVEK.BAK of " << bak.size();
        // The comparison is the index: 0 counts files still old, 1 files already new.
        ++dats[dat == b];
        struct stat st;
        ASSERT_EQ(stat((home_ / "DORVEK.DAT").c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode is kept";
        EXPECT_EQ(OtherFiles("DORVEK.DAT"),
                  (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT", "DORVEK.DOC", "DORVEK.OVL",
                                         "DV0594.EXE", "script"}));
        leftovers += static_cast<int>(Leftovers("DORVEK.DAT").size());
    }
    close(watch);
    EXPECT_GT(seen, kAtTemporary / 2) << "most kills came as the new file appeared";

    // The next save removes what the killed ones left.
    ASSERT_EQ(Complete(home_ / "script"), 3);
    EXPECT_TRUE(Leftovers("DORVEK.DAT").empty());
    std::printf(
        "[ figures  ] %d killed saves (%d as the new file appeared, %d at random): "
        "DORVEK.DAT old %d, new %d times; %d names left by kills, none after a save\n",
        kAtTemporary + kAtRandom, seen, kAtRandom, dats[0], dats[1], leftovers);
}

TEST_F(SaveKillStress, KilledWriteBacksLeaveAWholeExecutable) {
    const int kAtTemporary = 50 / kScale, kAtRandom = 30 / kScale;
    WriteFile(home_ / "script", "key alt+a\nkey alt+x\nkey y\n");
    const std::string exe0 = ReadFile(home_ / "DV0594.EXE");
    // The byte that the script toggles lies 7 past the start of the marker, one byte beyond its
    // six letters.
    const std::size_t arrow = exe0.find("TIRVOX") + 7;
    // A failed find returns npos, and adding 7 wraps to 6; the same sum on the right wraps alike,
    // so the comparison still catches it.
    ASSERT_NE(arrow, std::string::npos + 7);

    auto start = Clock::now();
    ASSERT_EQ(Complete(home_ / "script"), 0);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, home_.path().c_str(), IN_CREATE), 0);
    int seen = 0, leftovers = 0, changed = 0;
    for (int run = 0; run < kAtTemporary + kAtRandom; ++run) {
        // Read afresh each time, because the reference run and every completed write-back flip the
        // byte and nothing resets it.
        const std::string before = ReadFile(home_ / "DV0594.EXE");
        std::string toggled = before;
        // Swaps 0 and 1, the two values this byte is taken to hold.
        toggled[arrow] = static_cast<char>(1 - toggled[arrow]);
        Drain(watch);
        pid_t pid = Start(home_ / "script");
        // Aims at the first new name, with a delay of up to 3 ms after it.
        seen += KillAround(pid, watch, "DV0594.EXE", run < kAtTemporary ? 1 : 0,
                           std::chrono::microseconds(3000), length * 6 / 5);
        Reap(pid);

        SCOPED_TRACE(testing::Message() << "run " << run);
        const std::string after = ReadFile(home_ / "DV0594.EXE");
        ASSERT_TRUE(after == before || after == toggled) << "DV0594.EXE of " << after.size();
        changed += after == toggled;
        struct stat st;
        ASSERT_EQ(stat((home_ / "DV0594.EXE").c_str(), &st), 0);
        // A lost execute bit would also stop the next run from starting.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        leftovers += static_cast<int>(Leftovers("DV0594.EXE").size());
    }
    close(watch);
    EXPECT_GT(seen, kAtTemporary / 2);

    // A write-back that runs to its end removes the copies killed ones left.
    ASSERT_EQ(Complete(home_ / "script"), 0);
    EXPECT_TRUE(Leftovers("DV0594.EXE").empty());
    std::printf(
        "[ figures  ] %d killed write-backs (%d as the copy appeared): written %d times; "
        "%d copies left by kills (%zu bytes each), none after a write-back\n",
        kAtTemporary + kAtRandom, seen, changed, leftovers, exe0.size());
}

// Two menus saving over and over in one directory while a reader opens
// DORVEK.DAT all the time: it is never missing, never short.
TEST_F(SaveKillStress, TwoMenusSavingWhileOneReads) {
    const int kSaves = 150 / kScale;
    const std::string a = FullEntries();
    std::string scripts[2], expected[2];
    for (int m = 0; m < 2; ++m) {
        std::string script = std::string("key f7\nkey ") + (m == 0 ? "1" : "3") + "\n";
        for (int i = 0; i < kSaves; ++i) script += "key f2\n";
        scripts[m] = home_ / ("script" + std::to_string(m));
        WriteFile(scripts[m], script);
        // Both references start from the same entries, so the second does not build on the first
        // one's result.
        Put(home_ / "DORVEK.DAT", a, 0644);
        ASSERT_EQ(Complete(scripts[m]), 3);
        expected[m] = ReadFile(home_ / "DORVEK.DAT");
    }
    ASSERT_NE(expected[0], expected[1]);
    Put(home_ / "DORVEK.DAT", a, 0644);
    // The reference runs may have left a backup; removing one that is absent is no error.
    std::filesystem::remove(home_ / "DORVEK.BAK");

    std::atomic<bool> done{false};
    int reads = 0, missing = 0, wrong = 0;
    std::thread reader([&] {
        const std::string dat = home_ / "DORVEK.DAT";
        while (!done) {
            int fd = open(dat.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ++missing;
                continue;
            }
            // One byte more than a whole file, so that a file grown too long is seen as well as a
            // short one.
            std::string bytes(a.size() + 1, '\0');
            ssize_t n = read(fd, bytes.data(), bytes.size());
            close(fd);
            // A failed read becomes an empty string and counts as wrong.
            bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            ++reads;
            if (bytes != a && bytes != expected[0] && bytes != expected[1]) ++wrong;
        }
    });
    pid_t one = Start(scripts[0]), two = Start(scripts[1]);
    int s1 = Reap(one), s2 = Reap(two);
    // Set only after both menus have ended, so the reader covers all their saves. The counters are
    // plain ints, and the join makes them readable here.
    done = true;
    reader.join();
    EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 3);
    EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 3);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(wrong, 0);
    // Without a single read, the two zero counts above would prove nothing.
    EXPECT_GT(reads, 0);
    const std::string dat = ReadFile(home_ / "DORVEK.DAT");
    // Whichever menu saved last wins, and either result is valid.
    EXPECT_TRUE(dat == expected[0] || dat == expected[1]);
    EXPECT_TRUE(Leftovers("DORVEK.DAT").empty());
    std::printf(
        "[ figures  ] two menus, %d saves each; %d reads of DORVEK.DAT, %d missing, "
        "%d not whole\n",
        kSaves, reads, missing, wrong);
}

}  // namespace
