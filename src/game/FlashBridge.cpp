#include "game/FlashBridge.h"

#include <windows.h>

#include "framework/Wnd.h"
#include "game/FlashCommand.h"
#include "game/GameMessages.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "controls/ShockwaveFlash.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"

CFlashBridge::CFlashBridge(CWnd& gameWindow, CShockwaveFlash& flash)
    : m_relaunch(RelaunchSelf),
      m_gameWindow(gameWindow),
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
        if (m_relaunch)
            m_relaunch(RelaunchVerb::ExitGameToLogin);
        ::PostQuitMessage(0);
        break;
    case FlashCommand::WindowReturn:
        ::PostQuitMessage(0);
        break;
    case FlashCommand::SetSoundBtnOn:
        m_gameWindow.SendMessageW(WM_SOUND_BUTTON_ON);
        break;
    case FlashCommand::SetSoundBtnOff:
        m_gameWindow.SendMessageW(WM_SOUND_BUTTON_OFF);
        break;
    case FlashCommand::SetTitleText:
        m_gameWindow.SetWindowTextW(ExtractStringValue(request, false));
        // The title bar is drawn by the window itself: repaint it now.
        m_gameWindow.SendMessageW(WM_NCPAINT, 0, 0);
        break;
    case FlashCommand::SetVerText: {
        const std::wstring value = ExtractStringValue(request, false);
        m_gameWindow.SendMessageW(WM_SET_VERSION_TEXT, reinterpret_cast<WPARAM>(value.c_str()));
        break;
    }
    case FlashCommand::SyncDesktopTimer: {
        const LONG_PTR seconds = ParseClockSeconds(ExtractStringValue(request, false));
        m_gameWindow.SendMessageW(WM_SET_CLOCK, static_cast<WPARAM>(seconds));
        break;
    }
    case FlashCommand::None:
        break;
    }
}

void CFlashBridge::OnFSCommand(const std::wstring& command, const std::wstring&)
{
    if (command == L"AddUserData" && m_sendUserData)
        m_sendUserData();
}
