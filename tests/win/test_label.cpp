// The label on a real dialog: what it draws is read back pixel by pixel.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GdiCount.h"
#include "PixelCapture.h"
#include "controls/Label.h"
#include "test_label_ids.h"
#include "winlib/Dialog.h"

namespace {

using testpx::Capture;
using testpx::Pump;

// Neither checkerboard colour passes IsReddish, since 255,255,0 has equal red and green, so
// reddish pixels found over the pattern belong to the text. kPatternA does pass IsBluish, so a
// bluish count says something about text only where no pattern shows.
const COLORREF kPatternA = RGB(0, 128, 255);
const COLORREF kPatternB = RGB(255, 255, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kGreen = RGB(0, 160, 0);

// Where the tests put the labels, in the dialog's client pixels.
const RECT kLabelRect = {20, 20, 180, 60};
// At 60 pixels this is the tallest of the three, which leaves room above and below a single line
// for the vertical centring to be measured.
const RECT kCenteredRect = {20, 80, 180, 140};
const RECT kRightRect = {20, 160, 180, 184};

// The dialog paints a checkerboard, so that a transparent label has something to show.
COLORREF PatternAt(int x, int y) {
    // Integer division gives the cell's column and row, and the parity of their sum picks the
    // colour. Point 20,20 is in cell 2,2, sum 4, and gets kPatternB; 24,20 is in cell 3,2, sum 5,
    // and gets kPatternA.
    return ((x / 8 + y / 8) % 2) ? kPatternA : kPatternB;
}

// A dialog with three labels over a known background. Because the erase handler and the tests both
// take their colours from PatternAt, a test can compute the expected pixel under a label instead
// of keeping a reference picture.
class LabelDialog : public CDialog {
  public:
    LabelDialog() : CDialog(IDD_TEST_LABELS) {}
    CxStatic label, centered, right;

    // The cells start at the client origin in steps of 8, the same grid PatternAt uses, so the
    // colour of a cell's corner holds for the whole cell.
    BOOL OnEraseBkgnd(HDC dc) {
        RECT rc = GetClientRect();
        for (int y = 0; y < rc.bottom; y += 8) {
            for (int x = 0; x < rc.right; x += 8) {
                RECT cell{x, y, x + 8, y + 8};
                // One brush per cell, deleted right after use. A brush left over here would be
                // counted against the labels in the GDI object test.
                HBRUSH brush = ::CreateSolidBrush(PatternAt(x, y));
                ::FillRect(dc, &cell, brush);
                ::DeleteObject(brush);
            }
        }
        // Tells Windows that the background is done, so that the default erase does not follow.
        return TRUE;
    }
    DECLARE_MESSAGE_TABLE()

  protected:
    // Ties each member to its control from the template. The fixture moves the labels straight
    // after Create, so this must have happened by then.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_TEST_LABEL, label);
        DDX_Control(dx, IDC_TEST_LABEL_CENTERED, centered);
        DDX_Control(dx, IDC_TEST_LABEL_RIGHT, right);
    }
};

BEGIN_MESSAGE_TABLE(LabelDialog, CDialog)
    On::EraseBkgnd(&LabelDialog::OnEraseBkgnd),
END_MESSAGE_TABLE()

// A drop of these file names, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<std::string>& names) {
    // The block holds the header, each name with its terminating zero, and one more zero that ends
    // the list. A single name "a.bmp" needs the header plus 6 plus 1 bytes.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& name : names) bytes += name.size() + 1;
    // The zero fill supplies the final terminator, which the copying loop never writes.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // The offset from the start of the block to the first name; the list begins directly behind
    // the header.
    drop->pFiles = sizeof(DROPFILES);
    // The names are single-byte ANSI strings, matching the char copies below.
    drop->fWide = FALSE;
    char* list = reinterpret_cast<char*>(drop + 1);
    for (const std::string& name : names) {
        std::memcpy(list, name.c_str(), name.size() + 1);
        list += name.size() + 1;
    }
    ::GlobalUnlock(memory);
    // By the shell's convention the window that handles WM_DROPFILES releases the block with
    // DragFinish, so the tests do not touch the handle after sending it.
    return static_cast<HDROP>(memory);
}

