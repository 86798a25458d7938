// The translucent window with the built-in picture: a layered, frameless
// window of the picture's size, centred on the work area by its captioned
// outer size, its child dialog exactly on top after every move and size,
// drag only from visible pixels, widgets drawn over the picture, and the
// picture's own reader against GDI+.
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/DialogTemplateBuilder.h"
#include "frame/PngResource.h"
#include "frame/TranslucentDialog.h"
#include "frame/TranslucentWidget.h"
#include "resource.h"

namespace {

// Records whether its owner was already visible when it was shown: Wine
// stacks the X window mapped last on top, so a child shown before its
// background would lie under it on screen.
class RecordingChild : public CDialog {
public:
    // The template's size is unlike the picture's, so a child that matches the window's rectangle
    // must have been resized by the dialog under test.
    explicit RecordingChild(CWnd* parent)
        : CDialog(DialogTemplateBuilder(L"", 100, 80, WS_POPUP).Build(), parent)
    {
    }
    int shows = 0;
    bool ownerVisibleAtShow = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A non-zero wParam means the window is being shown, not hidden. The owner is looked at
        // before the base class handles the message, so the flag holds the state at that moment.
        if (message == WM_SHOWWINDOW && wParam) {
            ++shows;
            ownerVisibleAtShow = ::IsWindowVisible(::GetWindow(m_hWnd, GW_OWNER)) != FALSE;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// Opens the dialog under test to inspection: it supplies a recording child, or none, counts the
// initialisation hook, and catches the command that would start a drag.
class TestTranslucentDialog : public CTranslucentDialog {
public:
    // The window goes while this class's part of the object still exists, so the messages sent
    // during its destruction still reach the override and members below.
    ~TestTranslucentDialog() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    // Read when the child is asked for, so a test that wants none clears it before Create.
    bool withChild = true;
    int initTranslucentCalls = 0;
    int renderCallsAtInit = -1;
    // WM_SYSCOMMAND wParams that would have started a window move; they are
    // not passed on, so no move loop waits for the mouse.
    std::vector<WPARAM> moveCommands;

    using CTranslucentDialog::m_bDragByClick;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are
        // masked off before comparing: 0xF012 & 0xFFF0 is 0xF010, SC_MOVE. The whole value is
        // recorded.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE) {
            moveCommands.push_back(wParam);
            return 0;
        }
        return CTranslucentDialog::WindowProc(message, wParam, lParam);
    }

protected:
    std::unique_ptr<CDialog> CreateChildDialog() override
    {
        if (!withChild)
            return nullptr;
        return std::make_unique<RecordingChild>(this);
    }
    void OnInitTranslucent() override { ++initTranslucentCalls; }
};

// An opaque 12 by 12 square in the top left corner, where the picture is transparent, so drawing
// it turns a hole into a visible pixel.
class SquareWidget : public CTranslucentWidget {
public:
    bool drawn = true;
    bool IsDrawn() const override { return drawn; }
    void Draw(Gdiplus::Graphics& graphics) override
    {
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, 200, 40, 40));
        graphics.FillRectangle(&brush, 0, 0, 12, 12);
    }
};

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

bool Same(const RECT& a, const RECT& b)
{
    return ::EqualRect(&a, &b) != FALSE;
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// GDI+ runs for the length of each test. Dialogs and bitmaps are locals of the test bodies, so
// they are gone before TearDown shuts it down; one kept in the fixture would outlive it.
class TranslucentDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

TEST_F(TranslucentDialogTest, LayeredPictureSizedAndCentredWithTheChildOnTop)
{
    TestTranslucentDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.initTranslucentCalls, 1);

    const RECT window = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(window.right - window.left, 800);
    EXPECT_EQ(window.bottom - window.top, 588);
    EXPECT_NE(dlg.GetExStyle() & WS_EX_LAYERED, 0u);
    // WS_CAPTION is made of two style bits, border and dialog frame, so zero here means that
    // neither is left.
    EXPECT_EQ(dlg.GetStyle() & WS_CAPTION, 0u);
    EXPECT_NE(dlg.GetStyle() & WS_POPUP, 0u);

    // Centred by the outer size of the captioned template, so a little left
    // of and above the exact centre.
    RECT outer = {0, 0, 800, 588};
    ::AdjustWindowRectEx(&outer, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
    RECT work = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The position is worked out from the size with frame and caption, though the window has
    // neither. Were the outer width 806, the window would sit 3 pixels left of the true centre,
    // which the two comparisons after the exact ones confirm.
    const LayoutPoint expected = CenteredOnWorkArea({work.left, work.top, work.right, work.bottom},
                                                    outer.right - outer.left, outer.bottom - outer.top);
    EXPECT_EQ(window.left, expected.x);
    EXPECT_EQ(window.top, expected.y);
    EXPECT_LT(window.left, work.left + (work.right - work.left - 800) / 2);
    EXPECT_LT(window.top, work.top + (work.bottom - work.top - 588) / 2);

    CDialog* child = dlg.GetChildDialog();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->m_hWnd, nullptr);
    EXPECT_TRUE(Same(window, WindowRect(child->m_hWnd))) << Text(WindowRect(child->m_hWnd));
    // The child is an owned popup, not a WS_CHILD window: the system keeps it above its owner but
    // does not move it along, so the dialog has to do that.
    EXPECT_EQ(::GetWindow(child->m_hWnd, GW_OWNER), dlg.m_hWnd);
    EXPECT_TRUE(child->IsWindowVisible());
    // The cast holds because withChild was left on, so CreateChildDialog made a RecordingChild.
    const auto* recording = static_cast<RecordingChild*>(child);
    EXPECT_EQ(recording->shows, 1);
    EXPECT_TRUE(recording->ownerVisibleAtShow);

    // What was handed to the system keeps the picture's alpha: the corners
    // are holes, the panel is solid.
    EXPECT_FALSE(dlg.IsVisibleAt({0, 0}));
    // The last pixel of an 800 by 588 picture, since coordinates count from 0.
    EXPECT_FALSE(dlg.IsVisibleAt({799, 587}));
    EXPECT_FALSE(dlg.IsVisibleAt({799, 0}));
    EXPECT_TRUE(dlg.IsVisibleAt({400, 300}));
    EXPECT_TRUE(dlg.IsVisibleAt({140, 124}));
    // The first column past the right edge: a point outside the picture must count as not visible,
    // though its row is solid inside.
    EXPECT_FALSE(dlg.IsVisibleAt({800, 300}));
}

