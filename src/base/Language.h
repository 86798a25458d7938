// The client's user-interface texts. Immutable after static initialisation.
#pragma once
#include <array>
#include <string>

// Every text of the table, by what it says. The values are the table's
// indices and never change.
enum class TextId : int {
    ExitCaption = 0,  // "Confirm to exit game?"
    ExitQuestion = 1, // "You are about to exit the game. Continue?"
    Sound = 2,
    HideWindow = 3,
    Minimize = 4,
    Restore = 5,
    Close = 6,
    CleaningNotice = 7, // "\n\n   Cleaning up, please wait…"
    PlayerTooOld = 8,   // the Flash player is missing or too old
    GameClient = 9,     // "Game Client"
    NotificationHint = 10,
    BubbleHint = 11,
    DownloadingUpdates = 12,
    DownloadName = 13,
    FileSize = 14,
    LoadSpeed = 15,
    GameVersion = 16,
    Refresh = 17,
    HideUnhide = 18, // "Hide/Unhide (&F9)"
    ClearCache = 19,
    ActivateHints = 20,
    FlashSettings = 21,
    CloseMenu = 22,
    ClearBrowserCache = 23,
    BeginCleanUp = 24,
    ClearFlashCache = 25,
    CleanPrompt = 26, // type "yes" to continue
    ExitOptions = 27,
    ExitMinimize = 28,
    ExitGame = 29,
    RememberSelection = 30,
    QuitCaption = 31, // "Quit?"
    Cancel = 32,
    GameName = 33, // "Strathvane"
    Maximize = 34,
    Settings = 35,
    RestoreDown = 36,
    EnableSound = 37,
    DisableSound = 38,
    DisableReminder = 39,
    CacheCleaningTool = 40,
    UpdateQuitQuestion = 41,
    SetSuccessfully = 42,
    NetworkBusy = 43,
    StillRunningQuestion = 44,
    UpdateFailed = 45,
    NoDataFolder = 46,       // the user's application data folder cannot be found
    RelaunchFailed = 47,     // the next instance could not be started
    UpdateInProgress = 48,   // another start of this user is updating the client
    BrowserMissing = 49,     // the login page cannot be shown without a browser
    ManifestUnverified = 50, // the server's manifest is not signed by the publisher
};

class CLanguage {
public:
    static constexpr int kTextCount = 51;

    CLanguage();
    virtual ~CLanguage();

    std::wstring GetText(TextId id) const { return m_texts[static_cast<int>(id)]; }

private:
    std::array<std::wstring, kTextCount> m_texts;
};

// Defined in ConstantTables.cpp, which fixes the order of the tables.
extern const CLanguage theLanguage;