// Red must lead both other channels by more than 40, which accepts the softened edges of red
// letters but no grey, whose channels are equal. The sums are computed as int, so a channel near
// 255 does not wrap round.
bool IsReddish(COLORREF c) {
    return GetRValue(c) > GetGValue(c) + 40 && GetRValue(c) > GetBValue(c) + 40;
}
bool IsBluish(COLORREF c) {
    return GetBValue(c) > GetRValue(c) + 40 && GetBValue(c) > GetGValue(c) + 40;
}

// Gives each test a new dialog with the labels at their fixed places and already painted. Tests
// change a label, call Repaint, then capture it; a capture taken before the repaint could still
// show the former state.
class LabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dlg.Create(IDD_TEST_LABELS, &testpx::HostWindow()));
        dlg.SetWindowPos(HWND_TOP, 0, 0, 400, 300, SWP_SHOWWINDOW);
        dlg.label.MoveWindow(kLabelRect);
        dlg.centered.MoveWindow(kCenteredRect);
        dlg.right.MoveWindow(kRightRect);
        Repaint();
    }
    // The window goes before the dialog object does, and the messages still waiting are handled
    // before the next test.
    void TearDown() override {
        dlg.DestroyWindow();
        Pump(20);
    }
    // Erases and paints the dialog with its children before returning, then lets pending messages
    // run. Without RDW_ALLCHILDREN the labels themselves would not be included.
    void Repaint() {
        dlg.Invalidate(TRUE);
        ::RedrawWindow(dlg, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
    }
    // Rows of the label that hold any pixel other than `background(x, y)`.
    static std::vector<int> InkRows(const Capture& shot,
                                    const std::function<COLORREF(int, int)>& background) {
        // Rows are collected from top to bottom, each at most once, so front() is the highest row
        // with ink and back() the lowest. Nothing drawn gives an empty list, which is why callers
        // check for that before using either.
        std::vector<int> rows;
        for (int y = 0; y < shot.Height(); ++y) {
            for (int x = 0; x < shot.Width(); ++x) {
                if (shot.At(x, y) != background(x, y)) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }
    // Height of one line in the label's own font. The font has to be selected first, because the
    // DC does not come with it, and the old one goes back before the DC is released.
    int LineHeight(CxStatic& label) {
        HDC dc = ::GetDC(label);
        HGDIOBJ old = ::SelectObject(dc, label.LabelFont());
        TEXTMETRICA tm{};
        ::GetTextMetricsA(dc, &tm);
        ::SelectObject(dc, old);
        ::ReleaseDC(label, dc);
        return tm.tmHeight;
    }
    // Width on one line in the label's font. This measurement does not treat an ampersand as a
    // prefix, so "&Right" is measured with all six characters.
    int TextWidth(CxStatic& label, const char* text) {
        HDC dc = ::GetDC(label);
        HGDIOBJ old = ::SelectObject(dc, label.LabelFont());
        SIZE size{};
        ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(label, dc);
        return size.cx;
    }
    // Ignores the position, since a solid label has the same background everywhere; the parameters
    // are there to fit InkRows.
    static COLORREF Face(int, int) { return ::GetSysColor(COLOR_BTNFACE); }
    // Captures count from the label's corner and the pattern from the dialog's, so the label's
    // offset is added: pixel 0,0 of kLabelRect is looked up at 20,20. The rectangle is copied into
    // the function, which may therefore outlive the argument.
    std::function<COLORREF(int, int)> PatternUnder(const RECT& r) {
        return [r](int x, int y) { return PatternAt(x + r.left, y + r.top); };
    }

    LabelDialog dlg;
    testpx::TempFolder folder{"labeltest"};
};

TEST_F(LabelTest, SubclassingMakesTheLabelOwnerDrawnWithItsTemplateText) {
    // The mask keeps just the static control's type bits, as the style also carries unrelated
    // flags.
    EXPECT_EQ(dlg.label.GetStyle() & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW));
    EXPECT_STREQ(dlg.label.LabelText(), "Template text");
    EXPECT_TRUE(dlg.label.GetExStyle() & WS_EX_ACCEPTFILES);
    EXPECT_NE(dlg.label.LabelFont(), nullptr);
    EXPECT_NE(dlg.label.LabelFont(), dlg.label.GetFont()) << "the label keeps its own copy";
    EXPECT_EQ(dlg.label.TextColor(), ::GetSysColor(COLOR_WINDOWTEXT));
}

TEST_F(LabelTest, SolidLabelDrawsItsTextInItsColourOnButtonFace) {
    dlg.label.SetLabelTextColor(kRed);
    dlg.label.SetLabelText("HHHH");
    Repaint();
    Capture shot(dlg.label);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const int lineHeight = LineHeight(dlg.label);
    const int textWidth = TextWidth(dlg.label, "HHHH");
    EXPECT_GT(shot.Count([](int, int, COLORREF c) { return IsReddish(c); }), 20);
    // Everything else is the face colour or a blend of face and red, inside the text's box.
    EXPECT_EQ(shot.Count([&](int x, int y, COLORREF c) {
        // The predicate picks out the offending pixels, so the expected count is zero.
        if (c == face) return false;
        // Mixing a grey face with pure red lowers green and blue equally and never brings red
        // below them: halfway between 200,200,200 and red is about 227,100,100.
        bool blend = GetRValue(c) >= GetGValue(c) && GetGValue(c) == GetBValue(c);
        // The text box covers columns 0 to textWidth - 1; two more columns are allowed for letters
        // that reach slightly past their measured width.
        return !blend || x > textWidth + 1 || y >= lineHeight;
    }),
              0);
}

TEST_F(LabelTest, EmptyTextPaintsOnlyTheBackground) {
    // Null has to act like the empty string. The cast gives both list elements the same type,
    // without which the loop would not compile.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        // Real text is painted first, so the later check also shows that clearing the text removes
        // what was drawn.
        dlg.label.SetLabelText("something");
        Repaint();
        dlg.label.SetLabelText(text);
        Repaint();
        Capture shot(dlg.label);
        EXPECT_EQ(shot.CountColour(::GetSysColor(COLOR_BTNFACE)), shot.Width() * shot.Height());
        EXPECT_STREQ(dlg.label.LabelText(), "");
    }
}

