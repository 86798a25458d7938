// A C++ object bound to a window. One static window procedure finds the
// object and forwards every message to its virtual WindowProc; derived
// classes switch on the messages they handle and pass the rest to the base.
//
// Where the object is kept:
//  - windows of our own classes (RegisterWindowClass + CreateEx):
//    GWLP_USERDATA, bound at WM_NCCREATE (from lpCreateParams);
//  - windows we subclass: the reference data of a comctl32 subclass
//    (SetWindowSubclass), so the window keeps its own procedure and its
//    GWLP_USERDATA, which many controls use for themselves;
//  - dialogs (CDialog): DWLP_USER, bound at WM_INITDIALOG.
// FromHandle trusts those slots only when the window's procedure (dialog
// procedure, subclass procedure) is ours, so a foreign window that keeps its
// own pointer in GWLP_USERDATA is never mistaken for one of ours.
//
// Every procedure here is an exception barrier: an exception thrown by a
// handler goes to the framework's default error handling (ErrorReport.h)
// and the message gets its default processing, as if it had not been
// handled; the object stays bound and later messages reach it as before.
#pragma once
#include <windows.h>
#include <string>

class COleControlSite;

class CWnd {
public:
    CWnd() noexcept = default;
    // A window this object created is destroyed with it; a subclassed window
    // loses our subclass; an attached handle is left alone.
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }

    // The bound object of a window of this process, or null for a window
    // that has none (attached handles are not bound).
    static CWnd* FromHandle(HWND hwnd) noexcept;

    // Wraps a handle for the wrappers below, without taking its messages or
    // its lifetime. Fails when this object already holds a window.
    BOOL Attach(HWND hwnd) noexcept;
    // Gives up the window without destroying it; a bound window is unbound
    // (a subclassed one loses our subclass). Returns the handle.
    HWND Detach() noexcept;

    // Registers a window class of this module whose procedure is ours.
    // Registering the same name again is not an error.
    static bool RegisterWindowClass(const wchar_t* className, UINT style = CS_HREDRAW | CS_VREDRAW,
                                    HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                    HCURSOR cursor = nullptr, HICON icon = nullptr);

    // Creates a window bound to this object. For a class registered with
    // RegisterWindowClass the object sees every message from WM_NCCREATE
    // on; a window of any other class is subclassed right after creation.
    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const std::wstring& windowName, DWORD style,
                  const RECT& rect, HWND parent, UINT_PTR idOrMenu = 0);

    // Routes the messages of an existing window of this thread through this
    // object (a comctl32 subclass); its own procedure still does the default
    // processing, and its window procedure and user data slot stay as they
    // are.
    BOOL SubclassWindow(HWND hwnd) noexcept;
    // Binds a control that a dialog template created.
    BOOL SubclassDlgItem(UINT id, CWnd* parent) noexcept;

    // Every message of the bound window. The default does the window's
    // default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called by our modal loops for a message bound for this window or one
    // of its descendants, before it is dispatched. TRUE: handled, not
    // dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // The ActiveX control that this window hosts in place of its child `id`,
    // or null. A window that hosts no controls has none; dialogs do.
    virtual COleControlSite* GetOleControlSite(UINT id) const noexcept;

    // Offers a message to the objects of its target window and of each
    // window up from there (parent, or owner for a pop-up), ending after
    // `last` (or at the top). TRUE when one of them handled it.
    static BOOL PreTranslateChain(MSG* msg, HWND last = nullptr);

    // Thin wrappers.
    HWND GetDlgItem(int id) const noexcept { return ::GetDlgItem(m_hWnd, id); }
    HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
    BOOL SetWindowTextW(const std::wstring& text) noexcept { return ::SetWindowTextW(m_hWnd, text.c_str()); }
    std::wstring GetWindowTextW() const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) noexcept
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE) noexcept
    {
        return MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
    }
    BOOL ShowWindow(int command) noexcept { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) noexcept { return ::EnableWindow(m_hWnd, enable); }
    BOOL GetClientRect(RECT* rect) const noexcept { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(RECT* rect) const noexcept { return ::GetWindowRect(m_hWnd, rect); }
    DWORD GetStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    LRESULT SendMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    // A message box owned by this window; an empty caption means the
    // application's default title.
    int MessageBox(const std::wstring& text, const std::wstring& caption = {}, UINT type = MB_OK) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) noexcept
    {
        return ::SetTimer(m_hWnd, id, elapseMs, proc);
    }
    BOOL KillTimer(UINT_PTR id) noexcept { return ::KillTimer(m_hWnd, id); }
    void Invalidate(BOOL erase = TRUE) noexcept { ::InvalidateRect(m_hWnd, nullptr, erase); }
    // Destroys the window; a bound object is unbound at WM_NCDESTROY, an
    // attached handle is dropped.
    BOOL DestroyWindow() noexcept;

protected:
    // The window's own default processing: the next procedure in the
    // subclass chain of a subclassed window, else DefWindowProcW.
    virtual LRESULT DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window is gone and this object unbound: the place
    // where an object that owns itself may delete itself.
    virtual void PostNcDestroy() {}

    enum class Binding : unsigned char { none, attached, window, subclass, dialog };

    // Records the handle and how the object is bound; the caller has already
    // stored the object in the window's slot.
    void BindHandle(HWND hwnd, Binding binding, bool ownsWindow) noexcept;
    // Reverses the binding (slot cleared or subclass removed) and forgets
    // the handle.
    void Unbind() noexcept;
    // After the last message of a bound window.
    void OnNcDestroyed();
    // The default processing after a handler threw; 0 when that throws too.
    LRESULT DefaultAfterError(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    Binding m_binding = Binding::none;

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK StaticSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR refData);
    // Runs WindowProc for one message behind the exception barrier, then
    // the unbinding at WM_NCDESTROY.
    static LRESULT Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    bool m_bOwnsWindow = false;
};
