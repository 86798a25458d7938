/*
 * Shows a picture as a layered window with per-pixel transparency and keeps a child dialog over
 * it. WM_INITDIALOG first runs RunCreationSequence, which creates the child and places the window,
 * then reaches OnInitDialog, which sets the blend and renders. Each render fills a bottom-up
 * 32-bit surface with picture and widgets, copies its alpha into m_alpha and passes the surface to
 * the system. Presses are tested against that alpha, so dragging follows the image last composed.
 * Later moves and sizes arrive as messages and are passed on to the child.
 */
#include <windows.h>

#include "frame/TranslucentDialog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "framework/WinApp.h"
#include "frame/TranslucentWidget.h"
#include "resource.h"

namespace {

using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                              DWORD);

UpdateLayeredWindowProc FindUpdateLayeredWindow()
{
    // Looked up at run time, as on systems that may lack it.
    const HMODULE user32 = ::GetModuleHandleW(L"User32.DLL");
    return user32 ? reinterpret_cast<UpdateLayeredWindowProc>(
                        reinterpret_cast<void*>(::GetProcAddress(user32, "UpdateLayeredWindow")))
                  : nullptr;
}

LayoutRect ToLayout(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

CTranslucentDialog::CTranslucentDialog()
    : CDialog(IDD_LOGIN_BACKGROUND),
      m_picture(CPngResource::Load(AfxGetInstanceHandle(), IDR_LOGIN_BACKGROUND))
{
}

CTranslucentDialog::~CTranslucentDialog()
{
    // The child's window goes with its object, before this window.
    m_pChildDialog.reset();
    // Only the pointers are dropped; the widgets belong to whoever added them.
    m_widgets.clear();
}

void CTranslucentDialog::AddWidget(CTranslucentWidget* widget)
{
    // Null is ignored, and so is a widget already listed, which would otherwise be drawn twice in
    // each render.
    if (widget && std::find(m_widgets.begin(), m_widgets.end(), widget) == m_widgets.end())
        m_widgets.push_back(widget);
}

void CTranslucentDialog::RemoveWidget(CTranslucentWidget* widget)
{
    m_widgets.erase(std::remove(m_widgets.begin(), m_widgets.end(), widget), m_widgets.end());
}

void CTranslucentDialog::RequestRender(CTranslucentWidget*)
{
    // The widget is not looked at: the system takes the layered image whole, so a change in one
    // widget redraws everything.
    Render();
}

BOOL CTranslucentDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    // 255 adds no fading of its own, so with AC_SRC_ALPHA the opacity of each pixel comes from the
    // surface alone.
    m_blend.SourceConstantAlpha = 255;
    m_blend.AlphaFormat = AC_SRC_ALPHA;
    // Comes before Render so that widgets added here are already in the first image.
    OnInitTranslucent();
    Render();
    return TRUE;
}

void CTranslucentDialog::RunCreationSequence()
{
    const int w = static_cast<int>(m_picture.Width());
    const int h = static_cast<int>(m_picture.Height());

    RECT current = {};
    GetWindowRect(&current);
    LayoutPoint origin{current.left, current.top};
    // The caption is still in the style here, so the outer size is larger than the picture. If a
    // picture 800 wide gives an outer width of 806, a 1920 wide work area puts the left edge at
    // (1920 - 806) / 2 = 557, not at 560.
    if (m_bCenterOnWorkArea) {
        // Centred with the outer size the captioned template would have.
        RECT outer = {0, 0, w, h};
        ::AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
        RECT work = {};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        origin = CenteredOnWorkArea(ToLayout(work), outer.right - outer.left, outer.bottom - outer.top);
    }

    // The child must exist before MoveWindow below, whose WM_MOVE and WM_SIZE put it over this
    // window. If Create fails, the handle tests in OnMove and OnSize keep them from using a
    // missing window.
    m_pChildDialog = CreateChildDialog();
    if (m_pChildDialog && m_pChildDialog->Create()) {
        // Shown once this window is: Wine stacks the X window mapped last
        // on top, whatever the owner, so a child shown first would end up
        // under its background.
        if (IsWindowVisible())
            m_pChildDialog->ShowWindow(SW_SHOW);
        else
            m_bShowChildWithWindow = true;
    }

    // The caption goes only after the measuring above, which reads it from the style, and before
    // the final MoveWindow, so that the window can be exactly the picture's size.
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_POPUP);
    // WM_MOVE and WM_SIZE carry the child along.
    MoveWindow(origin.x, origin.y, w, h, TRUE);
}