TEST_F(TranslucentDialogTest, ChildStaysExactlyOnTopAfterMovesAndSizes)
{
    TestTranslucentDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const HWND child = dlg.GetChildDialog()->m_hWnd;

    // The steps include a move by a single pixel and one to negative coordinates, partly off the
    // screen, where rounding or clamping in the child's position would show.
    const POINT steps[] = {{10, 20}, {11, 20}, {300, 5}, {-40, -30}, {123, 456}};
    for (const POINT& p : steps) {
        ::SetWindowPos(dlg.m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT window = WindowRect(dlg.m_hWnd);
        EXPECT_EQ(window.left, p.x);
        EXPECT_TRUE(Same(window, WindowRect(child))) << Text(window) << " vs " << Text(WindowRect(child));
    }

    // Moves and sizes in one call, to a size that is not the picture's. The next call restores the
    // size only: SWP_NOMOVE makes the system ignore its zero position.
    dlg.MoveWindow(50, 60, 640, 480);
    RECT window = WindowRect(dlg.m_hWnd);
    EXPECT_TRUE(Same(window, WindowRect(child))) << Text(WindowRect(child));
    ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, 800, 588, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(window.right - window.left, 800);
    EXPECT_TRUE(Same(window, WindowRect(child))) << Text(WindowRect(child));
}

TEST_F(TranslucentDialogTest, PressDragsOnlyFromVisiblePixels)
{
    TestTranslucentDialog dlg;
    ASSERT_TRUE(dlg.Create());

    dlg.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2)); // transparent corner
    EXPECT_TRUE(dlg.moveCommands.empty());
    // The same press on a solid pixel. The message is sent, not posted, so the recorded command is
    // there as soon as the call returns.
    dlg.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    ASSERT_EQ(dlg.moveCommands.size(), 1u);
    // SC_MOVE (0xF010) with HTCAPTION (2) in the low bits, which starts the move as if the caption
    // had been pressed.
    EXPECT_EQ(dlg.moveCommands[0], static_cast<WPARAM>(0xF012));

    // With dragging switched off, the press that worked a moment ago adds nothing, so the count
    // stays at 1.
    dlg.m_bDragByClick = false;
    dlg.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
    EXPECT_EQ(dlg.moveCommands.size(), 1u);
}

// The picture as GDI+ decodes it from the program's resource.
std::unique_ptr<Gdiplus::Bitmap> GdiplusPicture(UINT id)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    const DWORD size = resource ? ::SizeofResource(module, resource) : 0;
    const void* bytes = resource ? ::LockResource(::LoadResource(module, resource)) : nullptr;
    if (!bytes)
        return nullptr;
    // The stream holds its own copy of the bytes. The bitmap keeps a reference to the stream for
    // as long as it needs it, so the Release below gives up only this function's.
    IStream* stream = ::SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    // FromStream can hand back an object even when decoding failed, so its status decides whether
    // the caller gets a bitmap or null.
    return bitmap && bitmap->GetLastStatus() == Gdiplus::Ok ? std::move(bitmap) : nullptr;
}

