#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/File.h"
#include "update/MD5Checksum.h"

namespace {

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/"));
}

// The same bytes as this generator in Python, whose output md5sum digested:
//   x = 12345; each byte: x = (x * 1664525 + 1013904223) mod 2^32; x >> 24
std::vector<unsigned char> GeneratedBytes(std::size_t n)
{
    std::vector<unsigned char> v(n);
    std::uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

class MD5ChecksumFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"md5test-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
    }

    void TearDown() override
    {
        for (const auto& f : m_files)
            ::DeleteFileW(f.c_str());
        ::RemoveDirectoryW(m_folder.c_str());
    }

    std::wstring MakeFile(const std::wstring& name, const std::vector<unsigned char>& bytes)
    {
        const std::wstring path = m_folder + L"\\" + name;
        CFile file(path, CFile::modeWrite | CFile::modeCreate);
        if (!bytes.empty())
            file.Write(bytes.data(), bytes.size());
        m_files.push_back(path);
        return path;
    }

    std::wstring m_folder;
    std::vector<std::wstring> m_files;
};

// Another process that holds `path` open (see tests/support/hold_file_open)
// until this object goes away.
class FileHolder {
public:
    FileHolder(const std::wstring& path, const wchar_t* mode)
    {
        static int serial = 0;
        const std::wstring tag =
            std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
        const std::wstring readyName = L"tarnwick-md5-ready-" + tag;
        const std::wstring releaseName = L"tarnwick-md5-release-" + tag;
        m_ready.Reset(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        m_release.Reset(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));

        const std::wstring exe = ModuleFolder() + L"\\hold_file_open.exe";
        std::wstring cmd = L"\"" + exe + L"\" \"" + path + L"\" " + mode + L" " + readyName +
                           L" " + releaseName;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi))
            return;
        m_process.Reset(pi.hProcess);
        ::CloseHandle(pi.hThread);

        // Ready, or the holder ended early (it could not open the file).
        HANDLE waits[] = {m_ready.Get(), m_process.Get()};
        m_isReady = ::WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
    }

    ~FileHolder() { Release(); }

    bool IsReady() const { return m_isReady; }

    // Lets the holder close the file and end; returns its exit code.
    DWORD Release()
    {
        if (!m_process)
            return DWORD(-1);
        ::SetEvent(m_release.Get());
        ::WaitForSingleObject(m_process.Get(), 20000);
        DWORD code = DWORD(-1);
        ::GetExitCodeProcess(m_process.Get(), &code);
        m_process.Reset();
        return code;
    }

private:
    CHandle m_ready, m_release, m_process;
    bool m_isReady = false;
};

}  // namespace

TEST_F(MD5ChecksumFileTest, DigestsFilesAsMd5sumDoes)
{
    struct Case {
        const wchar_t* name;
        std::size_t size;
        const wchar_t* digest;  // md5sum of the same bytes
    };
    const Case cases[] = {
        // Several megabytes, not a whole number of 1024-byte reads.
        {L"large.bin", 5 * 1024 * 1024 + 123, L"a5018ca8a619ec33cbe10e100c44b89e"},
        {L"empty.bin", 0, L"d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        const std::wstring path = MakeFile(c.name, GeneratedBytes(c.size));
        EXPECT_EQ(CMD5Checksum::GetFileMD5(path), c.digest) << c.size << " bytes";
    }
}

TEST_F(MD5ChecksumFileTest, MissingFileThrowsFileException)
{
    const std::wstring path = m_folder + L"\\no-such-file.bin";
    try {
        CMD5Checksum::GetFileMD5(path);
        FAIL() << "a missing file yielded a digest";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetCause(), CFileException::openFailed);
        EXPECT_EQ(e.GetFileName(), path);
    }
}

TEST_F(MD5ChecksumFileTest, FileBeingWrittenByAnotherProcessCannotBeDigested)
{
    const std::wstring path = MakeFile(L"held.bin", GeneratedBytes(4000));
    const std::wstring expected = L"aae0d23dc0026c70258223463967181c";  // md5sum

    struct Case {
        const wchar_t* mode;
        bool readable;
    };
    // A reader that denies writers does not stop us: we deny writers too.
    const Case cases[] = {{L"write", false}, {L"read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readable ? "holder reads" : "holder writes");
        FileHolder holder(path, c.mode);
        ASSERT_TRUE(holder.IsReady()) << "holder exit code " << holder.Release();

        if (c.readable) {
            EXPECT_EQ(CMD5Checksum::GetFileMD5(path), expected);
        } else {
            try {
                CMD5Checksum::GetFileMD5(path);
                ADD_FAILURE() << "a file open for writing elsewhere yielded a digest";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.GetCause(), CFileException::openFailed);
                EXPECT_EQ(e.GetOsError(), DWORD(ERROR_SHARING_VIOLATION));
            }
        }
        EXPECT_EQ(holder.Release(), 0u);
        // Once the holder has let go, the same file digests normally.
        EXPECT_EQ(CMD5Checksum::GetFileMD5(path), expected);
    }
}