TEST_F(LabelTest, TextThatDoesNotFitGoesOnTheNextLine) {
    const int lineHeight = LineHeight(dlg.label);
    // Two words, one pixel too wide for the label together.
    std::string word = "WWW";
    int both = TextWidth(dlg.label, (word + " " + word).c_str());
    // One pixel short of the needed width forces the break, and a height of three lines leaves a
    // wrongly made third line visible.
    dlg.label.MoveWindow(kLabelRect.left, kLabelRect.top, both - 1, lineHeight * 3);
    dlg.label.SetLabelText((word + " " + word).c_str());
    Repaint();
    std::vector<int> rows = InkRows(Capture(dlg.label), Face);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.front(), lineHeight);
    EXPECT_GE(rows.back(), lineHeight) << "the second word went to the second line";
    EXPECT_LT(rows.back(), 2 * lineHeight);

    // The other side of the same limit: one pixel more, and both words must share the first line.
    dlg.label.MoveWindow(kLabelRect.left, kLabelRect.top, both, lineHeight * 3);
    Repaint();
    rows = InkRows(Capture(dlg.label), Face);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.back(), lineHeight) << "exactly fitting text stays on one line";
}

TEST_F(LabelTest, LabelNarrowerThanOneCharacterStillDrawsEveryCharacter) {
    const int lineHeight = LineHeight(dlg.label);
    // Two pixels are less than any M needs, so each line shows only a sliver of its character.
    // Three characters need three lines, and the fourth leaves some spare height.
    dlg.label.MoveWindow(kLabelRect.left, kLabelRect.top, 2, lineHeight * 4);
    dlg.label.SetLabelText("MMM");
    Repaint();  // must come back: the breaking has to make progress
    std::vector<int> rows = InkRows(Capture(dlg.label), Face);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back(), 2 * lineHeight) << "one character on each of three lines";
}

