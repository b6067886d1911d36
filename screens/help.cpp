/*
 * Shows two full-screen help pages and alternates between them until the user leaves. HelpScreens
 * draws the fixed frame and its click zones once, then loops over drawing a page and waiting for
 * an event. Drawing a page also flips the page selector, so going round the loop again is enough
 * to show the other one. The display is hidden during drawing and shown when a page is complete;
 * on leaving, it stays hidden for the caller.
 */
#include "screens/help.h"

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/panels.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"

namespace {

// Both page tables must fill all these entries: a missing one would have a null text, which
// DrawHelpPage dereferences when it looks for empty lines.
constexpr int kHelpLines = 17;
constexpr uint8_t kHeading = 14;  // yellow marks of a heading line
constexpr uint8_t kBody = 4;      // red marks of the other lines

// The mark is the colour of the characters preceded by "@"; the rest of the line is drawn in
// colour 8.
struct HelpLine {
    uint8_t mark;
    const char* text;
};

// "@" marks the next character; 0xB3 is the code page 437 vertical bar.
const HelpLine MainPage[kHelpLines] = {
    {kHeading, "@R@e@a@l @H@e@l@p"},
    {kBody, "The two provided helpscreens contain a very meagre summary of the"},
    {kBody, "fundamentals of Dorvek. Read the documentation [@F@8] for real help."},
    {kBody, ""},
    {kHeading, "@M@o@u@s@e @S@u@p@p@o@r@t"},
    {kBody, "Within Dorvek, the right mousebutton is identical to a @S@H@I@F@T key."},
    {kBody, "Press it, or a shift key, to be able to select from the lower half"},
    {kBody, "of a menu. Use the left mousebutton to push a button on the screen."},
    {kBody, ""},
    {kHeading, "@R@u@n @a@n @a@p@p@l@i@c@a@t@i@o@n program by clicking the mouse on its button,"},
    {kBody, "or by pressing the corresponding key [@S@H@I@F@T][@a@.@.@u]."},
    {kBody, "[@T@A@B] or [@S@P@A@C@E] toggle between the two available menus."},
    {kBody, ""},
    {kHeading,
     "@T@o @e@d@i@t @o@r @a@d@d @a@n @e@n@t@r@y, first press Alt-E, then the proper key."},
    {kBody, "Refer to the documentation for information about editing commands."},
    {kBody, "Go to the task screen by pressing @A@l@t-@T or perform a task by just"},
    {kBody, "pressing its function key. Quit Dorvek with @A@l@t-@X."},
};

const HelpLine TasksPage[kHelpLines] = {
    {kHeading, "@M@o@s@t @T@a@s@k@s have self explanatory names. It is useful to know that"},
    {kBody, "loading and saving only refer to entries, not to Dorvek settings."},
    {kBody, "Before saving your data, Dorvek will first back up the old datafile."},
    {kBody, ""},
    {kHeading, "F4 @O@S @S@h@e@l@l With this command you can temporarily leave Dorvek to"},
    {kBody, "perform a DOS command or run another program. Type @E@X@I@T to return."},
    {kBody, ""},
    {kHeading, "F6 @B@l@a@n@k @S@c@r@e@e@n Disables your display to prevent it from burning in."},
    {kBody, ""},
    {kHeading, "F7 @R@e@s@e@t @P@a@r@t @O@f @M@e@n@u Removes all entries from the upper or lower"},
    {kBody, "half of one of the menus. This does not affect any files, so you"},
    {kBody, "can undo any mistake by reloading the Dorvek data with [@F@3]."},
    {kBody, ""},
    {kHeading, "F8 @R@e@a@d @D@o@c@u@m@e@n@t@a@t@i@o@n Switches to a (faster) textmode to provide"},
    {kBody, "you with more detailed information on tasks and registering."},
    {kBody, ""},
    {kBody,
     "@A@l@t-@I Intro \xB3 @A@l@t-@A Arrow Mouse \xB3 @A@l@t-@P Verify running and quitting."},
};

// Each rectangle serves both the drawn button and its click zone, so the two cannot drift apart.
constexpr Rect kReturnButton{510, 56, 609, 112};
constexpr Rect kTabButton{408, 56, 480, 112};

}  // namespace

void DrawHelpFrame() {
    HideDisplay();
    ZoneList.ClearZones(0);
    const Rect screen{0, 0, 639, 479};
    FillRect(screen, SolidPattern, 7, 0);
    FillRect(screen, DiagonalPattern, 6, 6);
    DrawSunkenPanel(Rect{30, 30, 332, 112}, 0, 8, 7, 15, true);
    if (LowerHalfShown) ToggleMenuHalf(false);
    // A picture that is not loaded is left out, and the rest of the frame is still drawn.
    if (ResourceBlocks[16]) DrawImage(37, 35, 15, ResourceBlocks[16]);

    // A click on RETURN yields Esc, the first of its two zones.
    ZoneList.AddZone(kReturnButton, 0, 27, 0);
    // Enter needs its own zone on the same rectangle. Its code 13, like Esc's 27, is above 9 and
    // so ends the loop in HelpScreens.
    ZoneList.AddZone(kReturnButton, 0, 13, 0);
    DrawButton(kReturnButton, 0, 8, 7, 15, true, true, false);
    ScreenFont.DrawText(68, 5, 7, 14, 15, "RETURN");

    ZoneList.AddZone(kTabButton, 0, 9, 0);
    DrawButton(kTabButton, 0, 8, 7, 15, true, true, false);
    ScreenFont.DrawText(55, 5, 7, 9, 15, "TAB");
}

// On entry nonzero selects the main page and 0 the tasks page; on return the value is flipped. For
// example, 0 draws the tasks with a label offering "Main" and leaves 1.
void DrawHelpPage(uint8_t& page) {
    HideDisplay();
    // Also wipes the old label: "Main" is one character shorter than "Tasks", so the final "s"
    // would otherwise remain.
    FillRect(Rect{200, 45, 320, 105}, SolidPattern, 7, 7);
    DrawFlatFrame(Rect{30, 142, 610, 449}, 0, 8, 7, 15, true);
    int picture = page ? 22 : 21;
    if (ResourceBlocks[picture]) DrawImage(185, 47, 7, ResourceBlocks[picture]);
    ScreenFont.DrawText(36, 5, 7, 4, 14, page ? "Main" : "Tasks");

    const HelpLine* lines = page ? MainPage : TasksPage;
    // Only the page's lines use the ROM font. The glyphs of resource 0 must come back afterwards,
    // because the label above is drawn with them on the next call.
    ScreenFont.InitRom();
    for (int i = 1; i <= kHelpLines; ++i) {
        const HelpLine& line = lines[i - 1];
        if (line.text[0] == '\0') continue;
        // Entries 1 to 17 land on text rows 11 to 27; a skipped empty entry still takes up its
        // row.
        ScreenFont.DrawText(7, static_cast<uint8_t>(i + 10), 7, 8, line.mark, line.text);
    }
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);

    page = !page;
    ShowDisplay();
}

// The result is true whichever key ended the help.
bool HelpScreens(uint8_t firstPage) {
    DrawHelpFrame();
    uint8_t page = firstPage;
    uint8_t code = 0;
    do {
        DrawHelpPage(page);
        // Tab's code 9 repeats the loop and brings up the other page.
        WaitEvent(0, false, code);
    } while (code <= 9);
    // Removes the RETURN and TAB zones so they cannot react on the screen that follows.
    ZoneList.ClearZones(0);
    HideDisplay();
    return true;
}
