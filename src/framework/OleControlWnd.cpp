/*
 * Ties a wrapper window object to the site that hosts its control. SubclassDlgItem stores the site
 * in m_pSite, and moves and interface lookups go through that pointer until OnControlClosed clears
 * it. Command requests get the fixed answers of the two Default functions unless a derived class
 * overrides the virtual methods.
 */
#include "framework/OleControlWnd.h"

#include "framework/OleControlSite.h"

COleControlWnd::~COleControlWnd()
{
    // Any derived part is already destroyed here, so virtual calls made during Close reach this
    // class's own versions.
    if (m_pSite)
        m_pSite->Close();
}

BOOL COleControlWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    // The parent knows its own controls: a dialog answers, any other window
    // has none.
    if (m_pSite || m_hWnd || !parent)
        return FALSE;
    COleControlSite* site = parent->GetOleControlSite(id);
    if (!site || !site->BindWnd(this))
        return FALSE;
    // Stored only after BindWnd accepts, so a failed attempt leaves the wrapper unbound and it can
    // try again.
    m_pSite = site;
    // A windowless control still binds; m_hWnd then stays null.
    if (HWND control = site->GetControlWindow())
        Attach(control);
    return TRUE;
}

IUnknown* COleControlWnd::GetControlUnknown() const noexcept
{
    return m_pSite ? m_pSite->GetControlUnknown() : nullptr;
}

IDispatch* COleControlWnd::GetDispatch() const noexcept
{
    return m_pSite ? m_pSite->GetDispatch() : nullptr;
}

BOOL COleControlWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (!m_pSite)
        return CWnd::MoveWindow(x, y, width, height, repaint);
    // Size becomes edges: x 10, y 20, width 100, height 50 gives the rectangle 10, 20, 110, 70.
    m_pSite->MoveControl(RECT{x, y, x + width, y + height}, repaint != FALSE);
    return TRUE;
}

BOOL COleControlWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    return MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

void COleControlWnd::OnControlClosing()
{
    // The member is emptied before the call, so a nested close cannot run the handler twice.
    if (auto handler = std::exchange(m_closeHandler, nullptr))
        handler();
}

void COleControlWnd::OnControlClosed()
{
    Detach();
    m_pSite = nullptr;
}

HRESULT COleControlWnd::QueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text)
{
    return DefaultQueryCommandStatus(group, count, commands, text);
}

HRESULT COleControlWnd::ExecCommand(const GUID* group, DWORD, DWORD, VARIANT*, VARIANT*)
{
    return DefaultExecCommand(group);
}

HRESULT COleControlWnd::DefaultQueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands,
                                                  OLECMDTEXT* text)
{
    if (group)
        return OLECMDERR_E_UNKNOWNGROUP;
    if (count && !commands)
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        commands[i].cmdf = 0;
    if (text)
        text->cwActual = 0;
    return S_OK;
}

HRESULT COleControlWnd::DefaultExecCommand(const GUID* group)
{
    return group ? OLECMDERR_E_UNKNOWNGROUP : OLECMDERR_E_NOTSUPPORTED;
}
