// The file-reading half of CMD5Checksum; the digest itself is portable.
#include "framework/File.h"
#include "update/MD5Checksum.h"

std::wstring CMD5Checksum::GetFileMD5(const std::wstring& path)
{
    // Deny write: the bytes cannot change under us while they are digested.
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    return GetFileMD5(file);
}

std::wstring CMD5Checksum::GetFileMD5(CFile& file)
{
    // A failed read throws CFileException straight through to the caller.
    return DigestReads([&file](unsigned char* buffer, std::size_t count) {
        return file.Read(buffer, count);
    });
}
