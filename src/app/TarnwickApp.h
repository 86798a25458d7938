// The application object: runs the whole start-up sequence inside
// InitInstance, each step handing the next its value.
#pragma once
#include <windows.h>

#include "framework/HangWatchdog.h"
#include "framework/WinApp.h"

class CTarnwickApp : public CWinApp {
public:
    CTarnwickApp();
    ~CTarnwickApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    ULONG_PTR m_ulGdiplusToken = 0;

private:
    // The common controls' classes, before the start-up check's workers.
    void StartCommonControls();
    // OLE, COM and GDI+, which every window needs.
    void StartLibraries();

    // From the start decision to the end of the game window.
    CHangWatchdog m_watchdog;
};

extern CTarnwickApp theApp;
