// Holds a file open from another process until told to let go.
//   hold_file_open <path> write|read <ready event> <release event>
//   hold_file_open <path> write|read --files <ready file> <release file>
// "write" opens for writing the way a program still writing the file would
// (GENERIC_WRITE, sharing read and write); "read" opens it read-only and
// denies writers. The named events belong to the caller: "ready" is set once
// the file is open, and the file is closed when "release" is set. Callers
// outside Wine (the end-to-end tests) cannot make events, so the second form
// creates the ready file once the file is open and closes it when the release
// file appears.
#include <windows.h>

#include <string>

namespace {

// Never outlive a test that died without releasing us.
constexpr DWORD kGiveUpMs = 300000;
constexpr DWORD kPollMs = 20;

bool CreateMarker(const wchar_t* path)
{
    HANDLE marker =
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(marker);
    return true;
}

bool WaitForMarker(const wchar_t* path)
{
    for (DWORD waited = 0; waited < kGiveUpMs; waited += kPollMs) {
        if (::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            return true;
        ::Sleep(kPollMs);
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool byFiles = argc == 6 && std::wstring(argv[3]) == L"--files";
    if (argc != 5 && !byFiles)
        return 2;
    const std::wstring mode = argv[2];
    DWORD access = 0, share = 0;
    if (mode == L"write") {
        access = GENERIC_WRITE;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (mode == L"read") {
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
    } else {
        return 2;
    }

    HANDLE ready = nullptr, release = nullptr;
    if (!byFiles) {
        ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
        release = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
        if (!ready || !release)
            return 3;
    }

    HANDLE file =
        ::CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;

    bool released = false;
    if (byFiles) {
        released = CreateMarker(argv[4]) && WaitForMarker(argv[5]);
    } else {
        ::SetEvent(ready);
        released = ::WaitForSingleObject(release, kGiveUpMs) == WAIT_OBJECT_0;
        ::CloseHandle(ready);
        ::CloseHandle(release);
    }
    ::CloseHandle(file);
    return released ? 0 : 5;
}
