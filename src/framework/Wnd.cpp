/*
 * Ties C++ objects to window handles and turns raw window messages into virtual calls. A message
 * enters through a static window or subclass procedure, which finds the object in the window's
 * slot or reference data and hands it to Dispatch. Dispatch runs WindowProc, whose base version
 * ends in DefaultWindowProc. BindHandle sets the handle, the kind of binding and the ownership
 * together and Unbind clears them; destruction and default processing choose their path by these
 * three.
 */
#include "framework/Wnd.h"

#include <commctrl.h>

#include <atomic>

#include "framework/Dialog.h"
#include "framework/ErrorReport.h"
#include "framework/WinApp.h"

namespace {

// The predefined dialog class.
constexpr ATOM kDialogClassAtom = 0x8002;

// Our subclass on a window: this procedure with this identifier; the
// reference data is the object.
constexpr UINT_PTR kSubclassId = 0x54574E4B;

// GetWindowSubclass is missing from the import library; comctl32 exports it
// by name and as ordinal 411.
using GetWindowSubclassProc = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR*);

GetWindowSubclassProc ResolveGetWindowSubclass() noexcept
{
    // GetModuleHandleW loads nothing and adds no reference, so null here means that comctl32 is
    // not in the process yet.
    const HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    if (!comctl)
        return nullptr;
    FARPROC proc = ::GetProcAddress(comctl, "GetWindowSubclass");
    if (!proc)
        proc = ::GetProcAddress(comctl, MAKEINTRESOURCEA(411));
    return reinterpret_cast<GetWindowSubclassProc>(reinterpret_cast<void*>(proc));
}

// The reference data of our subclass on `hwnd`, or 0 when it has none.
DWORD_PTR OurSubclassData(HWND hwnd, SUBCLASSPROC proc) noexcept
{
    // Until comctl32 is loaded no subclass of ours exists and there is
    // nothing to look up: a miss from then is not kept.
    static std::atomic<GetWindowSubclassProc> resolved{nullptr};
    GetWindowSubclassProc getWindowSubclass = resolved.load(std::memory_order_acquire);
    if (!getWindowSubclass) {
        getWindowSubclass = ResolveGetWindowSubclass();
        // No lock is needed: threads that race here find the same address, and a stored null only
        // makes the next call look again.
        resolved.store(getWindowSubclass, std::memory_order_release);
    }
    DWORD_PTR refData = 0;
    // Procedure and identifier together name a subclass, so subclasses that other code put on the
    // same window are not matched.
    if (!getWindowSubclass || !getWindowSubclass(hwnd, proc, kSubclassId, &refData))
        return 0;
    return refData;
}

template <typename T>
T* ObjectFromSlot(HWND hwnd, int slot) noexcept
{
    return reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, slot));
}

} // namespace

CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    // Unbind first: the derived parts of this object are already gone, so
    // the messages of the destruction must not reach it.
    const HWND hwnd = m_hWnd;
    // Unbind clears both the handle and this flag, so they are copied while they still hold.
    const bool owns = m_bOwnsWindow;
    Unbind();
    if (owns)
        ::DestroyWindow(hwnd);
}

