// The command line every hand-over between client instances uses:
//   "Norvale1.0 " + verb + " " + '"' + path + '"'
// The program to run is always named separately when the process is started,
// so the receiving instance sees three items: the word, the verb, the path.
#pragma once
#include <string>
#include <vector>

namespace RelaunchVerb {
inline constexpr const wchar_t* StartNewVersion = L"StartNewVersion";
inline constexpr const wchar_t* ReStart = L"ReStart";
inline constexpr const wchar_t* Refresh = L"refresh";
inline constexpr const wchar_t* ExitGameToLogin = L"ExitGameToLogin";
inline constexpr const wchar_t* StartTempPathFile = L"StartTempPathFile";
} // namespace RelaunchVerb

std::wstring BuildRelaunchCommandLine(const std::wstring& verb, const std::wstring& path);

// How a starting instance reads its command line (split into items).
enum class StartKind {
    PlainStart,        // one item: the update decision is taken
    Relaunch,          // two or more items, running from elsewhere: go to the login
    RelaunchAndInstall // two or more items, running from the data folder: install over the target
};

// runningFolder and dataFolder are compared exactly, case included.
StartKind ClassifyStart(std::size_t itemCount, const std::wstring& runningFolder,
                        const std::wstring& dataFolder);

// The path a freshly downloaded copy installs itself over: with exactly two
// items the installed path from the registry, with three or more the third.
std::wstring ChooseCopyTarget(const std::vector<std::wstring>& items, const std::wstring& installedPath);
