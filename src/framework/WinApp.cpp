/*
 * Drives the application from start to exit around one registered CWinApp object. AfxWinMain
 * stores the instance handle, calls InitInstance, runs the message loop if that succeeds, and ends
 * OLE last. The free functions reach the object through g_app.
 */
#include "framework/WinApp.h"

#include <ole2.h>

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp()
{
    g_app = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
}

CWinApp::~CWinApp()
{
    // An application object constructed later has replaced the pointer and must stay registered.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_nQuitCode;
}

int CWinApp::Run()
{
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT)
        m_nQuitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

const std::wstring& CWinApp::GetAppName() const
{
    if (m_strAppName.empty())
        m_strAppName = AfxGetDefaultAppName();
    return m_strAppName;
}

std::wstring AfxGetDefaultAppName()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path);
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // Only the last extension goes: "C:\Tools\My.App.exe" becomes "My.App".
    const auto dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

CWinApp* AfxGetApp() noexcept
{
    return g_app;
}

HINSTANCE AfxGetInstanceHandle() noexcept
{
    return g_app ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}

namespace {
// Set when AfxOleInit initialised OLE on the main thread, so that it is
// uninitialised exactly once when the application ends.
bool g_oleInitialised = false;
} // namespace

int AfxWinMain(CWinApp& app, HINSTANCE instance)
{
    app.m_hInstance = instance;
    const int exitCode = app.InitInstance() ? app.Run() : app.ExitInstance();
    // Comes after ExitInstance, so cleanup there can still use OLE.
    AfxOleTerm();
    return exitCode;
}

BOOL AfxOleInit()
{
    if (g_oleInitialised)
        return TRUE;
    // S_FALSE, meaning already initialised on this thread, also counts as success and needs its
    // own OleUninitialize.
    g_oleInitialised = SUCCEEDED(::OleInitialize(nullptr));
    return g_oleInitialised;
}

void AfxOleTerm()
{
    if (!g_oleInitialised)
        return;
    g_oleInitialised = false;
    ::OleUninitialize();
}
