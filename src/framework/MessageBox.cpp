/*
 * Shows a message box titled with the application object's name, or a default without one.
 */
#include "framework/MessageBox.h"

#include "framework/WinApp.h"

int AfxMessageBox(const std::wstring& text, UINT type)
{
    const std::wstring title = AfxGetApp() ? AfxGetApp()->GetAppName() : AfxGetDefaultAppName();
    return ::MessageBoxW(::GetActiveWindow(), text.c_str(), title.c_str(), type);
}
