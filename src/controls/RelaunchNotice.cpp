/*
 * Runs the relaunch callback once and turns a false result into a warning box, so callers need
 * only the returned bool.
 */
#include "controls/RelaunchNotice.h"

#include <windows.h>

#include "base/Language.h"
#include "framework/MessageBox.h"

void TellRelaunchFailed()
{
    AfxMessageBox(theLanguage.GetText(TextId::RelaunchFailed), MB_OK | MB_ICONWARNING);
}

bool RelaunchOrTell(const RelaunchFn& relaunch, const std::wstring& verb)
{
    if (!relaunch || relaunch(verb))
        return true;
    TellRelaunchFailed();
    return false;
}
