// Small helpers the integration tests share: scratch folders and files.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

inline std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The length returned leaves out the terminator, so the string ends with the file name.
    // Cutting at the last backslash turns C:\dir\app.exe into C:\dir.
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\'));
}

// A fresh, uniquely named folder under the temporary folder (no trailing
// backslash), removed with everything in it when the object goes away.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag)
    {
        static int serial = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // The temporary path already ends in a backslash. The process id keeps test programs
        // running side by side apart, and the serial, shared by all objects in the process, keeps
        // folders with the same tag apart: tag "a" in process 1234 gives a-1234-1, then a-1234-2.
        m_path = std::wstring(temp) + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++serial);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    // Only joins the names; nothing is created on disk.
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Works from the leaves up, because RemoveDirectoryW takes only an empty folder. The search
    // handle is closed before that call, as an open one keeps the folder in use.
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // Following "." would recurse into the same folder without end, and ".." would
                // climb out of it. In a do-while loop, continue still evaluates the condition, so
                // the search moves on.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = folder + L"\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    ::DeleteFileW(child.c_str());
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

private:
    std::wstring m_path;
};

// True for folders as well as files.
inline bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<unsigned char> ReadAll(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    // Sharing for writing lets a file be read while another handle still has it open for writing.
    // A file that cannot be opened gives the same empty result as an empty file.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size = {};
    ::GetFileSizeEx(file, &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty())
        ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    // Keeps only the bytes that were really read, should the read fall short of the size asked
    // for.
    bytes.resize(read);
    ::CloseHandle(file);
    return bytes;
}

// Replaces a file that is already there and stores the bytes as given, without a terminator.
inline void WriteAll(const std::wstring& path, const std::string& text)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Waits up to `ms` for a file to appear.
inline bool WaitForFile(const std::wstring& path, DWORD ms = 20000)
{
    // Time is counted in sleeps, not measured: the default allows 400 looks 50 ms apart, and 0
    // returns false without looking.
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (Exists(path))
            return true;
        ::Sleep(50);
    }
    return false;
}

inline std::string Narrow(const std::wstring& w)
{
    // With -1 as the length the count includes the terminator: "ab" gives 3 and a string of size
    // 2. The second call's terminator lands on the one the string already has.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace testing_support
