// The FlashCall request matching: which command a movie's request names,
// and the argument the game window then reads out of it.
// Input: request, 0xFF, text added around it (split in two at its middle).
#include "FuzzText.h"
#include "controls/MovieRequest.h"
#include "game/FlashCommand.h"

namespace {

const wchar_t* const kNames[] = {L"IsDesktop",      L"ExitGameToLogin", L"WindowReturn", L"SetSoundBtnOn",
                                 L"SetSoundBtnOff", L"SetTitleText",    L"SetVerText",   L"SyncDesktopTimer"};

// 0 for none, else the table position counted from 1.
int Rank(FlashCommand command)
{
    return static_cast<int>(command);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 2);
    const std::wstring& request = texts[0];

    const FlashCommand command = FindFlashCommand(request);
    const int rank = Rank(command);
    FUZZ_CHECK(rank >= 0 && rank <= 8);
    // The command found is named in the request, and no earlier one is.
    for (int k = 1; k <= 8; ++k) {
        const bool named = request.find(kNames[k - 1]) != std::wstring::npos;
        if (k < rank || rank == 0)
            FUZZ_CHECK(!named);
        if (k == rank)
            FUZZ_CHECK(named);
    }

    // More text around a request can only bring an earlier command forward.
    const std::wstring& extra = texts[1];
    const std::wstring wrapped = extra.substr(0, extra.size() / 2) + request + extra.substr(extra.size() / 2);
    const int wrappedRank = Rank(FindFlashCommand(wrapped));
    if (rank != 0)
        FUZZ_CHECK(wrappedRank != 0 && wrappedRank <= rank);

    // The commands with an argument read it as the game window does.
    if (command == FlashCommand::SetTitleText || command == FlashCommand::SetVerText ||
        command == FlashCommand::SyncDesktopTimer) {
        const std::wstring value = ExtractStringValue(request, false);
        FUZZ_CHECK(value.size() <= request.size());
        if (command == FlashCommand::SyncDesktopTimer &&
            value.find_first_of(L"0123456789") == std::wstring::npos)
            FUZZ_CHECK(ParseClockSeconds(value) == 0);
    }

    // A request the movie builds for a command is taken as that command
    // unless its argument names an earlier one.
    for (int k = 1; k <= 8; ++k) {
        const std::wstring built = BuildMovieRequest(kNames[k - 1], request);
        const int builtRank = Rank(FindFlashCommand(built));
        FUZZ_CHECK(builtRank == (rank != 0 && rank < k ? rank : k));
    }
    return 0;
}
