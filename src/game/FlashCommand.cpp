/*
 * Finds commands by searching the request for each table name in turn, and reads clock values
 * digit by digit, clamped to 32 bits.
 */
#include "game/FlashCommand.h"

#include <cwctype>
#include <limits>

namespace {

struct CommandName {
    const wchar_t* name;
    FlashCommand command;
};

// The order decides between names that occur in the same request.
constexpr CommandName kCommands[] = {
    {L"IsDesktop", FlashCommand::IsDesktop},           {L"ExitGameToLogin", FlashCommand::ExitGameToLogin},
    {L"WindowReturn", FlashCommand::WindowReturn},     {L"SetSoundBtnOn", FlashCommand::SetSoundBtnOn},
    {L"SetSoundBtnOff", FlashCommand::SetSoundBtnOff}, {L"SetTitleText", FlashCommand::SetTitleText},
    {L"SetVerText", FlashCommand::SetVerText},         {L"SyncDesktopTimer", FlashCommand::SyncDesktopTimer},
};

} // namespace

FlashCommand FindFlashCommand(const std::wstring& request)
{
    // No table name contains another, so order matters only when a request holds two separate
    // names.
    for (const CommandName& entry : kCommands) {
        if (request.find(entry.name) != std::wstring::npos)
            return entry.command;
    }
    return FlashCommand::None;
}

std::int32_t ParseClockSeconds(const std::wstring& text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<std::wint_t>(text[i])))
        ++i;
    bool negative = false;
    // One sign at most: "+-5" stops at the minus and gives 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    std::int64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (!overflow) {
            value = value * 10 + (text[i] - L'0');
            // 2147483648 passes, because with a minus it is the valid lower limit; without one the
            // check below turns it into 2147483647. Beyond that, digits are skipped without being
            // added, so the 64-bit value cannot overflow however long the text is.
            if (value > kMax + 1)
                overflow = true;
        }
    }
    if (negative)
        value = -value;
    if (overflow || value > kMax)
        return negative ? static_cast<std::int32_t>(kMin) : static_cast<std::int32_t>(kMax);
    if (value < kMin)
        return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}
