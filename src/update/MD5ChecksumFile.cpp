// The file-reading half of CMD5Checksum; the digest itself is portable.
#include <algorithm>
#include <memory>

#include "framework/File.h"
#include "update/MD5Checksum.h"

namespace {

// Serves the digest's 1024-byte reads from 64 KiB system reads: every
// system call costs microseconds, and one per kilobyte would make the
// digest several times slower than reading the file.
class ReadAhead {
public:
    explicit ReadAhead(CFile& file) : m_file(file), m_buffer(new unsigned char[kSize]) {}

    std::size_t Read(unsigned char* out, std::size_t count)
    {
        if (m_pos == m_end) {
            m_pos = 0;
            m_end = m_file.Read(m_buffer.get(), kSize);
            if (m_end == 0)
                return 0;
        }
        const std::size_t n = std::min(count, m_end - m_pos);
        std::copy_n(m_buffer.get() + m_pos, n, out);
        m_pos += n;
        return n;
    }

private:
    static constexpr std::size_t kSize = 64 * 1024;
    CFile& m_file;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

} // namespace

std::wstring CMD5Checksum::GetFileMD5(const std::wstring& path)
{
    // Deny write: the bytes cannot change under us while they are digested.
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    return GetFileMD5(file);
}

std::wstring CMD5Checksum::GetFileMD5(CFile& file)
{
    // A failed read throws CFileException straight through to the caller.
    ReadAhead reader(file);
    return DigestReads(
        [&reader](unsigned char* buffer, std::size_t count) { return reader.Read(buffer, count); });
}
