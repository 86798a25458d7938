// The application object: runs the whole start-up sequence inside
// InitInstance and holds the values the subsystems share.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "framework/WinApp.h"

class CTarnwickApp : public CWinApp {
public:
    // Each link buffer holds 260 UTF-16 units.
    static constexpr std::size_t kLinkBufferUnits = MAX_PATH;
    using LinkBuffer = std::unique_ptr<wchar_t[]>;

    CTarnwickApp();
    ~CTarnwickApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // A new, terminated link buffer holding at most 259 characters of `text`.
    static LinkBuffer MakeLinkBuffer(const std::wstring& text);

    ULONG_PTR m_ulGdiplusToken = 0;
    // The link table, filled from the update manifest.
    LinkBuffer m_pszExeUrl;
    LinkBuffer m_pszLoginWeb;
    LinkBuffer m_pszOffWeb;
    LinkBuffer m_pszChaWeb;
    LinkBuffer m_pszCusWeb;
    LinkBuffer m_pszBbsWeb;
    LinkBuffer m_pszNoticeWeb;
    std::wstring m_strGameAddress;
    std::wstring m_strUserData;
    std::wstring m_strExeVersion;
};

extern CTarnwickApp theApp;