// WM_MOVE gives the client area's corner in screen coordinates. Without a frame that is also the
// window's corner, so the child can take it unchanged.
void CTranslucentDialog::OnMove(int x, int y)
{
    if (!m_pChildDialog || !m_pChildDialog->m_hWnd)
        return;
    RECT child = {};
    m_pChildDialog->GetWindowRect(&child);
    const LayoutRect moved = ChildRectAfterMove(ToLayout(child), x, y);
    ::SetWindowPos(m_pChildDialog->m_hWnd, nullptr, moved.left, moved.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTranslucentDialog::OnSize(int cx, int cy)
{
    if (!m_pChildDialog || !m_pChildDialog->m_hWnd)
        return;
    RECT child = {};
    m_pChildDialog->GetWindowRect(&child);
    const LayoutRect sized = ChildRectAfterSize(ToLayout(child), cx, cy);
    ::SetWindowPos(m_pChildDialog->m_hWnd, nullptr, 0, 0, sized.Width(), sized.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// SC_MOVE with HTCAPTION starts the system's own move loop, as if a title bar had been pressed.
// SendMessageW returns only when the drag is over.
void CTranslucentDialog::OnLButtonDown(POINT point)
{
    // The system already lets presses on transparent pixels through; the
    // alpha test keeps a press on a hole from dragging where it does not.
    if (m_bDragByClick && IsVisibleAt(point))
        SendMessageW(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void CTranslucentDialog::DrawSurface(HDC surface, bool withPicture)
{
    const bool anyWidget = std::any_of(m_widgets.begin(), m_widgets.end(),
                                       [](CTranslucentWidget* widget) { return widget->IsDrawn(); });
    // With the picture already copied and no widget to draw, the GDI+ set-up is skipped
    // altogether.
    if (!withPicture && !anyWidget)
        return;
    Gdiplus::Graphics graphics(surface);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    if (Gdiplus::Image* picture = m_picture.Get(); picture && withPicture)
        graphics.DrawImage(picture, 0, 0, static_cast<INT>(m_picture.Width()),
                           static_cast<INT>(m_picture.Height()));
    for (CTranslucentWidget* widget : m_widgets) {
        if (widget->IsDrawn())
            widget->Draw(graphics);
    }
}

// Turns the rows over while copying, since presses are looked up from the top: with a height of 3,
// row 0 of the plane comes from row 2 of the surface. Alpha is the last of a pixel's four bytes,
// hence x * 4 + 3.
void CTranslucentDialog::KeepAlpha(const BYTE* bottomUpPixels, int width, int height)
{
    m_alpha.width = width;
    m_alpha.height = height;
    m_alpha.alpha.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const BYTE* row =
            bottomUpPixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        BYTE* out = m_alpha.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            out[x] = row[x * 4 + 3];
    }
}

// Tries the decoded pixels first, then the rows cached from an earlier render, and locks the GDI+
// bitmap only when neither is there. On false, Render draws the picture through DrawSurface
// instead.
bool CTranslucentDialog::CopyPicture(BYTE* bottomUpPixels, int w, int h)
{
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    if (const PngPixels* pixels = m_picture.Pixels()) {
        if (pixels->width != w || pixels->height != h)
            return false;
        for (int y = 0; y < h; ++y)
            std::memcpy(bottomUpPixels + static_cast<size_t>(h - 1 - y) * rowBytes,
                        pixels->bgra.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
        return true;
    }
    // The cache is empty until a read succeeds, so its size tells whether it is filled.
    if (m_pictureRows.size() != rowBytes * static_cast<size_t>(h)) {
        Gdiplus::Image* picture = m_picture.Get();
        if (!picture || picture->GetType() != Gdiplus::ImageTypeBitmap)
            return false;
        auto* bitmap = static_cast<Gdiplus::Bitmap*>(picture);
        const Gdiplus::Rect whole(0, 0, w, h);
        Gdiplus::BitmapData data = {};
        // The same premultiplied pixels a draw onto a cleared surface gives.
        if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
            return false;
        std::vector<BYTE> rows(rowBytes * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            // Stride is negative for a bitmap stored bottom-up, so the offset has to be computed
            // in a signed type.
            const BYTE* from = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
            std::memcpy(rows.data() + static_cast<size_t>(h - 1 - y) * rowBytes, from, rowBytes);
        }
        bitmap->UnlockBits(&data);
        // Stored only once every row is copied; after a failed lock the cache stays empty and the
        // next render tries again.
        m_pictureRows = std::move(rows);
    }
    std::memcpy(bottomUpPixels, m_pictureRows.data(), m_pictureRows.size());
    return true;
}

void CTranslucentDialog::Render()
{
    if (!m_hWnd)
        return;
    const int w = static_cast<int>(m_picture.Width());
    const int h = static_cast<int>(m_picture.Height());

    // UpdateLayeredWindow fails on a window without this style, so it is set before the first
    // update.
    if (!(GetExStyle() & WS_EX_LAYERED))
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_LAYERED);

    const HDC windowDc = ::GetDC(m_hWnd);
    const HDC memoryDc = ::CreateCompatibleDC(windowDc);
    RECT windowRect = {};
    GetWindowRect(&windowRect);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h; // rows bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rounds each row up to whole 4-byte units: a width of 3 gives 127 / 8 / 4 * 4 = 12 bytes.
    // Rows of 32-bit pixels therefore have no padding, and the copying code can step by width * 4.
    info.bmiHeader.biSizeImage = static_cast<DWORD>((w * 32 + 31) / 8 / 4 * 4 * h);
    void* bits = nullptr;
    const HBITMAP bitmap = (w > 0 && h > 0 && memoryDc)
                               ? ::CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                               : nullptr;
    if (bitmap && bits) {
        const bool copied = CopyPicture(static_cast<BYTE*>(bits), w, h);
        // The surface must start fully transparent when GDI+ is to blend the picture onto it.
        if (!copied)
            std::memset(bits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        const HGDIOBJ previous = ::SelectObject(memoryDc, bitmap);
        DrawSurface(memoryDc, !copied);
        ::GdiFlush();
        // Reads the bits directly, so it has to follow GdiFlush: GDI may still hold drawing calls
        // in its batch.
        KeepAlpha(static_cast<const BYTE*>(bits), w, h);

        if (const UpdateLayeredWindowProc update = FindUpdateLayeredWindow()) {
            // The window's present corner is passed back, so an update changes the image and not
            // the position.
            POINT destination = {windowRect.left, windowRect.top};
            SIZE size = {w, h};
            POINT source = {0, 0};
            update(m_hWnd, windowDc, &destination, &size, memoryDc, &source, 0, &m_blend, ULW_ALPHA);
        }
        ::SelectObject(memoryDc, previous);
    }
    // The old bitmap was selected back first, because a bitmap still selected into a device
    // context cannot be deleted.
    if (bitmap)
        ::DeleteObject(bitmap);
    if (memoryDc)
        ::DeleteDC(memoryDc);
    ::ReleaseDC(m_hWnd, windowDc);
}

LRESULT CTranslucentDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        RunCreationSequence();
        break; // then OnInitDialog
    // Claims the erase as done: the layered image supplies every pixel, and a background brush has
    // no part in it.
    case WM_ERASEBKGND:
        return TRUE;
    case WM_MOVE: {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        // The coordinates are signed: on a monitor left of the primary one a low word of 0xFF38
        // means -200, not 65336.
        OnMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return result;
    }
    case WM_SIZE: {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        // The default processing runs first because it sends WM_MOVE and WM_SIZE, so the child is
        // in place before it is shown.
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (m_bShowChildWithWindow && position && (position->flags & SWP_SHOWWINDOW)) {
            // Cleared first, so the child is shown once and later hiding and showing of this
            // window leaves it alone.
            m_bShowChildWithWindow = false;
            if (m_pChildDialog && m_pChildDialog->m_hWnd)
                m_pChildDialog->ShowWindow(SW_SHOW);
        }
        return result;
    }
    case WM_LBUTTONDOWN:
        OnLButtonDown({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
