/*
 * Runs a strip of picture buttons by rectangle, not by the controls' own messages. Setup must come
 * first: it stores the dialog, loads the pictures and fills the rectangles that the hover, cursor
 * and click tests share. After that the dialog's timer swaps pictures by cursor position, and a
 * button press leads to a web link, a minimise of the parent window or a quit question. One slot
 * index picks the control, pictures and rectangle, and for the link slots the address too.
 */
#include <windows.h>

#include "frame/ButtonStrip.h"

#include <utility>

#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/Position.h"
#include "base/ShellOpen.h"
#include "framework/WinApp.h"
#include "resource.h"

namespace {

struct SlotPictures {
    UINT normal;
    UINT hover;
};
// Rows must stay in slot order: Setup pairs row i with controlIds[i] and rectangle i.
constexpr SlotPictures kPictures[kStripSlotCount] = {
    {IDB_OFFICIAL, IDB_OFFICIAL_HOVER}, {IDB_RECHARGE, IDB_RECHARGE_HOVER}, {IDB_FORUM, IDB_FORUM_HOVER},
    {IDB_SERVICE, IDB_SERVICE_HOVER},   {IDB_MINIMIZE, IDB_MINIMIZE_HOVER}, {IDB_CLOSE, IDB_CLOSE_HOVER},
};

} // namespace

CButtonStrip::Links CButtonStrip::LinksOf(const Manifest& manifest)
{
    return {manifest.officialSite, manifest.rechargePage, manifest.forum, manifest.customerService};
}

CButtonStrip::CButtonStrip(Links links) : m_openLink(ShellOpen), m_links(std::move(links)) {}

CButtonStrip::~CButtonStrip()
{
    // The dialog's window may outlive its members for a moment: its
    // controls must not keep pictures that are about to be deleted.
    for (const Slot& slot : m_slots) {
        if (slot.control && ::IsWindow(slot.control))
            ::SendMessageW(slot.control, STM_SETIMAGE, IMAGE_BITMAP, 0);
    }
}

void CButtonStrip::Setup(CWnd& dialog, const std::array<UINT, kStripSlotCount>& controlIds)
{
    m_pDialog = &dialog;
    const HINSTANCE instance = AfxGetInstanceHandle();
    for (int i = 0; i < kStripSlotCount; ++i) {
        Slot& slot = m_slots[i];
        slot.control = dialog.GetDlgItem(static_cast<int>(controlIds[i]));
        // Pictures and rectangle are filled in before the control test, so a slot has them even
        // when the dialog lacks its control.
        slot.normal.Reset(::LoadBitmapW(instance, MAKEINTRESOURCEW(kPictures[i].normal)));
        slot.hover.Reset(::LoadBitmapW(instance, MAKEINTRESOURCEW(kPictures[i].hover)));
        m_rects[i] = thePosition.GetRect(static_cast<short>(i));
        if (!slot.control)
            continue;
        // A static control shows a bitmap from STM_SETIMAGE only with the SS_BITMAP style, so the
        // style is set first.
        const LONG_PTR style = ::GetWindowLongPtrW(slot.control, GWL_STYLE);
        ::SetWindowLongPtrW(slot.control, GWL_STYLE, style | SS_BITMAP);
        ::SendMessageW(slot.control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(slot.normal.Get()));
        const LayoutRect& r = m_rects[i];
        ::MoveWindow(slot.control, r.left, r.top, r.Width(), r.Height(), TRUE);
        if (i < kStripLinkCount)
            ::ShowWindow(slot.control, theIdentity.ShowLinkButtons() ? SW_SHOW : SW_HIDE);
    }
}

bool CButtonStrip::IsOverButton(POINT clientPoint) const
{
    return !SlotsAt(m_rects, clientPoint.x, clientPoint.y).empty();
}

POINT CButtonStrip::CursorInDialog() const
{
    POINT point = {};
    ::GetCursorPos(&point);
    // Without a dialog window the point stays in screen coordinates.
    if (m_pDialog && m_pDialog->m_hWnd)
        ::ScreenToClient(m_pDialog->m_hWnd, &point);
    return point;
}

void CButtonStrip::OnHoverTick()
{
    const POINT point = CursorInDialog();
    for (int i = 0; i < kStripSlotCount; ++i) {
        const Slot& slot = m_slots[i];
        if (!slot.control)
            continue;
        const bool over = RectContains(m_rects[i], point.x, point.y);
        const HGDIOBJ image = over ? slot.hover.Get() : slot.normal.Get();
        ::SendMessageW(slot.control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    }
}

void CButtonStrip::OpenLink(int slot) const
{
    // A manifest value naming a program or a file is ignored like an empty
    // link.
    OpenWebLink(m_links[slot], m_openLink);
}

void CButtonStrip::ConfirmQuit() const
{
    if (!m_pDialog)
        return;
    const int answer = m_pDialog->MessageBox(theLanguage.GetText(TextId::StillRunningQuestion),
                                             theLanguage.GetText(TextId::QuitCaption), MB_OKCANCEL);
    // Cancel or closing the box leaves the client running.
    if (answer == IDOK)
        ::PostQuitMessage(0);
}

void CButtonStrip::OnClick(POINT clientPoint)
{
    // Independent tests in slot order: a point in two rectangles does both.
    for (int slot : SlotsAt(m_rects, clientPoint.x, clientPoint.y)) {
        // Link slots index m_links directly: a press in slot 2 opens the forum link. This test
        // keeps other slots away from OpenLink, which does no range check.
        if (slot < kStripLinkCount) {
            OpenLink(slot);
        } else if (slot == kSlotMinimize) {
            if (m_pDialog && m_pDialog->m_hWnd) {
                // The parent window is minimised, not the dialog. The command is posted, so this
                // press is finished before the parent acts on it.
                if (const HWND parent = m_pDialog->GetParent())
                    ::PostMessageW(parent, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            }
        } else if (slot == kSlotClose) {
            ConfirmQuit();
        }
    }
}

// Must run while the window still exists, as KillTimer needs its handle.
void CButtonStrip::OnDestroy()
{
    if (m_pDialog && m_pDialog->m_hWnd)
        m_pDialog->KillTimer(kHoverTimer);
}

void CButtonStrip::ApplyHandCursor(const MSG& msg) const
{
    if (msg.message != WM_MOUSEMOVE)
        return;
    // The message's coordinates are relative to the window that got it, which may be a child
    // control, so the position is read afresh in dialog coordinates.
    if (IsOverButton(CursorInDialog()))
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
}
