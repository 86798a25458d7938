// Measuring a control's caption in the control's own font, and placing the
// controls of one dialog row so that each caption fits (base/RowFit.h).
#pragma once
#include <windows.h>

#include <initializer_list>

enum class ControlContent {
    Label,      // a static text: the text alone
    CheckBox,   // the check mark, then the text
    PushButton, // the caption inside the button's edges
    Value,      // keeps its width; only moves out of the way
};

struct RowControl {
    HWND control;
    ControlContent content;
};

// The pixels the control's caption takes, in the font the control draws it
// with (WM_GETFONT; the system font when it has none).
SIZE MeasureControlText(HWND control);

// The same, broken into lines at words within `width` pixels as a static
// text breaks it.
SIZE MeasureWrappedControlText(HWND control, int width);

// The width the control needs to show its caption whole.
int NeededControlWidth(HWND control, ControlContent content);

// Places one row of the dialog's controls, left to right: each stays where
// its caption fits, the rest widen within the dialog's client area and push
// what follows them. Horizontal only; the controls keep their heights.
void FitControlRow(HWND dialog, std::initializer_list<RowControl> row);

// The same between the pixel columns low and limit of the dialog's client
// area, for a dialog laid out for a size it only gets after it was made.
void FitControlRowWithin(HWND dialog, int low, int limit, std::initializer_list<RowControl> row);
