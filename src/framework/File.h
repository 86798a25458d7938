// Binary file access with the share modes the client asks for. Failures
// throw CFileException, so a caller can always tell a result from a failure.
#pragma once
#include <windows.h>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "base/Handle.h"

// A std::exception, so that every catch of the standard type (and the
// framework's boundaries) sees it; what() names the operation, the system
// error and the file, in UTF-8.
class CFileException : public std::runtime_error {
public:
    enum Cause { openFailed, readFailed, writeFailed };

    CFileException(Cause cause, DWORD osError, std::wstring fileName);

    Cause GetCause() const noexcept { return m_cause; }
    DWORD GetOsError() const noexcept { return m_osError; }
    const std::wstring& GetFileName() const noexcept { return m_fileName; }

private:
    Cause m_cause;
    DWORD m_osError;
    std::wstring m_fileName;
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
    };

    CFile() = default;
    // Opens at once; throws CFileException when the file cannot be opened.
    CFile(const std::wstring& path, unsigned flags);

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    CFile(CFile&&) noexcept = default;
    CFile& operator=(CFile&&) noexcept = default;

    void Open(const std::wstring& path, unsigned flags);
    // Reads up to `count` bytes and returns how many were read (0 at the end).
    std::size_t Read(void* buffer, std::size_t count);
    void Write(const void* buffer, std::size_t count);
    void Close() noexcept { m_handle.Reset(); }
    bool IsOpen() const noexcept { return m_handle.IsValid(); }
    const std::wstring& GetFilePath() const noexcept { return m_path; }

private:
    CFileHandle m_handle;
    std::wstring m_path;
};
