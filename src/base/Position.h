// The 14 layout rectangles of the login and update dialogs.
#pragma once
#include <array>
#include <cstdint>

struct LayoutRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

// The rectangles by what they place. The values are the table's indices.
enum class RectId : short {
    OfficialSiteButton = 0,
    RechargeButton = 1,
    ForumButton = 2,
    CustomerServiceButton = 3,
    MinimizeButton = 4,
    CloseButton = 5,
    LoginBrowser = 6,
    UpdateBrowser = 7,
    FileSizeLabel = 8,
    FileSizeValue = 9,
    LoadSpeedLabel = 10,
    LoadSpeedValue = 11,
    DownloadingLabel = 12,
    ProgressMovie = 13,
};

class CPosition {
public:
    static constexpr int kRectCount = 14;

    CPosition();
    virtual ~CPosition();

    LayoutRect GetRect(short index) const { return m_rects[index]; }
    LayoutRect GetRect(RectId id) const { return m_rects[static_cast<short>(id)]; }

private:
    std::array<LayoutRect, kRectCount> m_rects;
};

// Defined in ConstantTables.cpp, which fixes the order of the tables.
extern const CPosition thePosition;
