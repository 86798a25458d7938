// The Shockwave Flash player control of a dialog, called by dispatch
// identifier. Every call throws the dispatch error when the control fails
// it (for CallFunction: the movie does not publish the function, or no
// movie is loaded).
#pragma once
#include <windows.h>
#include <string>

#include "framework/OleControlWnd.h"

class CShockwaveFlash : public COleControlWnd {
public:
    // {D27CDB6E-AE6D-11CF-96B8-444553540000}
    static const CLSID& ClassId();
    // The player's event interface {D27CDB6D-AE6D-11CF-96B8-444553540000}.
    static const IID& EventsId();

    void LoadMovie(long layer, const std::wstring& url);
    std::wstring GetVariable(const std::wstring& name);
    void SetVariable(const std::wstring& name, const std::wstring& value);
    std::wstring CallFunction(const std::wstring& request);
    void SetBackgroundColor(long color);
    void SetBGColor(const std::wstring& color);
    void SetWMode(const std::wstring& mode);
};
