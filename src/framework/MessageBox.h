#pragma once
#include <windows.h>
#include <string>

// A message box with the application's default title, owned by the active
// window of this thread (if any).
int AfxMessageBox(const std::wstring& text, UINT type = MB_OK);
