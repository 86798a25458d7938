#include "base/RowFit.h"

#include <algorithm>
#include <cstddef>

namespace {

// The width a span cannot give up.
int Kept(const RowSpan& span)
{
    return span.needed > 0 ? span.needed : span.right - span.left;
}

} // namespace

void FitRow(std::vector<RowSpan>& row, int gap, int low, int limit)
{
    if (row.empty())
        return;
    const std::size_t count = row.size();
    std::vector<int> lefts(count);
    // Left to right: each starts where it is, or after the content before it.
    for (std::size_t i = 0; i < count; ++i) {
        lefts[i] = row[i].left;
        if (i > 0)
            lefts[i] = std::max(lefts[i], lefts[i - 1] + Kept(row[i - 1]) + gap);
    }
    // Right to left: pull back what passes the limit.
    if (lefts[count - 1] + Kept(row[count - 1]) > limit) {
        lefts[count - 1] = limit - Kept(row[count - 1]);
        for (std::size_t i = count - 1; i-- > 0;)
            lefts[i] = std::min(lefts[i], lefts[i + 1] - gap - Kept(row[i]));
        // Out of room: the first stops at low and the rest follow it again.
        if (lefts[0] < low) {
            lefts[0] = low;
            for (std::size_t i = 1; i < count; ++i)
                lefts[i] = std::max(lefts[i], lefts[i - 1] + Kept(row[i - 1]) + gap);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        RowSpan& span = row[i];
        const int width = std::max(span.right - span.left, span.needed);
        span.left = lefts[i];
        span.right = span.left + width;
        const int end = i + 1 < count ? lefts[i + 1] : limit;
        if (span.right > end)
            span.right = std::max(span.left, end);
    }
}
