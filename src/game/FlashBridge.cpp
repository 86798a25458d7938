/*
 * Turns what the movie sends into actions. A request is matched to one command, which calls back
 * into the movie, ends the message loop or passes a value to the host. An FSCommand can only
 * trigger the user data callback.
 */
#include "game/FlashBridge.h"

#include <windows.h>

#include "game/FlashCommand.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "controls/ShockwaveFlash.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "controls/RelaunchNotice.h"

CFlashBridge::CFlashBridge(CFlashBridgeHost& host, CShockwaveFlash& flash)
    : m_relaunch(RelaunchSelf),
      m_host(host),
      m_flash(flash)
{
}

void CFlashBridge::OnFlashCall(const std::wstring& request)
{
    switch (FindFlashCommand(request)) {
    case FlashCommand::IsDesktop:
        // A failure is left to the event sink, which hands it back to the
        // player.
        InvokeMovie(m_flash, BuildMovieRequest(L"SetIsDesktop"));
        break;
    case FlashCommand::ExitGameToLogin:
        // A game that cannot hand over to the login stays open.
        if (RelaunchOrTell(m_relaunch, RelaunchVerb::ExitGameToLogin))
            ::PostQuitMessage(0);
        break;
    // PostQuitMessage only queues the end, so this call still returns to the movie before the loop
    // stops.
    case FlashCommand::WindowReturn:
        ::PostQuitMessage(0);
        break;
    case FlashCommand::SetSoundBtnOn:
        m_host.SetSoundButton(true);
        break;
    case FlashCommand::SetSoundBtnOff:
        m_host.SetSoundButton(false);
        break;
    case FlashCommand::SetTitleText:
        m_host.SetTitleText(ExtractStringValue(request, false));
        break;
    case FlashCommand::SetVerText:
        m_host.SetVersionText(ExtractStringValue(request, false));
        break;
    case FlashCommand::SyncDesktopTimer:
        // The parser clamps, so an oversized number reaches the host as the 32-bit limit.
        m_host.SetClockSeconds(ParseClockSeconds(ExtractStringValue(request, false)));
        break;
    case FlashCommand::None:
        break;
    }
}

void CFlashBridge::OnFSCommand(const std::wstring& command, const std::wstring&)
{
    // The callback is tested because calling an empty std::function throws.
    if (command == L"AddUserData" && m_sendUserData)
        m_sendUserData();
}