TEST_F(LabelTest, CrLfStartsANewLineAndIsNotDrawn) {
    const int lineHeight = LineHeight(dlg.label);
    // All four letters would fit side by side in 160 pixels, so ink on the second line can come
    // only from the line break.
    dlg.label.MoveWindow(kLabelRect.left, kLabelRect.top, 160, lineHeight * 3);
    dlg.label.SetLabelText("AB\r\nCD");
    Repaint();
    std::vector<int> rows = InkRows(Capture(dlg.label), Face);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back(), lineHeight);
    // If CR and LF each started a line, "CD" would land on the third one.
    EXPECT_LT(rows.back(), 2 * lineHeight);
}

TEST_F(LabelTest, CenterImageCentresTheLinesVertically) {
    const int lineHeight = LineHeight(dlg.centered);
    const int height = kCenteredRect.bottom - kCenteredRect.top;
    dlg.centered.SetLabelText("Hg");
    Repaint();
    std::vector<int> rows = InkRows(Capture(dlg.centered), Face);
    ASSERT_FALSE(rows.empty());
    // With a line height of 16, for example, the 60-pixel label puts the line at (60 - 16) / 2 =
    // 22, and all ink must lie in rows 22 to 37.
    const int top = (height - lineHeight) / 2;
    EXPECT_GE(rows.front(), top);
    EXPECT_LT(rows.back(), top + lineHeight);

    // More lines than fit: the block moves up past the top edge and the middle lines show.
    dlg.centered.SetLabelText("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH");
    // By the same formula eight lines of 16 pixels start at (60 - 128) / 2 = -34, which puts the
    // first two entirely above the label.
    Repaint();
    rows = InkRows(Capture(dlg.centered), Face);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0) << "a line cut by the top edge";
}

