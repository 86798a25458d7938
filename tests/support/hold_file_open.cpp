// Holds a file open from another process until told to let go.
//   hold_file_open <path> write|read <ready event> <release event>
// "write" opens for writing the way a program still writing the file would
// (GENERIC_WRITE, sharing read and write); "read" opens it read-only and
// denies writers. The named events belong to the caller: "ready" is set once
// the file is open, and the file is closed when "release" is set.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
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

    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !release)
        return 3;

    HANDLE file =
        ::CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;

    ::SetEvent(ready);
    // Never outlive a test that died without releasing us.
    const DWORD wait = ::WaitForSingleObject(release, 60000);
    ::CloseHandle(file);
    ::CloseHandle(ready);
    ::CloseHandle(release);
    return wait == WAIT_OBJECT_0 ? 0 : 5;
}
