// A planted application-data folder for the cache cleaner's tests: the
// cleaner's two targets with files in them, neighbours that must survive,
// URL cache entries planted through WinINet, and Unix symbolic links.
//
// Links: a Windows program under Wine cannot make a link (CreateSymbolicLinkW
// reports success and creates nothing), so the test asks Wine for the Unix
// path of a folder (kernel32's wine_get_unix_file_name) and starts /bin/ln
// through CreateProcessW ("Z:\bin\ln"): Wine runs a Unix executable as a
// child. Its process handle is not a reliable sign that it finished, so the
// caller waits (bounded) for the link to appear instead.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "TestFolders.h"

namespace cache_tree {

using testing_support::Exists;
using testing_support::ScratchFolder;

inline void MakeFolders(const std::wstring& folder)
{
    for (std::size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos;
         slash = folder.find(L'\\', slash + 1))
        ::CreateDirectoryW(folder.substr(0, slash).c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

// Writes `path` (a full path), making its folders on the way.
inline void PlantFile(const std::wstring& path, const std::string& text = "planted")
{
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    testing_support::WriteAll(path, text);
}

inline bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Relative to an application-data folder.
struct PlantedTree {
    // The cleaner's targets and what is in them.
    static constexpr const wchar_t* kSharedObjects = L"Macromedia\\Flash Player\\#SharedObjects";
    static constexpr const wchar_t* kGameFolder = L"Ostrabyte\\quellstone";
    static std::vector<std::wstring> TargetFiles()
    {
        return {
            L"Macromedia\\Flash Player\\#SharedObjects\\K7Q2M\\localhost\\game.sol",
            L"Macromedia\\Flash Player\\#SharedObjects\\K7Q2M\\www.ostrabyte.com\\scores.sol",
            L"Ostrabyte\\quellstone\\Kestrune\\version.txt", // the client's data folder
            L"Ostrabyte\\quellstone\\Kestrune\\quellstoneKestrune.exe",
            L"Ostrabyte\\quellstone\\settings.ini",
        };
    }
    // Their neighbours, which stay.
    static std::vector<std::wstring> NeighbourFiles()
    {
        return {
            L"Macromedia\\Flash Player\\macromedia.com\\support\\flashplayer\\sys\\settings.sol",
            L"Macromedia\\Flash Player\\#SharedObjects.txt",
            L"Ostrabyte\\otherworld\\keep.txt",
            L"Ostrabyte\\quellstone.old\\keep.txt",
            L"Ostrabyte\\keep.txt",
            L"keep.txt",
        };
    }

    static void Plant(const std::wstring& root)
    {
        for (const std::wstring& file : TargetFiles())
            PlantFile(root + L"\\" + file);
        for (const std::wstring& file : NeighbourFiles())
            PlantFile(root + L"\\" + file);
    }
};

// --- Unix symbolic links ----------------------------------------------------

// The Unix path of an existing file or folder; empty when not under Wine.
inline std::string UnixPath(const std::wstring& path)
{
    using Fn = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return {};
    char* name = toUnix(path.c_str());
    if (!name)
        return {};
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Starts a Unix program with arguments that hold no double quotes.
inline bool StartUnixProgram(const wchar_t* windowsPath, const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "\"" : " \"") + arg + "\"";
    std::wstring wline(line.begin(), line.end()); // the paths here are ASCII
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(windowsPath, wline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

inline bool WaitUntil(bool (*done)(const std::wstring&), const std::wstring& path, DWORD ms = 10000)
{
    for (DWORD waited = 0; waited <= ms; waited += 20) {
        if (done(path))
            return true;
        ::Sleep(20);
    }
    return false;
}

// Makes `link` (in an existing folder) a Unix symbolic link to the existing
// folder `target`. Returns an empty text on success, else what went wrong.
inline std::string PlantLink(const std::wstring& link, const std::wstring& target)
{
    const std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
    const std::wstring name = link.substr(link.find_last_of(L'\\') + 1);
    const std::string unixParent = UnixPath(parent);
    const std::string unixTarget = UnixPath(target);
    if (unixParent.empty() || unixTarget.empty())
        return "no Unix paths (not running under Wine?)";
    if (!StartUnixProgram(L"Z:\\bin\\ln",
                          {"ln", "-s", unixTarget, unixParent + "/" + testing_support::Narrow(name)}))
        return "could not start /bin/ln";
    if (!WaitUntil([](const std::wstring& p) { return Exists(p); }, link))
        return "the link did not appear";
    return {};
}

// Removes a tree that holds links without following them.
inline bool RemoveTreeWithLinks(const std::wstring& folder)
{
    const std::string unixFolder = UnixPath(folder);
    if (unixFolder.empty() || !StartUnixProgram(L"Z:\\bin\\rm", {"rm", "-rf", unixFolder}))
        return false;
    return WaitUntil([](const std::wstring& p) { return !Exists(p); }, folder);
}

// --- URL cache ----------------------------------------------------------------

// Plants a URL cache entry with a one-byte file; `headerChars` of header
// text make the entry as large as a test needs.
inline bool PlantCacheEntry(const std::wstring& url, DWORD entryType, std::size_t headerChars = 0)
{
    wchar_t file[MAX_PATH] = {};
    if (!::CreateUrlCacheEntryW(url.c_str(), 0, L"txt", file, 0))
        return false;
    testing_support::WriteAll(file, "x");
    const FILETIME never = {};
    std::wstring header(headerChars, L'h');
    return ::CommitUrlCacheEntryW(url.c_str(), file, never, never, entryType,
                                  header.empty() ? nullptr : header.data(), static_cast<DWORD>(header.size()),
                                  nullptr, nullptr) != FALSE;
}

// The size of a cache entry's information, or 0 when there is no entry.
inline DWORD CacheEntrySize(const std::wstring& url)
{
    DWORD size = 0;
    if (::GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    return size;
}

inline bool HasCacheEntry(const std::wstring& url)
{
    return CacheEntrySize(url) != 0;
}

} // namespace cache_tree
