/*
 * Hands a link on only after the web address check.
 */
#include "base/ShellOpen.h"

#include <windows.h>
#include <shellapi.h>

#include "base/WebLink.h"

void ShellOpen(const std::wstring& link)
{
    ::ShellExecuteW(nullptr, L"OPEN", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool OpenWebLink(const std::wstring& link, const std::function<void(const std::wstring&)>& open)
{
    // An empty function is refused too: calling it would throw.
    if (!IsWebLink(link) || !open)
        return false;
    open(link);
    return true;
}
