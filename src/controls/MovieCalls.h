// Calls from the client into a movie through the player's external
// interface, and the exit confirmation whose text the game movie supplies.
#pragma once
#include <string>

class CShockwaveFlash;
class CWnd;

// CallFunction with `request`; returns the movie's XML reply. Throws the
// dispatch error when the call fails.
std::wstring InvokeMovie(CShockwaveFlash& flash, const std::wstring& request);
// The no-argument request for `functionName` through InvokeMovie.
std::wstring CallMovieFunction(CShockwaveFlash& flash, const std::wstring& functionName);
// The player's "$version" variable, e.g. "WIN 10,1,102,65"; empty when the
// player cannot report it (callers treat that like a version too old).
std::wstring GetPlayerVersion(CShockwaveFlash& flash);
// Asks the movie ("getUnfinishedInfo") for its exit text and shows it in a
// Yes/No box owned by `gameDialog` under the caption "Confirm to exit game?";
// when the movie cannot answer, the client's own question is shown instead.
// True when the user chose Yes.
bool ConfirmExit(CWnd& gameDialog, CShockwaveFlash& flash);
