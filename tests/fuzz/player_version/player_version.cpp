// The player version check of the game window: any "$version" text, read as
// four numbers and compared with the minimum.
// Input: version text, 0xFF, text appended after a comma.
#include <cstdio>

#include "FuzzText.h"
#include "game/PlayerVersion.h"

namespace {

std::wstring Render(const std::wstring& word, const PlayerVersionNumbers& numbers)
{
    return word + L" " + std::to_wstring(numbers[0]) + L"," + std::to_wstring(numbers[1]) + L"," +
           std::to_wstring(numbers[2]) + L"," + std::to_wstring(numbers[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 2);
    const std::wstring& text = texts[0];

    const std::optional<PlayerVersionNumbers> version = ParsePlayerVersion(text);
    const bool needsUpdate = PlayerNeedsUpdate(text);
    FUZZ_CHECK(needsUpdate == (!version || *version < kMinimumPlayerVersion));
    // Leading white space is skipped.
    FUZZ_CHECK(ParsePlayerVersion(L" \t" + text) == version);
    if (!version)
        return 0;

    // The numbers written out again read back the same, with any word.
    FUZZ_CHECK(ParsePlayerVersion(Render(L"WIN", *version)) == version);
    FUZZ_CHECK(ParsePlayerVersion(Render(L"LNX", *version) + L"," + texts[1]) == version);
    // Anything after the fourth number that does not continue it is ignored.
    FUZZ_CHECK(ParsePlayerVersion(text + L"," + texts[1]) == version);
    FUZZ_CHECK(ParsePlayerVersion(text + L" r" + texts[1]) == version);

    // A newer player never needs an update where an older one passes.
    for (std::size_t k = 0; k < 4; ++k) {
        PlayerVersionNumbers newer = *version;
        if (newer[k] == 0xFFFFFFFFu)
            continue;
        ++newer[k];
        for (std::size_t j = k + 1; j < 4; ++j)
            newer[j] = 0;
        FUZZ_CHECK(*version < newer);
        if (!needsUpdate)
            FUZZ_CHECK(!PlayerNeedsUpdate(Render(L"WIN", newer)));
    }
    return 0;
}
