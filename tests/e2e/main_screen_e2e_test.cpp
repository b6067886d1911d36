// The built programs run headless with a script: pictures of video memory
// and of the display are read back and looked at pixel by pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "tests/e2e/shot_text.h"

namespace {

namespace fs = std::filesystem;

// A shot read back, with the comparisons these tests make on it.
struct Picture : shot_text::Picture {
    bool SameArea(const Picture& other, int x1, int y1, int x2, int y2, int dy = 0) const {
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                if (At(x, y) != other.At(x, y + dy)) return false;
            }
        }
        return true;
    }
    int Count(int x1, int y1, int x2, int y2, uint32_t colour) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) n += At(x, y) == colour;
        }
        return n;
    }
};

Picture ReadPng(const fs::path& path) {
    return Picture{shot_text::Load(path.string())};
}

// Colours as the palette shows them; the menu colour is read off the
// picture itself (the checker next to the top-left corner).
constexpr uint32_t kBlack = 0x000000;

struct ProgramRun {
    int status = -1;
    std::string err;
};

class MainScreenE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dvXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL"}) {
            fs::copy_file(fs::path(DORVEK_DIST_DIR) / f, dir_ / f);
        }
        fs::permissions(dir_ / "DV0594.EXE", fs::perms::owner_all, fs::perm_options::add);
        entries_.assign(kEntrySlots, MenuEntry{});
        Name(1, "Editor");
        Name(22, "Lower one");
        Name(43, "Second menu");
        WriteEntries();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Name(int slot, const char* name) { entries_[slot - 1].MenuName = name; }
    void WriteEntries() {
        std::ofstream f(dir_ / "DORVEK.DAT", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(entries_.data()),
                static_cast<std::streamsize>(entries_.size() * sizeof(MenuEntry)));
    }
    // Runs the menu (or, with loader, the loader) with the script and the
    // extra environment; standard error is kept.
    ProgramRun Start(const std::string& script, const std::string& args,
                     const std::string& env = "", const char* program = "./DV0594.EXE") {
        std::ofstream(dir_ / "script.txt") << script;
        std::string cmd = "cd '" + dir_.string() + "' && env DORVEK_VIDEO=headless " + env +
                          " DORVEK_SCRIPT=script.txt timeout 60 " + program + " " + args +
                          " >out.txt 2>err.txt </dev/null";
        int raw = std::system(cmd.c_str());
        ProgramRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream e(dir_ / "err.txt");
        std::stringstream ss;
        ss << e.rdbuf();
        run.err = ss.str();
        return run;
    }
    Picture Png(const char* name) { return ReadPng(dir_ / name); }

    fs::path dir_;
    std::vector<MenuEntry> entries_;
};

TEST_F(MainScreenE2eTest, LoaderErrorIsShownOverTheFinishedMainScreen) {
    struct Case {
        const char* number;
        bool box;
    } cases[] = {{"2", true}, {"4098", true}, {"0", false}};
    std::vector<Picture> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ProgramRun run = Start("vram v.png\nshot s.png\n", c.number);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("script ended"), std::string::npos) << run.err;
        Picture v = Png("v.png");
        ASSERT_EQ(v.width, 640);
        ASSERT_EQ(v.height, 760);
        const uint32_t menuColour = v.At(6, 5);
        EXPECT_NE(menuColour, kBlack);
        EXPECT_EQ(v.At(5, 5), kBlack);
        // The lower half is drawn too, with its names: button face grey, name ink.
        const uint32_t face = v.At(20, 500), ink = v.At(208, 500);  // face, then shadow
        EXPECT_GT(v.Count(40, 494, 199, 512, ink), 20);             // "Lower one"
        EXPECT_GT(v.Count(40, 19, 199, 37, ink), 20);               // "Editor"
        EXPECT_EQ(v.Count(40, 95, 199, 113, ink), 0);               // slot 3 is empty
        EXPECT_EQ(v.At(100, 100), face);
        if (c.box) {
            EXPECT_EQ(v.At(140, 163), kBlack);
            EXPECT_EQ(v.At(500, 319), kBlack);
            EXPECT_EQ(v.At(145, 303), menuColour);
            // The message in red on the panel's face.
            const uint32_t red = 0xAA0000;
            EXPECT_GT(v.Count(256, 190, 367, 208, red), 50);
            EXPECT_EQ(v.Count(164, 190, 250, 208, red), 0);
        } else {
            EXPECT_EQ(v.At(140, 163), menuColour);  // (140 + 163) is odd: the checker's colour
        }
        shown.push_back(Png("s.png"));
    }
    // 4098 is 2 with bits 12 and 13 set: the same picture.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rgb, shown[1].rgb);
    EXPECT_NE(shown[0].rgb, shown[2].rgb);
}

