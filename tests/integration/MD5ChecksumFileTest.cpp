/*
 * Compares the MD5 digests of files on disk with those md5sum gave for the same bytes, and checks
 * the CFileException raised when a file cannot be opened. Each test makes its own scratch folder,
 * and where content matters it fills a file from a fixed generator before handing the path to
 * CMD5Checksum::GetFileMD5. The sharing test also needs a holder to have the file open before the
 * digest is asked for, and to let go before the last one.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileHolder.h"
#include "TestFolders.h"
#include "framework/File.h"
#include "update/MD5Checksum.h"

using namespace testing_support;

namespace {

// The same bytes as this generator in Python, whose output md5sum digested:
//   x = 12345; each byte: x = (x * 1664525 + 1013904223) mod 2^32; x >> 24
std::vector<unsigned char> GeneratedBytes(std::size_t n)
{
    std::vector<unsigned char> v(n);
    std::uint32_t x = 12345;
    for (auto& b : v) {
        // Unsigned 32-bit arithmetic wraps by itself, which is the mod 2^32 of the Python version.
        // The first step gives 87628868, whose top byte is 5. Another seed or constant would
        // invalidate the digests below.
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

std::wstring MakeFile(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    CFile file(path, CFile::modeWrite | CFile::modeCreate);
    // With no bytes the write is skipped, but modeCreate has already made the file, so the empty
    // case digests a real file of length zero.
    if (!bytes.empty())
        file.Write(bytes.data(), bytes.size());
    return path;
}

} // namespace

TEST(MD5ChecksumFile, DigestsFilesAsMd5sumDoes)
{
    ScratchFolder scratch(L"md5");
    struct Case {
        const wchar_t* name;
        std::size_t size;
        const wchar_t* digest; // md5sum of the same bytes
    };
    const Case cases[] = {
        // Several megabytes, not a whole number of 1024-byte reads.
        {L"large.bin", 5 * 1024 * 1024 + 123, L"a5018ca8a619ec33cbe10e100c44b89e"},
        {L"empty.bin", 0, L"d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        const std::wstring path = MakeFile(scratch / c.name, GeneratedBytes(c.size));
        EXPECT_EQ(CMD5Checksum::GetFileMD5(path), c.digest) << c.size << " bytes";
    }
}

TEST(MD5ChecksumFile, MissingFileThrowsFileException)
{
    ScratchFolder scratch(L"md5");
    const std::wstring path = scratch / L"no-such-file.bin";
    try {
        CMD5Checksum::GetFileMD5(path);
        // Reached only when nothing was thrown.
        FAIL() << "a missing file yielded a digest";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetCause(), CFileException::openFailed);
        EXPECT_EQ(e.GetFileName(), path);
    }
}

TEST(MD5ChecksumFile, FileBeingWrittenByAnotherProcessCannotBeDigested)
{
    ScratchFolder scratch(L"md5");
    const std::wstring path = MakeFile(scratch / L"held.bin", GeneratedBytes(4000));
    const std::wstring expected = L"aae0d23dc0026c70258223463967181c"; // md5sum

    struct Case {
        const wchar_t* mode;
        bool readable;
    };
    // A reader that denies writers does not stop us: we deny writers too.
    const Case cases[] = {{L"write", false}, {L"read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readable ? "holder reads" : "holder writes");
        FileHolder holder(path, c.mode);
        // The holder must have the file open first, or the write case would find it free and yield
        // a digest.
        ASSERT_TRUE(holder.IsReady()) << "holder exit code " << holder.Release();

        if (c.readable) {
            EXPECT_EQ(CMD5Checksum::GetFileMD5(path), expected);
        } else {
            try {
                CMD5Checksum::GetFileMD5(path);
                ADD_FAILURE() << "a file open for writing elsewhere yielded a digest";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.GetCause(), CFileException::openFailed);
                // The system's error tells a refused share from a file that is merely missing.
                EXPECT_EQ(e.GetOsError(), DWORD(ERROR_SHARING_VIOLATION));
            }
        }
        EXPECT_EQ(holder.Release(), 0u);
        // Once the holder has let go, the same file digests normally.
        EXPECT_EQ(CMD5Checksum::GetFileMD5(path), expected);
    }
}
