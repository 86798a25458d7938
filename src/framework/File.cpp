#include "framework/File.h"

CFile::CFile(const std::wstring& path, unsigned flags)
{
    Open(path, flags);
}

void CFile::Open(const std::wstring& path, unsigned flags)
{
    DWORD access = GENERIC_READ;
    if (flags & modeWrite)
        access = GENERIC_WRITE;
    else if (flags & modeReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;

    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (flags & shareDenyWrite)
        share = FILE_SHARE_READ;

    const DWORD disposition = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw CFileException(CFileException::openFailed, ::GetLastError(), path);
    m_handle.Reset(h);
    m_path = path;
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    DWORD done = 0;
    if (!::ReadFile(m_handle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr))
        throw CFileException(CFileException::readFailed, ::GetLastError(), m_path);
    return done;
}

void CFile::Write(const void* buffer, std::size_t count)
{
    DWORD done = 0;
    if (!::WriteFile(m_handle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr) ||
        done != count)
        throw CFileException(CFileException::writeFailed, ::GetLastError(), m_path);
}
