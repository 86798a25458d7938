// The 14 layout rectangles of the login and update dialogs.
#pragma once
#include <array>
#include <cstdint>

struct LayoutRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // Right and bottom are exclusive: left 10 and right 110 make a width of 100.
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

class CPosition {
public:
    static constexpr int kRectCount = 14;

    CPosition();
    virtual ~CPosition();

    // Returns a copy. The index is not checked and must lie between 0 and 13.
    LayoutRect GetRect(short index) const { return m_rects[index]; }

private:
    std::array<LayoutRect, kRectCount> m_rects;
};

extern const CPosition thePosition;
