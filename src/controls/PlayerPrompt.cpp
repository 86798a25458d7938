/*
 * Asks one Yes/No question and, on Yes only, opens the download page before posting the quit
 * message; No changes nothing.
 */
#include "controls/PlayerPrompt.h"

#include <windows.h>

#include "base/Addresses.h"
#include "base/Language.h"
#include "base/ShellOpen.h"
#include "framework/MessageBox.h"

bool OfferPlayerDownload(const std::function<void(const std::wstring&)>& open)
{
    if (AfxMessageBox(theLanguage.GetText(TextId::PlayerTooOld), MB_YESNO) != IDYES)
        return false;
    OpenWebLink(GetPlayerDownloadPage(), open);
    ::PostQuitMessage(0);
    return true;
}
