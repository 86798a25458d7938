/*
 * Sends requests to the Flash movie and treats CDispatchException as the sign that a call failed,
 * with a fallback where the caller can go on without an answer.
 */
#include "game/MovieCalls.h"

#include <windows.h>

#include "app/Language.h"
#include "framework/DispatchException.h"
#include "framework/Wnd.h"
#include "game/MovieRequest.h"
#include "game/ShockwaveFlash.h"

namespace {

constexpr int kTextExitCaption = 0; // "Confirm to exit game?"
constexpr int kTextExitQuestion = 1; // "You are about to exit the game. Continue?"

} // namespace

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
    // A failed read gives an empty text, which PlayerNeedsUpdate counts as needing an update.
    try {
        return flash.GetVariable(L"$version");
    } catch (const CDispatchException&) {
        return {};
    }
}

bool ConfirmExit(CWnd& gameDialog, CShockwaveFlash& flash)
{
    const std::wstring caption = theLanguage.GetText(kTextExitCaption);
    std::wstring reply;
    try {
        // Only this call is inside the try: a movie that cannot answer gets the client's own
        // question, otherwise the movie's reply is the question.
        reply = CallMovieFunction(flash, L"getUnfinishedInfo");
    } catch (const CDispatchException&) {
        return gameDialog.MessageBox(theLanguage.GetText(kTextExitQuestion), caption, MB_YESNO) == IDYES;
    }
    return gameDialog.MessageBox(ExtractStringValue(reply, true), caption, MB_YESNO) == IDYES;
}
