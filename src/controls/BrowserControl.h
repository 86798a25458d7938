// The embedded WebBrowser control of a dialog (bound to the control that the
// dialog template places under the WebBrowser's class identifier).
#pragma once
#include <windows.h>
#include <string>

#include "base/ComPtr.h"
#include "framework/OleControlWnd.h"

class CBrowserControl : public COleControlWnd {
public:
    // {8856F961-340A-11D0-A96B-00C04FD705A2}, as the dialog templates name it.
    static const CLSID& ClassId();
    // Its event interface, DWebBrowserEvents2.
    static const IID& EventsId();

    // The control's Navigate method (dispatch identifier 0x68) with the
    // address and the four optional arguments (flags, target frame, post
    // data, headers) as null references. Throws the dispatch error.
    void Navigate(const std::wstring& url);

    // Whether `browser`, as an event names it, is this control's own
    // top-level browser object rather than a frame's: the same COM object,
    // compared through IUnknown. False while unbound.
    bool IsTopLevel(IDispatch* browser) const noexcept;

    // The browser asks its host, group CGID_DocHostCommandHandler, before it
    // shows a page's script error (OLECMDID_SHOWSCRIPTERROR, the page's
    // document in `in`). The answer: keep running the page's scripts (`out`
    // VT_BOOL true) and show no dialog (S_OK). The first error of each
    // document leaves one support log line. The group's other commands are
    // not supported; other groups get the framework's default answers.
    HRESULT QueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
    HRESULT ExecCommand(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out) override;

    // {F38BC242-B950-11D1-8918-00C04FC2C836}
    static const GUID& DocHostCommandGroup();
    static constexpr DWORD kShowScriptError = 40; // OLECMDID_SHOWSCRIPTERROR

private:
    // The document whose script error was logged last (its IUnknown, so
    // that identity compares; held, so no later page takes its address;
    // null when the error named none).
    ComPtr<IUnknown> m_loggedErrorDocument;
    bool m_bErrorLogged = false;
};