TEST_F(TranslucentDialogTest, ThePicturesOwnReaderGivesGdiplusPremultipliedPixelsExactly)
{
    const CPngResource picture = CPngResource::Load(::GetModuleHandleW(nullptr), IDR_LOGIN_BACKGROUND);
    const PngPixels* pixels = picture.Pixels();
    ASSERT_NE(pixels, nullptr) << "the login picture no longer takes the quick way";
    const std::unique_ptr<Gdiplus::Bitmap> reference = GdiplusPicture(IDR_LOGIN_BACKGROUND);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(static_cast<UINT>(pixels->width), reference->GetWidth());
    ASSERT_EQ(static_cast<UINT>(pixels->height), reference->GetHeight());

    const Gdiplus::Rect whole(0, 0, pixels->width, pixels->height);
    Gdiplus::BitmapData data = {};
    // Asking for PARGB has GDI+ multiply colours by alpha, and its bytes lie in memory as blue,
    // green, red, alpha. That is the layout of the bgra buffer, so the two can be compared byte by
    // byte.
    ASSERT_EQ(reference->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data),
              Gdiplus::Ok);
    int differing = 0;
    const size_t rowBytes = static_cast<size_t>(pixels->width) * 4;
    for (int y = 0; y < pixels->height; ++y) {
        // GDI+ rows are a stride apart, which may include padding and may be negative for a
        // bottom-up bitmap, hence the signed offset. The reader's own rows follow each other
        // without a gap.
        const BYTE* theirs = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        const BYTE* ours = pixels->bgra.data() + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            // The count goes up only for bytes that differ, and the first five are reported: a
            // wholly wrong picture would otherwise print a line for every byte. Byte index 10
            // reads as byte 2, red, of pixel 2.
            if (ours[i] != theirs[i] && differing++ < 5)
                ADD_FAILURE() << "byte " << i % 4 << " of pixel " << i / 4 << "," << y << ": " << int(ours[i])
                              << " against GDI+'s " << int(theirs[i]);
        }
    }
    reference->UnlockBits(&data);
    EXPECT_EQ(differing, 0);
}

TEST_F(TranslucentDialogTest, VisiblePixelsAreThePicturesOwnRightWayUp)
{
    // The surface is filled from the picture's rows, not drawn: a row order
    // or offset slip shows as holes in the wrong places.
    TestTranslucentDialog dlg;
    dlg.withChild = false;
    ASSERT_TRUE(dlg.Create());
    const std::unique_ptr<Gdiplus::Bitmap> bitmap = GdiplusPicture(IDR_LOGIN_BACKGROUND);
    ASSERT_NE(bitmap, nullptr);
    int holes = 0;
    // Every seventh pixel each way gives 115 columns by 84 rows, 9660 samples of the 800 by 588
    // picture, enough to show a shifted or flipped row order.
    for (UINT y = 0; y < bitmap->GetHeight(); y += 7) {
        for (UINT x = 0; x < bitmap->GetWidth(); x += 7) {
            Gdiplus::Color color;
            ASSERT_EQ(bitmap->GetPixel(static_cast<INT>(x), static_cast<INT>(y), &color), Gdiplus::Ok);
            holes += color.GetA() == 0;
            // Any alpha above zero counts as visible, so faint edge pixels belong to the window
            // too. ASSERT stops at the first mismatch, as a slip would repeat at many points.
            ASSERT_EQ(dlg.IsVisibleAt({static_cast<LONG>(x), static_cast<LONG>(y)}), color.GetA() != 0)
                << "at " << x << "," << y;
        }
    }
    EXPECT_GT(holes, 0); // the picture has a shape, so the check can tell
}

TEST_F(TranslucentDialogTest, WidgetsAreDrawnOverThePictureWhenTheySaySo)
{
    TestTranslucentDialog dlg;
    dlg.withChild = false;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetChildDialog(), nullptr);
    const RECT window = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(window.right - window.left, 800);
    EXPECT_EQ(window.bottom - window.top, 588);

    // Declared after the dialog, the widget is destroyed before it. The dialog is given only its
    // address, so it is removed again before the test ends.
    SquareWidget widget;
    widget.drawn = false;
    dlg.AddWidget(&widget);
    dlg.RequestRender(&widget);
    // A widget that says it is not drawn leaves the corner a hole, even when it asks for the
    // render itself.
    EXPECT_FALSE(dlg.IsVisibleAt({5, 5}));

    widget.drawn = true;
    dlg.RequestRender(&widget);
    EXPECT_TRUE(dlg.IsVisibleAt({5, 5}));
    EXPECT_FALSE(dlg.IsVisibleAt({20, 5})); // beyond the widget, still a hole

    dlg.RemoveWidget(&widget);
    // Removal is followed by a render of the whole window. The square must vanish, which shows
    // that the surface starts again from the picture and not from what was last drawn.
    dlg.Render();
    EXPECT_FALSE(dlg.IsVisibleAt({5, 5}));
}

} // namespace