CWnd* CWnd::FromHandle(HWND hwnd) noexcept
{
    if (!hwnd || !::IsWindow(hwnd))
        return nullptr;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    // A pointer read from a window slot means something only in the address space that stored it.
    // If the window vanished since the check above, pid stays 0 and the comparison fails as well.
    if (pid != ::GetCurrentProcessId())
        return nullptr;
    const auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (proc == &CWnd::StaticWindowProc)
        return ObjectFromSlot<CWnd>(hwnd, GWLP_USERDATA);
    // The class is tested before DWLP_DLGPROC is read, because only dialog windows are known to
    // keep a dialog procedure at that offset; in another class those extra bytes can hold
    // anything.
    if (static_cast<ATOM>(::GetClassLongPtrW(hwnd, GCW_ATOM)) == kDialogClassAtom) {
        const auto dlgProc = reinterpret_cast<DLGPROC>(::GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
        if (dlgProc == &CDialog::StaticDialogProc)
            return ObjectFromSlot<CDialog>(hwnd, DWLP_USER);
    }
    // A subclassed window shows comctl32's procedure, not ours, so the tests above miss it and the
    // subclass itself has to be asked. Reference data of 0 becomes a null pointer.
    return reinterpret_cast<CWnd*>(OurSubclassData(hwnd, &CWnd::StaticSubclassProc));
}

BOOL CWnd::Attach(HWND hwnd) noexcept
{
    if (m_hWnd || !hwnd)
        return FALSE;
    BindHandle(hwnd, Binding::attached, false);
    return TRUE;
}

HWND CWnd::Detach() noexcept
{
    const HWND hwnd = m_hWnd;
    // This clears the ownership too: a window that CreateEx made is from here on the caller's to
    // destroy.
    Unbind();
    return hwnd;
}

bool CWnd::RegisterWindowClass(const wchar_t* className, UINT style, HBRUSH background, HCURSOR cursor,
                               HICON icon)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = &CWnd::StaticWindowProc;
    // CreateEx looks the class up and creates windows with this same instance; a different one
    // here would hide the class from it.
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = icon;
    wc.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (::RegisterClassExW(&wc))
        return true;
    // A name already taken counts as success without comparing settings: the earlier registration
    // stays in force and the arguments of this call have no effect.
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const std::wstring& windowName, DWORD style,
                    const RECT& rect, HWND parent, UINT_PTR idOrMenu)
{
    if (m_hWnd)
        return FALSE;
    // Only our own procedure reads lpCreateParams as the object; other
    // classes may give it a meaning of their own.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    const bool ours = ::GetClassInfoExW(AfxGetInstanceHandle(), className, &wc) &&
                      wc.lpfnWndProc == &CWnd::StaticWindowProc;
    // A window of our class is bound inside this call, while it handles WM_NCCREATE, so m_hWnd is
    // set before the call returns. The rectangle holds edges but the call wants a size: left 10
    // and right 110 give a width of 100.
    const HWND hwnd =
        ::CreateWindowExW(exStyle, className, windowName.c_str(), style, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent,
                          reinterpret_cast<HMENU>(idOrMenu), AfxGetInstanceHandle(), ours ? this : nullptr);
    if (!hwnd)
        return FALSE;
    if (!ours) {
        if (!SubclassWindow(hwnd)) {
            ::DestroyWindow(hwnd);
            return FALSE;
        }
        // SubclassWindow binds without ownership, which suits a window made elsewhere; this one
        // was made here and must go with the object.
        m_bOwnsWindow = true;
    }
    // A handler may have detached the window during creation; TRUE would then promise a binding
    // that no longer exists.
    return m_hWnd == hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) noexcept
{
    // A window that already has an object is refused: setting the same procedure and identifier
    // again would replace the reference data and silently take the messages from the first object.
    if (m_hWnd || !::IsWindow(hwnd) || FromHandle(hwnd))
        return FALSE;
    // Only the thread that owns a window may subclass it.
    if (::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId())
        return FALSE;
    if (!::SetWindowSubclass(hwnd, &CWnd::StaticSubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return FALSE;
    BindHandle(hwnd, Binding::subclass, false);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) noexcept
{
    if (!parent || !parent->m_hWnd)
        return FALSE;
    const HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Going straight to DefWindowProcW would bypass the control's own procedure, and with it the
    // control's drawing and input.
    if (m_binding == Binding::subclass)
        return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::DefaultAfterError(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Dispatch calls this from its catch block and is noexcept, as this is: a second exception
    // that got out would terminate the process.
    try {
        return DefaultWindowProc(message, wParam, lParam);
    } catch (...) {
        AfxReportCurrentException();
        return 0;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

COleControlSite* CWnd::GetOleControlSite(UINT) const noexcept
{
    return nullptr;
}

BOOL CWnd::PreTranslateChain(MSG* msg, HWND last)
{
    // A thread message has no window, so the loop does not run. If a handler destroys the window
    // yet returns FALSE, GetParent gives null and the walk ends.
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = FromHandle(hwnd);
        BOOL handled = FALSE;
        try {
            handled = wnd && wnd->PreTranslateMessage(msg);
        } catch (...) {
            // The modal loop goes on: the message is dispatched as usual.
            AfxReportCurrentException();
        }
        if (handled)
            return TRUE;
        if (hwnd == last)
            break;
    }
    return FALSE;
}

std::wstring CWnd::GetWindowTextW() const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0)
        return {};
    // The extra character is for the terminating null: "Save" has length 4, needs a buffer of 5,
    // and 4 characters are copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    // The reported length can be larger than the real text, so the count actually copied decides;
    // this also drops the terminator.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

int CWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) const
{
    const std::wstring title =
        !caption.empty() ? caption : (AfxGetApp() ? AfxGetApp()->GetAppName() : AfxGetDefaultAppName());
    return ::MessageBoxW(m_hWnd, text.c_str(), title.c_str(), type);
}

BOOL CWnd::DestroyWindow() noexcept
{
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    // An attached object receives no messages, so WM_NCDESTROY would not reach it and it would
    // keep a dead handle.
    if (m_binding == Binding::attached)
        Unbind();
    // A bound object is unbound by the WM_NCDESTROY this sends.
    return ::DestroyWindow(hwnd);
}

void CWnd::BindHandle(HWND hwnd, Binding binding, bool ownsWindow) noexcept
{
    m_hWnd = hwnd;
    m_binding = binding;
    m_bOwnsWindow = ownsWindow;
}

void CWnd::Unbind() noexcept
{
    // The window's side is undone while m_hWnd still names the window. From then on a late message
    // finds no object and gets the default processing.
    switch (m_binding) {
    case Binding::window:
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        break;
    case Binding::subclass:
        ::RemoveWindowSubclass(m_hWnd, &CWnd::StaticSubclassProc, kSubclassId);
        break;
    case Binding::dialog:
        ::SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
        break;
    case Binding::attached:
    case Binding::none:
        break;
    }
    m_hWnd = nullptr;
    m_binding = Binding::none;
    m_bOwnsWindow = false;
}

void CWnd::OnNcDestroyed()
{
    // Unbinding comes first because PostNcDestroy may delete the object: the destructor then finds
    // no handle and does not destroy the window a second time.
    Unbind();
    PostNcDestroy();
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = nullptr;
    if (message == WM_NCCREATE) {
        wnd = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // An object that already holds a window is not rebound, since that would overwrite its
        // handle while the first window still points to it.
        if (wnd && !wnd->m_hWnd) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wnd));
            wnd->BindHandle(hwnd, Binding::window, true);
        } else {
            wnd = nullptr;
        }
    } else {
        wnd = ObjectFromSlot<CWnd>(hwnd, GWLP_USERDATA);
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO), and windows of our
    // classes created without an object, get the default processing.
    if (!wnd)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return Dispatch(wnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StaticSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR refData)
{
    auto* wnd = reinterpret_cast<CWnd*>(refData);
    // Between SetWindowSubclass and BindHandle the object has no handle yet; such messages go on
    // down the chain.
    if (!wnd || wnd->m_hWnd != hwnd)
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    return Dispatch(wnd, message, wParam, lParam);
}

LRESULT CWnd::Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Kept for comparison, because a handler may detach or destroy the window before it throws.
    const HWND hwnd = wnd->m_hWnd;
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        AfxReportCurrentException();
        // Unless the handler let go of the window before it threw.
        if (wnd->m_hWnd == hwnd)
            result = wnd->DefaultAfterError(message, wParam, lParam);
    }
    // Stands outside the first try so that the object is unbound even when its WM_NCDESTROY
    // handler threw.
    if (message == WM_NCDESTROY) {
        try {
            wnd->OnNcDestroyed(); // the object may be gone after this
        } catch (...) {
            AfxReportCurrentException();
        }
    }
    return result;
}