TEST_F(MainScreenE2eTest, TabAndSpaceSwitchMenusFromTheKeyboardWithoutAMouse) {
    ProgramRun run = Start(
        "vram one.png\nkey tab\nvram two.png\nkey space\nvram back.png\nkey alt+x\n"
        "key y\n",
        "0", "DORVEK_MOUSE=none");
    EXPECT_EQ(run.status, 0) << run.err;
    Picture one = Png("one.png"), two = Png("two.png"), back = Png("back.png");
    ASSERT_EQ(two.width, 640);
    EXPECT_NE(one.At(6, 5), two.At(6, 5));  // colour 6 is the menu's
    EXPECT_EQ(one.At(6, 5), back.At(6, 5));
    EXPECT_EQ(two.At(6, 5), 0x00AAAA);
    EXPECT_EQ(one.rgb, back.rgb);
    // Menu Two's first name, and the other name picture on the switch button.
    const uint32_t ink = one.At(208, 30);  // the shadow's grey is the names' ink
    EXPECT_FALSE(one.SameArea(two, 40, 19, 199, 37));
    EXPECT_GT(two.Count(40, 19, 199, 37, ink), 20);
    EXPECT_EQ(two.Count(40, 494, 199, 512, ink), 0);  // slot 64 is empty
    EXPECT_FALSE(one.SameArea(two, 30, 430, 200, 455));
    // Everything else stays: the letter buttons and the command buttons.
    EXPECT_TRUE(one.SameArea(two, 13, 12, 35, 45));
    EXPECT_TRUE(one.SameArea(two, 267, 304, 417, 374));
    EXPECT_TRUE(one.SameArea(two, 429, 388, 579, 458));
}

TEST_F(MainScreenE2eTest, ShiftAndTheRightButtonShowTheLowerHalf) {
    // Each look waits a moment after the hand moved: the script may take its
    // next command at polls before the event wait has come round to the half.
    ProgramRun run = Start(
        "vram up.png\nshot s_up.png\n"
        "down lshift\nwait 100\nvram low.png\nshot s_low.png\n"
        "down right\nwait 100\nup lshift\nwait 100\nshot s_held.png\n"
        "up right\nwait 100\nshot s_back.png\n",
        "0");
    EXPECT_EQ(run.status, 3) << run.err;
    Picture up = Png("up.png"), low = Png("low.png");
    Picture sUp = Png("s_up.png"), sLow = Png("s_low.png"), sHeld = Png("s_held.png"),
            sBack = Png("s_back.png");
    ASSERT_EQ(sLow.height, 480);
    // The display starts at line 280: its top line is line 280 of video memory.
    EXPECT_TRUE(sLow.SameArea(low, 0, 0, 639, 479, 280));
    EXPECT_TRUE(sUp.SameArea(up, 0, 0, 639, 479));
    EXPECT_EQ(sHeld.rgb, sLow.rgb);  // the right button alone still holds it
    EXPECT_EQ(sBack.rgb, sUp.rgb);
    // The pointer (mouse at 173, 356 at start) keeps its place on the display:
    // in video memory it moves down by 280 lines.
    EXPECT_FALSE(up.SameArea(low, 150, 335, 200, 380));
    EXPECT_FALSE(up.SameArea(low, 150, 615, 200, 660));
}

TEST_F(MainScreenE2eTest, LoaderRunsTheChosenEntryAndComesBack) {
    const fs::path batch = dir_ / "run.bat";
    const fs::path made = dir_ / "made.txt";
    std::ofstream(batch) << "echo ran > '" << made.string() << "'\n";
    // The entry names the batch file by its DOS path on drive C:, which is /.
    std::string dosPath = "C:" + batch.string();
    for (char& ch : dosPath) {
        if (ch == '/') ch = '\\';
    }
    entries_[0].FileName = std::string_view(dosPath);
    WriteEntries();
    fs::copy_file(fs::path(DORVEK_DIST_DIR) / "dorvek", dir_ / "dorvek");
    fs::permissions(dir_ / "dorvek", fs::perms::owner_all, fs::perm_options::add);

    // The first start may show the intro, which takes a key; the main screen swallows Enter.
    ProgramRun run =
        Start("key enter\nkey a\nkey y\nvram again.png\nkey alt+x\nkey y\n", "", "", "./dorvek");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(made)) << run.err;
    Picture again = Png("again.png");
    ASSERT_EQ(again.width, 640);
    // The menu came back with no error box.
    EXPECT_EQ(again.At(140, 163), again.At(6, 5));
}

}  // namespace
