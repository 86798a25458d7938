// The window object that stands for an ActiveX control of a dialog (the
// base of the control wrappers). It is bound, usually from OnInitDialog, to
// the control that the framework created in place of the template's
// placeholder with that identifier; m_hWnd is then the control's own window
// (attached: its messages stay the control's). Moves go through the control
// so that it resizes itself; calls go through its IDispatch.
//
// When the dialog's window is destroyed the framework closes the control:
// first the close handler runs (the place to detach objects that the
// control calls back), then the wrapper is unbound. A bound wrapper that is
// destroyed before that closes its control itself.
#pragma once
#include <windows.h>
#include <docobj.h>
#include <functional>
#include <initializer_list>
#include <string>

#include "framework/DispatchCall.h"
#include "framework/Wnd.h"

class COleControlSite;

class COleControlWnd : public CWnd {
public:
    COleControlWnd() noexcept = default;
    ~COleControlWnd() override;

    // Binds control `id` of `parent` (a dialog whose template held the
    // control's placeholder). Fails when there is no such control or it is
    // already bound.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // The control's IUnknown (borrowed), or null when unbound.
    IUnknown* GetControlUnknown() const noexcept;
    COleControlSite* GetControlSite() const noexcept { return m_pSite; }

    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE);

    // Runs once, right before the control is closed.
    void SetCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // The control asks its container to carry out a command through the
    // site's IOleCommandTarget (a browser asks there, for example, whether
    // to show a page's script error). These run behind the site's COM
    // boundary. The defaults know no command, so the control does what it
    // does by itself: see DefaultQueryCommandStatus and DefaultExecCommand.
    virtual HRESULT QueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text);
    virtual HRESULT ExecCommand(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out);

    // The answers of a container that supports no command. A null group is
    // the standard group: QueryStatus marks each command unsupported (flags
    // 0) and succeeds, Exec answers OLECMDERR_E_NOTSUPPORTED. Any other
    // group is unknown: OLECMDERR_E_UNKNOWNGROUP.
    static HRESULT DefaultQueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands,
                                             OLECMDTEXT* text);
    static HRESULT DefaultExecCommand(const GUID* group);

protected:
    // The control's IDispatch (borrowed), or null when unbound; calls on
    // null throw the dispatch error.
    IDispatch* GetDispatch() const noexcept;

    template <typename R = void>
    R InvokeMethod(DISPID dispid, std::initializer_list<CVariant> args = {}) const
    {
        return DispatchCall<R>(GetDispatch(), dispid, args);
    }
    void SetProperty(DISPID dispid, const CVariant& value) const
    {
        DispatchPut(GetDispatch(), dispid, value);
    }

private:
    friend class COleControlSite;
    void OnControlClosing();
    void OnControlClosed();

    COleControlSite* m_pSite = nullptr;
    std::function<void()> m_closeHandler;
};
