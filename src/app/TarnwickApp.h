// The application object: runs the whole start-up sequence inside
// InitInstance and holds the values the subsystems share.
#pragma once
#include <windows.h>

#include "base/SharedValues.h"
#include "framework/WinApp.h"

// The shared values are the application's own: the start-up check fills
// them, and the windows it runs get a reference to them.
class CTarnwickApp : public CWinApp, public CSharedValues {
public:
    CTarnwickApp();
    ~CTarnwickApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    ULONG_PTR m_ulGdiplusToken = 0;
};

extern CTarnwickApp theApp;
