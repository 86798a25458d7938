/*
 * Binds the button strip and the browser page to the dialog's messages and events. The derived
 * dialog calls SetUpStrip and SetUpPage while it initialises; from then on WindowProc passes
 * clicks and timer ticks to the strip, and the browser's events place the page and turn pop-ups
 * away.
 */
#include "frame/StripPageDialog.h"

#include <windowsx.h>

#include "base/ShellOpen.h"
#include "base/SupportLog.h"
#include "controls/BrowserHost.h"
#include "framework/Variant.h"

CStripPageDialog::CStripPageDialog(UINT templateId, CWnd* parent, const Manifest& manifest,
                                   const StripIds& stripIds, RectId pageRect)
    : CColorKeyDialog(templateId, parent),
      m_openLink(ShellOpen),
      m_strip(CButtonStrip::LinksOf(manifest)),
      m_stripIds(stripIds),
      m_pageRect(pageRect)
{
}

void CStripPageDialog::SetUpStrip()
{
    m_strip.Setup(*this, m_stripIds);
    SetTimer(CButtonStrip::kHoverTimer, CButtonStrip::kHoverPeriodMs);
}

void CStripPageDialog::SetUpPage(const std::wstring& page)
{
    SetUpBrowserHost(m_browser, m_uiController, page);
}

void CStripPageDialog::OnDocumentComplete(IDispatch*, VARIANT* url)
{
    const std::wstring address = url ? CVariant::ToString(*url) : std::wstring();
    // The blank document leaves the flag set, so the real page still counts as the first; later
    // documents do not move the browser again.
    if (address == L"about:blank" || !m_bPagePending)
        return;
    const LayoutRect place = thePosition.GetRect(m_pageRect);
    m_browser.MoveWindow(place.left, place.top, place.Width(), place.Height(), TRUE);
    m_bPagePending = FALSE;
}

void CStripPageDialog::OnNewWindow2(IDispatch*, VARIANT_BOOL* cancel)
{
    if (cancel)
        *cancel = VARIANT_TRUE;
}

void CStripPageDialog::OnNewWindow3(IDispatch*, VARIANT_BOOL* cancel, long, const std::wstring&,
                                    const std::wstring& url)
{
    // Cancelled before the address is looked at, so no window opens whether or not the link is
    // accepted.
    if (cancel)
        *cancel = VARIANT_TRUE;
    if (!OpenWebLink(url, m_openLink))
        SupportLog(L"page: a pop-up to an address other than http or https was dropped");
}

BOOL CStripPageDialog::PreTranslateMessage(MSG* msg)
{
    m_strip.ApplyHandCursor(*msg);
    return CColorKeyDialog::PreTranslateMessage(msg);
}

LRESULT CStripPageDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        m_strip.OnLButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_TIMER:
        m_strip.OnTimer();
        break;
    case WM_DESTROY: {
        // The base class handles the message first, so the strip still has its pictures during
        // that time.
        const LRESULT result = CColorKeyDialog::WindowProc(message, wParam, lParam);
        m_strip.OnDestroy();
        return result;
    }
    default:
        break;
    }
    return CColorKeyDialog::WindowProc(message, wParam, lParam);
}
