/*
 * Opens, reads and writes a file through a Win32 handle and turns each failure into a
 * CFileException holding the operation, the system error code and the path. Open has to succeed
 * before Read or Write, and it keeps the path so that their errors can name the file.
 */
#include "framework/File.h"

#include <utility>

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call measures and the second converts. The source length is passed explicitly, so
    // no terminator is counted: a single U+00E9 gives length 2.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                          nullptr, nullptr);
    return narrow;
}

std::string What(CFileException::Cause cause, DWORD osError, const std::wstring& fileName)
{
    const char* operation = "cannot open";
    if (cause == CFileException::readFailed)
        operation = "cannot read";
    else if (cause == CFileException::writeFailed)
        operation = "cannot write";
    return std::string(operation) + " " + Utf8(fileName) + " (error " + std::to_string(osError) + ")";
}

} // namespace

CFileException::CFileException(Cause cause, DWORD osError, std::wstring fileName)
    : std::runtime_error(What(cause, osError, fileName)),
      m_cause(cause),
      m_osError(osError),
      m_fileName(std::move(fileName))
{
}

CFile::CFile(const std::wstring& path, unsigned flags)
{
    Open(path, flags);
}

void CFile::Open(const std::wstring& path, unsigned flags)
{
    DWORD access = GENERIC_READ;
    // modeWrite is tested first and wins when both flags are set; with neither, the file is opened
    // for reading only.
    if (flags & modeWrite)
        access = GENERIC_WRITE;
    else if (flags & modeReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;

    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (flags & shareDenyWrite)
        share = FILE_SHARE_READ;

    // CREATE_ALWAYS empties an existing file; without modeCreate a missing file makes the open
    // fail.
    const DWORD disposition = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h =
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw CFileException(CFileException::openFailed, ::GetLastError(), path);
    // Handle and path change only after success, so a failed Open leaves both as they were.
    m_handle.Reset(h);
    m_path = path;
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    DWORD done = 0;
    if (!::ReadFile(m_handle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr))
        throw CFileException(CFileException::readFailed, ::GetLastError(), m_path);
    // Fewer bytes than requested is no error; 0 for a nonzero request means the end of the file.
    return done;
}

void CFile::Write(const void* buffer, std::size_t count)
{
    DWORD done = 0;
    // A short write counts as a failure too: 60 bytes written of 100 throws.
    if (!::WriteFile(m_handle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr) || done != count)
        throw CFileException(CFileException::writeFailed, ::GetLastError(), m_path);
}
