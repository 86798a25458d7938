#include "update/UpdateCheck.h"

#include <windows.h>
#include <urlmon.h>

#include "app/Agent.h"
#include "app/DesktopShortcut.h"
#include "app/Paths.h"
#include "app/RandomQuery.h"
#include "app/TarnwickApp.h"
#include "app/TextCodec.h"
#include "framework/File.h"
#include "framework/Handle.h"
#include "login/LoginBackgroundDlg.h"
#include "resource.h"
#include "update/MD5Checksum.h"
#include "update/ManifestRules.h"
#include "update/Relaunch.h"

namespace {

std::wstring ReadManifestValue(const std::wstring& path, const wchar_t* key)
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"update", key, L"", buffer, MAX_PATH, path.c_str());
    return buffer;
}

} // namespace

void CheckForUpdate(CLoginBackgroundDlg& loginWindow)
{
    CheckForUpdate(loginWindow, GetCommandLineItems());
}

void CheckForUpdate(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items)
{
    std::wstring address = BuildManifestAddress(theAgent.GetUpdateBaseUrl(), theAgent.GetPublisher());
    const std::wstring localManifest = GetDataFolder() + L"version.txt";
    const std::wstring modulePath = GetModulePath();
    CreateDesktopShortcut(modulePath);

    address = RoundTripUtf8(address + MakeRandomQuery(L"?"));
    // A failed download leaves the copy of an earlier start to be read.
    ::URLDownloadToFileW(nullptr, address.c_str(), localManifest.c_str(), 0, nullptr);

    LoadManifest(localManifest);

    if (items.size() <= 1) {
        if (!IsUpdateNeeded(theApp.m_strExeVersion, modulePath))
            loginWindow.m_bGoToLogin = TRUE;
    } else {
        HandleRelaunch(loginWindow, items);
    }
}

void LoadManifest(const std::wstring& localManifestPath)
{
    const std::wstring exever = ReadManifestValue(localManifestPath, L"exever");
    theApp.m_pszExeUrl = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"exeurl"));
    theApp.m_pszLoginWeb = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"loginweb"));
    theApp.m_pszOffWeb = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"offweb"));
    theApp.m_pszChaWeb = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"chaweb"));
    theApp.m_pszCusWeb = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"cusweb"));
    theApp.m_pszBbsWeb = CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"bbsweb"));
    theApp.m_pszNoticeWeb =
        CTarnwickApp::MakeLinkBuffer(ReadManifestValue(localManifestPath, L"noticeweb"));
    theApp.m_strExeVersion = exever;
}

bool IsUpdateNeeded(const std::wstring& exever, const std::wstring& modulePath)
{
    std::wstring digest;
    try {
        digest = CMD5Checksum::GetFileMD5(modulePath);
    } catch (const CFileException&) {
        return false;
    }
    if (!DigestDiffers(exever, digest))
        return false;
    ExtractProgressMovie();
    return true;
}

int ExtractProgressMovie()
{
    wchar_t folder[MAX_PATH] = {};
    if (!::GetTempPathW(MAX_PATH, folder))
        return -1;
    wchar_t target[MAX_PATH] = {};
    if (::_snwprintf(target, MAX_PATH - 1, L"%s%s", folder, L"ProgressBar.swf") < 0)
        return -1;

    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource)
        return -1;
    CFileHandle file(::CreateFileW(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return -1;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(nullptr, resource);
    if (!bytes)
        return -1;
    DWORD written = 0;
    // A short write is a failure, not a movie.
    if (!::WriteFile(file.Get(), bytes, size, &written, nullptr) || written != size)
        return -1;
    return 0;
}
