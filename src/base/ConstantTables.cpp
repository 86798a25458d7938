// The three constant tables: the layout rectangles, the texts and the
// client's identity. They live in this one file on purpose: C++ orders the
// construction of globals only within a translation unit, and these must be
// built in the order below (and destroyed in the reverse one). Language.h,
// Position.h and ClientIdentity.h therefore have no source file of their own.
#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/Position.h"

#include "BuildSettings.h"

CPosition::CPosition()
{
    static constexpr LayoutRect kRects[kRectCount] = {
        {298, 117, 366, 142}, // official-site link button
        {374, 117, 442, 142}, // recharge link button
        {585, 117, 653, 142}, // forum link button
        {660, 117, 728, 142}, // customer-service link button
        {718, 103, 734, 118}, // minimise button
        {738, 103, 754, 118}, // close button
        {272, 153, 756, 513}, // login dialog's web browser
        {272, 153, 728, 333}, // update dialog's web browser
        {327, 435, 387, 450}, // "File Size" label
        {387, 435, 517, 450}, // file-size value
        {327, 455, 407, 470}, // "Load Speed" label
        {407, 455, 487, 470}, // speed value, after the label's rectangle
        {461, 370, 596, 386}, // "Downloading updates…" label
        {274, 385, 755, 435}, // progress movie
    };
    m_rects.fill(LayoutRect{});
    for (int i = 0; i < kRectCount; ++i)
        m_rects[i] = kRects[i];
}

CPosition::~CPosition() = default;

CLanguage::CLanguage()
{
    static const wchar_t* const kTexts[kTextCount] = {
        L"Confirm to exit game?",
        L"You are about to exit the game. Continue?",
        L"Sound",
        L"Hide Window",
        L"Minimize",
        L"Restore",
        L"Close",
        L"\n\n   Cleaning up, please wait\u2026",
        L"Unable to determine the version of your ** OR the version is too low. "
        L"Please install the newest version of ** before playing.",
        L"Game Client",
        L"For best use, ensure notifications and icons are enabled.",
        L"Click on the bubble next to the wrench icon.",
        L"Downloading updates\u2026",
        L"Durur Erode Zidira.exe",
        L"File Size",
        L"Load Speed",
        L"Game Version",
        L"Refresh",
        L"Hide/Unhide (&F9)",
        L"Clear Cache",
        L"Activate Hints",
        L"Flash Settings",
        L"Close",
        L"Clear Browser Cache",
        L"Begin Clean-up",
        L"Clear Flash Cache",
        L"You are about to delete all cache files. To continue, type \"yes\" below.",
        L"You are about to exit the game. Select an option:",
        L"Stay logged in, just minize the game.",
        L"Exit the game.",
        L"Remember my selection.",
        L"Quit?",
        L"Cancel",
        L"Strathvane",
        L"Maximize",
        L"Settings",
        L"Restore Down",
        L"Enable Sound",
        L"Disable Sound",
        L"Disable Reminder",
        L"Cache Cleaning Tool",
        L"The game is updating. Do you confirm in exiting this update?",
        L"Set successfully\uFF01\n\nSettings will need to be reselected once exiting the game.",
        L"the network is busy. please clean te cached and re-open it\uFF01",
        L"Strathvane is still running, are you sure you want to quit?",
        L"Games client update failed, please go to the official website to download the best version!",
        L"Your user profile's application data folder could not be found. The game client cannot update "
        L"itself until it can be found.",
        L"The game client could not start a new copy of itself. Please start it again from its shortcut.",
        L"The game client is being updated. Please wait until the update has finished.",
        L"The web browser component of Windows could not be started, so the login page cannot be shown.",
        L"The update information from the server could not be verified. Please try again later.",
    };
    for (int i = 0; i < kTextCount; ++i)
        m_texts[i] = kTexts[i];
}

CLanguage::~CLanguage() = default;

CClientIdentity::CClientIdentity()
    : m_strPublisher(L"Kestrune"),
      m_strGameCode(L"quellstone"),
      m_strUpdateBaseUrl(TARNWICK_UPDATE_SERVER_ORIGIN L"/updates/quellstone/"),
      m_bShowLinkButtons(true)
{
}

CClientIdentity::~CClientIdentity() = default;

const CPosition thePosition;
const CLanguage theLanguage;
const CClientIdentity theIdentity;