TEST_F(LabelTest, RightAlignedTextEndsAtTheRightEdge) {
    dlg.right.SetLabelText("&Right");
    Repaint();
    Capture shot(dlg.right);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // The limits start crossed over. If nothing is drawn, rightmost stays -1 and the first
    // expectation fails.
    int leftmost = shot.Width();
    int rightmost = -1;
    // Count serves here only to visit each pixel; its result is not used, so the function returns
    // false throughout.
    shot.Count([&](int x, int, COLORREF c) {
        if (c != face) {
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
        return false;
    });
    // Some ink must fall in the last five columns, 155 to 159 for a width of 160, which allows for
    // blank space at the side of the last letter.
    EXPECT_GT(rightmost, shot.Width() - 6);
    // No prefix processing: the ampersand is drawn as a character.
    EXPECT_LE(leftmost, shot.Width() - TextWidth(dlg.right, "&Right") + 2);
}

TEST_F(LabelTest, TransparentLabelShowsTheParentAndLeavesNoTraceOfOldText) {
    dlg.label.MakeLabelTransparent();
    EXPECT_TRUE(dlg.label.GetExStyle() & WS_EX_TRANSPARENT);
    dlg.label.SetLabelTextColor(kRed);
    dlg.label.SetLabelText("Hello");
    Repaint();
    const auto under = PatternUnder(kLabelRect);
    Capture shot(dlg.label);
    int changed = shot.Count([&](int x, int y, COLORREF c) { return c != under(x, y); });
    EXPECT_GT(changed, 20) << "the text is drawn";
    // An opaque label would differ from the pattern over nearly its whole area, far above a third.
    EXPECT_LT(changed, shot.Width() * shot.Height() / 3) << "around it the pattern shows";
    EXPECT_GT(shot.Count([](int, int, COLORREF c) { return IsReddish(c); }), 10);

    // The new text is drawn over the parent's fresh pixels, not over the old text.
    dlg.label.SetLabelText("");
    // Only messages are pumped here, not Repaint: setting the text must by itself bring back the
    // parent's pixels, and a forced redraw of the dialog would hide a failure to do so.
    Pump();
    Capture cleared(dlg.label);
    EXPECT_EQ(cleared.Count([&](int x, int y, COLORREF c) { return c != under(x, y); }), 0);
    dlg.label.SetLabelText("o");
    Pump();
    Capture other(dlg.label);
    // The first 20 columns are left to the new "o"; remains of the longer "Hello" would show to
    // the right of them.
    EXPECT_EQ(other.Count([&](int x, int y, COLORREF c) { return x > 20 && c != under(x, y); }), 0);
}

TEST_F(LabelTest, WindowTextAndLabelText) {
    dlg.label.SetLabelText("label only");
    // The link works one way: setting the label text leaves the window text alone, while setting
    // the window text, below, changes both.
    EXPECT_STREQ(dlg.label.GetWindowText(), "Template text") << "the window text stays";
    dlg.label.SetWindowText("from the window");
    EXPECT_STREQ(dlg.label.LabelText(), "from the window");
    EXPECT_STREQ(dlg.label.GetWindowText(), "from the window");
}

TEST_F(LabelTest, SetFontCopiesTheFontAndNullKeepsIt) {
    LOGFONTA big{};
    // A negative height asks for the character height without internal leading, so a line comes
    // out at about 40 pixels or more; the check for more than 30 leaves slack.
    big.lfHeight = -40;
    std::strcpy(big.lfFaceName, "Arial");
    HFONT font = ::CreateFontIndirectA(&big);
    dlg.label.SetFont(font);
    HFONT copy = dlg.label.LabelFont();
    EXPECT_NE(copy, font);
    LOGFONTA read{};
    ::GetObjectA(copy, sizeof read, &read);
    EXPECT_EQ(read.lfHeight, -40);
    ::DeleteObject(font);  // the label does not depend on the caller's font
    dlg.label.SetLabelText("Big");
    Repaint();
    EXPECT_GT(LineHeight(dlg.label), 30);
    EXPECT_GT(Capture(dlg.label).Count(
                  [](int, int, COLORREF c) { return c != ::GetSysColor(COLOR_BTNFACE); }),
              50);

    dlg.label.SetFont(nullptr);
    // The very same handle is expected, so a null font neither clears the copy nor makes a new
    // one.
    EXPECT_EQ(dlg.label.LabelFont(), copy);
}

TEST_F(LabelTest, DroppedBitmapBecomesTheStretchedBackground) {
    // Left column red, right column blue: the whole picture must cover the label.
    std::string bmp = folder.Write(
        "two.bmp", testpx::BitmapFile(2, 2, [](int x, int) { return x == 0 ? kRed : kBlue; }));
    // No text, so that letters cannot cover the sampled pixels.
    dlg.label.SetLabelText("");
    dlg.label.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({bmp})));
    EXPECT_TRUE(dlg.label.HasBitmapBackground());
    Repaint();
    Capture shot(dlg.label);
    const int w = shot.Width();
    const int h = shot.Height();
    // In a label of 160 by 40 the samples are at 0,0, 40,39, 159,0 and 120,39. An unstretched
    // picture would miss all but the first, and a tiled one would put red in the even column 120,
    // where blue is expected.
    EXPECT_EQ(shot.At(0, 0), kRed);
    EXPECT_EQ(shot.At(w / 4, h - 1), kRed);
    EXPECT_EQ(shot.At(w - 1, 0), kBlue);
    EXPECT_EQ(shot.At(3 * w / 4, h - 1), kBlue);
}

