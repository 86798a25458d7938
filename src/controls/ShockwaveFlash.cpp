/*
 * Wraps the player's automation members as typed C++ calls. Each method passes a fixed dispatch
 * identifier and its arguments to the base class's InvokeMethod or SetProperty; no state is kept
 * here.
 */
#include "controls/ShockwaveFlash.h"

#include <windows.h>

namespace {

// These numbers must match the player's own: calls go out by number, so a wrong one reaches
// another member or fails.
constexpr DISPID kDispidLoadMovie = 142;
constexpr DISPID kDispidGetVariable = 152;
constexpr DISPID kDispidSetVariable = 151;
constexpr DISPID kDispidCallFunction = 198;
constexpr DISPID kDispidBackgroundColor = 123;
constexpr DISPID kDispidBGColor = 140;
constexpr DISPID kDispidWMode = 133;

constexpr CLSID kPlayerClassId = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Differs from the class identifier only in the first field, which ends in 6D instead of 6E.
constexpr IID kPlayerEventsId = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

} // namespace

const CLSID& CShockwaveFlash::ClassId()
{
    return kPlayerClassId;
}

const IID& CShockwaveFlash::EventsId()
{
    return kPlayerEventsId;
}

void CShockwaveFlash::LoadMovie(long layer, const std::wstring& url)
{
    InvokeMethod(kDispidLoadMovie, {layer, url});
}

std::wstring CShockwaveFlash::GetVariable(const std::wstring& name)
{
    return InvokeMethod<std::wstring>(kDispidGetVariable, {name});
}

void CShockwaveFlash::SetVariable(const std::wstring& name, const std::wstring& value)
{
    InvokeMethod(kDispidSetVariable, {name, value});
}

std::wstring CShockwaveFlash::CallFunction(const std::wstring& request)
{
    return InvokeMethod<std::wstring>(kDispidCallFunction, {request});
}

void CShockwaveFlash::SetBackgroundColor(long color)
{
    SetProperty(kDispidBackgroundColor, color);
}

// Takes the colour as text, through a different property than SetBackgroundColor uses.
void CShockwaveFlash::SetBGColor(const std::wstring& color)
{
    SetProperty(kDispidBGColor, color);
}

void CShockwaveFlash::SetWMode(const std::wstring& mode)
{
    SetProperty(kDispidWMode, mode);
}
