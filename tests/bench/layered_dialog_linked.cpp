// The linked bare dialog that shows the login window's picture the way the
// client's login background does: GDI+ started, the PNG resource decoded
// from a memory stream, the dialog turned into a frameless layered window of
// the picture's size and given the picture once through UpdateLayeredWindow.
// With the argument "child" it also lays a second, ordinary dialog over the
// picture, owned by it and shown with it, as the login dialog is. Nothing
// else: no controls of the client's, no start-up check. Timed beside the
// client, it is the least a login window made of that picture costs under
// Wine.
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include <cstring>
#include <cwchar>
#include <memory>

#include "bare_dialog_proc.h"

namespace {

constexpr int kLoginPicture = 129; // layered_dialog_linked.rc
std::unique_ptr<Gdiplus::Bitmap> g_picture;
bool g_withChild = false;

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(HINSTANCE instance)
{
    const HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(kLoginPicture), L"PNG");
    const DWORD size = resource ? ::SizeofResource(instance, resource) : 0;
    const HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const HGLOBAL block = bytes ? ::GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (!block)
        return nullptr;
    std::memcpy(::GlobalLock(block), bytes, size);
    ::GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)))
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    return picture && picture->GetLastStatus() == Gdiplus::Ok ? std::move(picture) : nullptr;
}

void ShowPicture(HWND hwnd, Gdiplus::Bitmap& picture)
{
    const int w = static_cast<int>(picture.GetWidth());
    const int h = static_cast<int>(picture.GetHeight());
    ::SetWindowLongPtrW(hwnd, GWL_STYLE, (::GetWindowLongPtrW(hwnd, GWL_STYLE) & ~WS_CAPTION) | WS_POPUP);
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    ::SetWindowPos(hwnd, nullptr, 100, 100, w, h, SWP_NOZORDER | SWP_FRAMECHANGED);

    const HDC windowDc = ::GetDC(hwnd);
    const HDC memoryDc = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP surface = ::CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (surface && bits) {
        Gdiplus::BitmapData data = {};
        data.Width = static_cast<UINT>(w);
        data.Height = static_cast<UINT>(h);
        data.Stride = w * 4;
        data.PixelFormat = PixelFormat32bppPARGB;
        data.Scan0 = bits;
        Gdiplus::Rect all(0, 0, w, h);
        if (picture.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppPARGB, &data) == Gdiplus::Ok)
            picture.UnlockBits(&data);
        const HGDIOBJ previous = ::SelectObject(memoryDc, surface);
        POINT source = {0, 0};
        SIZE size = {w, h};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::UpdateLayeredWindow(hwnd, windowDc, nullptr, &size, memoryDc, &source, 0, &blend, ULW_ALPHA);
        ::SelectObject(memoryDc, previous);
        ::DeleteObject(surface);
    }
    ::DeleteDC(memoryDc);
    ::ReleaseDC(hwnd, windowDc);
}

INT_PTR CALLBACK ChildDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

INT_PTR CALLBACK LayeredDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return BareDialogProc(hwnd, message, wParam, lParam);
    if (g_picture)
        ShowPicture(hwnd, *g_picture);
    if (g_withChild) {
        // The template is visible: the child shows as it is made.
        const HWND child = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kBareDialog),
                                                hwnd, ChildDialogProc, 0);
        ::SetWindowTextW(child, L"child");
        ::SetWindowPos(child, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    g_withChild = commandLine && std::wcscmp(commandLine, L"child") == 0;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    g_picture = LoadPicture(instance);
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kBareDialog), nullptr, LayeredDialogProc, 0);
    g_picture.reset();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