TEST_F(LabelTest, OnlyASingleBmpFileIsTakenFromADrop) {
    // All the files but broken.bmp hold a valid bitmap, so those refusals depend on the name or
    // the number of files, not on the content.
    const auto green = [](int, int) { return kGreen; };
    std::string plain = folder.Write("plain.bmp", testpx::BitmapFile(4, 4, green));
    std::string upper = folder.Write("UPPER.BMP", testpx::BitmapFile(4, 4, green));
    std::string second = folder.Write("second.bmp", testpx::BitmapFile(4, 4, green));
    std::string txt = folder.Write("picture.bmp.txt", testpx::BitmapFile(4, 4, green));
    std::string noDot = folder.Write("nodot", testpx::BitmapFile(4, 4, green));
    // Carries the bitmap signature but ends long before a complete header, so the name passes and
    // the loading has to fail.
    std::string broken = folder.Write("broken.bmp", {'B', 'M', 1, 2, 3});
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool taken;
    } cases[] = {
        {"two bitmaps at once", {plain, second}, false},
        {"last extension not bmp", {txt}, false},
        {"no dot", {noDot}, false},
        {"unreadable bitmap", {broken}, false},
        {"missing file", {folder.Path("absent.bmp")}, false},
        {"capital extension", {upper}, true},
        {"plain bitmap", {plain}, true},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because a background taken in one case would otherwise still
        // be there in the next.
        LabelDialog fresh;
        ASSERT_TRUE(fresh.Create(IDD_TEST_LABELS, &testpx::HostWindow()));
        fresh.label.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.files)));
        EXPECT_EQ(fresh.label.HasBitmapBackground() != FALSE, c.taken) << c.name;
        fresh.DestroyWindow();
    }
}

TEST_F(LabelTest, BitmapBackgroundEndsTransparentMode) {
    dlg.label.MakeLabelTransparent();
    std::string bmp =
        folder.Write("green.bmp", testpx::BitmapFile(4, 4, [](int, int) { return kGreen; }));
    dlg.label.LoadBackgroundBitmap(bmp.c_str());
    dlg.label.SetLabelTextColor(kBlue);
    dlg.label.SetLabelText("Text");
    Repaint();
    EXPECT_FALSE(dlg.label.IsTransparent());
    Capture shot(dlg.label);
    // The far corner lies away from the text, which starts at the top left, so it shows the plain
    // background.
    EXPECT_EQ(shot.At(shot.Width() - 1, shot.Height() - 1), kGreen);
    // Pattern pixels would count as bluish too, so this is conclusive only together with the next
    // check, which finds none of them.
    EXPECT_GT(shot.Count([](int, int, COLORREF c) { return IsBluish(c); }), 5);
    EXPECT_EQ(shot.Count([](int x, int y, COLORREF c) {
        return c == PatternAt(x + kLabelRect.left, y + kLabelRect.top) && c != kGreen;
    }),
              0)
        << "no pattern pixels show through";
}

