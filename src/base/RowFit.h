// Controls that share a row of a dialog, placed so that each one's content
// (a label's text, a check box's mark and text, a button's caption) fits
// it and no control reaches into the next. Dialog units are fixed, but the
// pixels a text takes depend on the fonts the machine has.
#pragma once
#include <vector>

struct RowSpan {
    int left = 0;
    int right = 0;
    // The width the content needs; 0 for a control that keeps its width
    // (a value shown after its label).
    int needed = 0;
};

// Spans of one row, left to right, in pixels. A span moves right only as far
// as the content before it needs, plus gap; a span narrower than its content
// is widened; one that reaches into its successor is cut back to it. When
// the row then passes limit it is pulled left, no further than low; what
// still does not fit ends at limit. Spans whose content fits where they are
// keep their places.
void FitRow(std::vector<RowSpan>& row, int gap, int low, int limit);
