/*
 * Measures captions with the font each control draws in and lays out a dialog row from the
 * results. FitControlRow takes the client area less a margin as its bounds, and
 * FitControlRowWithin collects the positions and needed widths, lets FitRow adjust the spans, and
 * moves the controls that changed.
 */
#include "framework/ControlFit.h"

#include <string>
#include <vector>

#include "base/RowFit.h"

namespace {

// Dialog units, as the dialog's own templates are laid out.
constexpr int kGapDlu = 3;
constexpr int kMarginDlu = 6;

// Falls back to two pixels a unit when the dialog cannot map them, so a margin of 6 becomes 12.
int DialogUnitsToPixels(HWND dialog, int units)
{
    RECT r = {0, 0, units, 0};
    if (!::MapDialogRect(dialog, &r))
        return units * 2;
    return r.right;
}

RECT RectInParent(HWND control, HWND parent)
{
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

namespace {

// The caption's extent in the control's font: on one line (width 0), or
// broken into lines at words as a static text does within `width`.
SIZE MeasureCaption(HWND control, int width)
{
    SIZE size = {};
    const int length = ::GetWindowTextLengthW(control);
    // One extra character holds the terminating null; the resize then cuts the string to what was
    // really copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), length + 1)));
    HDC dc = ::GetDC(control);
    if (!dc)
        return size;
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    if (width > 0) {
        // DT_CALCRECT draws nothing and only adjusts the rectangle; a single word wider than
        // `width` widens it.
        RECT r = {0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                    DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        size = {r.right - r.left, r.bottom - r.top};
    } else {
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size;
}

} // namespace

SIZE MeasureControlText(HWND control)
{
    return MeasureCaption(control, 0);
}

SIZE MeasureWrappedControlText(HWND control, int width)
{
    // Zero would select the one-line measurement, so widths below 1 become 1.
    return MeasureCaption(control, width > 0 ? width : 1);
}

int NeededControlWidth(HWND control, ControlContent content)
{
    const int text = MeasureControlText(control).cx;
    // Room the system draws around a caption: the check box's mark and the
    // space after it; a button's edge and focus rectangle on either side.
    const int edge = ::GetSystemMetrics(SM_CXEDGE);
    switch (content) {
    case ControlContent::Label:
        return text;
    case ControlContent::CheckBox:
        // With a check mark of 15, an edge of 2 and a text of 60 pixels this gives 15 + 6 + 60 =
        // 81.
        return ::GetSystemMetrics(SM_CXMENUCHECK) + 3 * edge + text;
    case ControlContent::PushButton:
        return text + 6 * edge;
    // A value asks for no width of its own and gets 0.
    case ControlContent::Value:
        break;
    }
    return 0;
}

void FitControlRow(HWND dialog, std::initializer_list<RowControl> row)
{
    RECT client = {};
    ::GetClientRect(dialog, &client);
    const int margin = DialogUnitsToPixels(dialog, kMarginDlu);
    FitControlRowWithin(dialog, margin, client.right - margin, row);
}

void FitControlRowWithin(HWND dialog, int low, int limit, std::initializer_list<RowControl> row)
{
    // Both lists follow the order of `row`, so one index serves all three. Everything is measured
    // before anything moves.
    std::vector<RowSpan> spans;
    std::vector<RECT> rects;
    for (const RowControl& item : row) {
        const RECT r = RectInParent(item.control, dialog);
        rects.push_back(r);
        spans.push_back({r.left, r.right, NeededControlWidth(item.control, item.content)});
    }
    FitRow(spans, DialogUnitsToPixels(dialog, kGapDlu), low, limit);

    size_t i = 0;
    for (const RowControl& item : row) {
        const RECT& before = rects[i];
        const RowSpan& after = spans[i];
        // Controls whose span is unchanged are not touched, which spares them a needless repaint.
        if (after.left != before.left || after.right != before.right)
            ::SetWindowPos(item.control, nullptr, after.left, before.top, after.right - after.left,
                           before.bottom - before.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ++i;
    }
}