// Whatever a label makes (its brush and font, a dropped bitmap, the memory DC and bitmap of
// every drawing), it frees: create, use in every mode, draw and destroy, again and again.
TEST(LabelObjects, CreateDrawDestroyCyclesLeaveNoGdiObjectBehind) {
    // Makes sure the measurement notices even one object; otherwise a growth of zero would prove
    // nothing.
    ASSERT_TRUE(testgdi::MeasureSeesOneObject());
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    const std::string bitmap =
        std::string(temp) + "label-cycle-" + std::to_string(::GetCurrentProcessId()) + ".bmp";
    {
        const std::vector<unsigned char> bytes =
            testpx::BitmapFile(16, 16, [](int x, int) { return x < 8 ? kRed : kBlue; });
        FILE* out = std::fopen(bitmap.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // One object left by each dialog would add up to 20, well clear of the 2 tolerated below.
    const int kCycles = 20;
    const int growth = testgdi::GrowthOver(kCycles, [&] {
        LabelDialog dialog;
        // A failed assertion leaves only this function, so it ends the current cycle and not the
        // test.
        ASSERT_TRUE(dialog.Create(IDD_TEST_LABELS, &testpx::HostWindow()));
        dialog.SetWindowPos(HWND_TOP, 0, 0, 400, 300, SWP_SHOWWINDOW);
        dialog.label.MoveWindow(kLabelRect);
        dialog.label.SetLabelText("Two words\r\nand a line that is far too long for the label");
        dialog.label.SetLabelTextColor(kGreen);
        // A stock font is never deleted by its user, so any growth from this step would come from
        // the label's own copy.
        dialog.label.SendMessage(WM_SETFONT,
                                 reinterpret_cast<WPARAM>(::GetStockObject(ANSI_FIXED_FONT)), TRUE);
        dialog.centered.MakeLabelTransparent();
        dialog.centered.SetLabelText("over the pattern");
        dialog.right.LoadBackgroundBitmap(bitmap.c_str());
        dialog.right.LoadBackgroundBitmap(bitmap.c_str());  // replaces the first
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        dialog.DestroyWindow();
    });
    ::DeleteFileA(bitmap.c_str());
    EXPECT_LE(growth, 2) << "GDI objects left by " << kCycles << " label dialogs";
}

// Needs the Chinese double-byte ANSI code page, which Wine takes from the locale variables:
// the test command runs the double-byte tests apart, with LC_ALL=zh_CN.UTF-8.
TEST_F(LabelTest, DoubleByteTextIsNeverSplitUnderAChineseCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    const char kFirst[] = "\xD6\xD0";   // GBK for the first of two Chinese characters
    const char kSecond[] = "\xCE\xC4";  // and the second
    const int charWidth = TextWidth(dlg.label, kFirst);
    const int lineHeight = LineHeight(dlg.label);
    // A zero width would make the label's width zero as well, and the comparison below would then
    // pass with no pixels compared.
    ASSERT_GT(charWidth, 0);
    // Room for one and a half characters: the break must fall between the two characters.
    const int width = charWidth + charWidth / 2;
    // With a character 16 pixels wide the label gets 24, while both need 32. A break chosen by
    // bytes could leave the first byte of the second character on line one.
    const int height = lineHeight * 3;
    dlg.label.MoveWindow(kLabelRect.left, kLabelRect.top, width, height);
    dlg.label.SetLabelText((std::string(kFirst) + kSecond).c_str());
    Repaint();
    Capture shot(dlg.label);

    // What the two whole characters look like, one per line, drawn the label's way.
    HDC screen = ::GetDC(dlg.label);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the label's DC, because a new memory DC holds a monochrome bitmap, and one
    // compatible with that would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    // A new bitmap has undefined contents, so it is filled with the face colour that the label has
    // around its text.
    RECT all{0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    // The label's own font and text colour are used, so only the placing or splitting of the
    // characters can make a difference.
    HGDIOBJ oldFont = ::SelectObject(memory, dlg.label.LabelFont());
    ::SetBkMode(memory, TRANSPARENT);
    ::SetTextColor(memory, dlg.label.TextColor());
    RECT first{0, 0, width, height};
    // Starts one line height down, where the label has to put the second character.
    RECT second{0, lineHeight, width, height};
    ::DrawTextA(memory, kFirst, 2, &first, 0);
    ::DrawTextA(memory, kSecond, 2, &second, 0);
    // Each comparison adds 0 or 1, so this ends as the number of differing pixels.
    int differences = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differences += shot.At(x, y) != ::GetPixel(memory, x, y);
    ::SelectObject(memory, oldFont);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(dlg.label, screen);
    EXPECT_EQ(differences, 0);
    // Two blank pictures would also match, so ink has to be present.
    EXPECT_GT(InkRows(shot, Face).size(), 0u);
    EXPECT_GE(InkRows(shot, Face).back(), lineHeight) << "the second character is on line two";
}

}  // namespace
