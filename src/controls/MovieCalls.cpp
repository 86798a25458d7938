/*
 * Sends requests to the Flash movie and reads its answers. The calls build on one another, from
 * the raw request up to the exit question, and dispatch errors pass through until GetPlayerVersion
 * or ConfirmExit turns them into a fallback.
 */
#include "controls/MovieCalls.h"

#include <windows.h>

#include "base/Language.h"
#include "framework/DispatchException.h"
#include "framework/Wnd.h"
#include "controls/MovieRequest.h"
#include "controls/ShockwaveFlash.h"

std::wstring InvokeMovie(CShockwaveFlash& flash, const std::wstring& request)
{
    return flash.CallFunction(request);
}

std::wstring CallMovieFunction(CShockwaveFlash& flash, const std::wstring& functionName)
{
    return InvokeMovie(flash, BuildMovieRequest(functionName));
}

std::wstring GetPlayerVersion(CShockwaveFlash& flash)
{
    try {
        return flash.GetVariable(L"$version");
    } catch (const CDispatchException&) {
        return {};
    }
}

bool ConfirmExit(CWnd& gameDialog, CShockwaveFlash& flash)
{
    const std::wstring caption = theLanguage.GetText(TextId::ExitCaption);
    std::wstring reply;
    try {
        reply = CallMovieFunction(flash, L"getUnfinishedInfo");
    } catch (const CDispatchException&) {
        return gameDialog.MessageBox(theLanguage.GetText(TextId::ExitQuestion), caption, MB_YESNO) == IDYES;
    }
    // A reply without a complete string element gives an empty message; true turns each written
    // "\n" into a line break.
    return gameDialog.MessageBox(ExtractStringValue(reply, true), caption, MB_YESNO) == IDYES;
}
