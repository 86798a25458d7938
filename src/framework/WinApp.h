// The application object: one per process, constructed at static
// initialisation; the entry point runs InitInstance and, when that returns
// false, goes straight to ExitInstance.
#pragma once
#include <windows.h>
#include <string>

class CWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // Returns the process exit code: the code of the last quit request that
    // ended a modal loop, or 0.
    virtual int ExitInstance();
    // Message loop for applications whose InitInstance returns true.
    virtual int Run();

    void SetRegistryKey(const std::wstring& key) { m_strRegistryKey = key; }
    const std::wstring& GetRegistryKey() const noexcept { return m_strRegistryKey; }

    // Title of message boxes: the executable's file name without extension.
    const std::wstring& GetAppName() const;

    // Modal loops record the exit code of the quit request that ended them.
    void SetQuitCode(int code) noexcept { m_nQuitCode = code; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    std::wstring m_strRegistryKey;
    mutable std::wstring m_strAppName;
    int m_nQuitCode = 0;
};

CWinApp* AfxGetApp() noexcept;
HINSTANCE AfxGetInstanceHandle() noexcept;
// The executable's file name without extension.
std::wstring AfxGetDefaultAppName();

// Runs the process's application object; called by wWinMain, which names the
// object so that the linker keeps it.
int AfxWinMain(CWinApp& app, HINSTANCE instance);

// OLE for the framework: initialised once on the main thread.
BOOL AfxOleInit();
// Balances a successful AfxOleInit; AfxWinMain calls it after ExitInstance.
void AfxOleTerm();
