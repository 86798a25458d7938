// The crash and hang reports' writer under Wine: a minidump with the thread
// list and each thread's stack, no more than five kept, nothing written
// without a data folder. (The crash and hang paths of the real client are
// the end-to-end tests'.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TestFolders.h"
#include "base/DumpFiles.h"
#include "base/MiniDump.h"

using namespace testing_support;

namespace {

// Stream type numbers as the minidump format defines them in MINIDUMP_STREAM_TYPE.
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kCommentStreamW = 11;

// An offset past the end reads as 0, so a short dump gives empty results and failed expectations.
// The bytes are copied because an offset need not be aligned.
std::uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The rva is an offset from the start of the dump file, not an address in memory.
struct Stream {
    std::uint32_t size = 0, rva = 0;
};

// The dump's stream of that type (size 0 when it has none).
Stream FindStream(const std::vector<unsigned char>& dump, std::uint32_t type)
{
    // In the minidump header the number of streams is at offset 8 and the offset of the stream
    // directory at 12.
    const std::uint32_t count = Read32(dump, 8);
    const std::uint32_t directory = Read32(dump, 12);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A directory entry is 12 bytes: type, size, rva. With the directory at 32, the third
        // entry starts at 56 and its size is at 60.
        const std::size_t entry = directory + 12u * i;
        if (Read32(dump, entry) == type)
            return {Read32(dump, entry + 4), Read32(dump, entry + 8)};
    }
    return {};
}

// Each listed thread's id and the size of its stack in the dump.
std::vector<std::pair<DWORD, std::uint32_t>> Threads(const std::vector<unsigned char>& dump)
{
    std::vector<std::pair<DWORD, std::uint32_t>> threads;
    const Stream list = FindStream(dump, kThreadListStream);
    if (list.size < 4)
        return threads;
    // The stream is a 32-bit count followed by 48-byte thread records. The loop also stops at the
    // stream's own size: 100 bytes hold 4 + 2 * 48, so no more than two threads are read whatever
    // the count says.
    const std::uint32_t count = Read32(dump, list.rva);
    for (std::uint32_t i = 0; i < count && 4 + 48u * (i + 1) <= list.size; ++i) {
        const std::size_t thread = list.rva + 4 + 48u * i;
        // The thread id comes first in the record. The stack descriptor is at 24 and opens with an
        // 8-byte start address, which puts the size of the stored stack at 32.
        threads.emplace_back(Read32(dump, thread), Read32(dump, thread + 24 + 8));
    }
    return threads;
}

// The wait is bounded, so the thread ends on its own after 30 seconds even if the event is never
// set.
DWORD WINAPI WaitForEvent(void* event)
{
    ::WaitForSingleObject(static_cast<HANDLE>(event), 30000);
    return 0;
}

// The mask is appended directly, so the folder must end with a separator. Directories are left
// out, which keeps a folder named like a report from being counted as one.
std::vector<std::wstring> DumpNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

TEST(MiniDump, HoldsTheThreadListWithEveryStackAndTheComment)
{
    ScratchFolder data(L"minidump");
    const std::wstring folder = data.Path() + L"\\" + kDumpFolderName;
    CMiniDumpWriter writer(folder);
    ASSERT_TRUE(writer.Prepare());
    // Another thread, waiting, as a hung window thread would.
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD waiterId = 0;
    const HANDLE waiter = ::CreateThread(nullptr, 0, WaitForEvent, release, 0, &waiterId);
    ASSERT_NE(waiter, nullptr);

    // The waiter is still blocked on its event here. The event is set only after the dump is
    // written, so the thread and its stack must be in it.
    const std::wstring name = writer.Write(DumpKind::Hang, nullptr, waiterId, L"hang: a test");

    ::SetEvent(release);
    ::WaitForSingleObject(waiter, 30000);
    ::CloseHandle(waiter);
    ::CloseHandle(release);
    // The name returned is relative to the data folder: it starts with the dump folder's name, and
    // the rest is the file name.
    ASSERT_EQ(name.rfind(kDumpFolderName, 0), 0u) << name;
    EXPECT_TRUE(IsDumpFileName(name.substr(std::wstring(kDumpFolderName).size()))) << name;
    const std::vector<unsigned char> dump = ReadAll(data.Path() + L"\\" + name);
    // The minidump header is 32 bytes, and the signature is read from it next.
    ASSERT_GE(dump.size(), 32u);
    EXPECT_EQ(std::string(dump.begin(), dump.begin() + 4), "MDMP");
    const auto threads = Threads(dump);
    bool waiterListed = false, writerListed = false;
    for (const auto& [id, stackSize] : threads) {
        if (id == waiterId) {
            waiterListed = true;
            EXPECT_GT(stackSize, 0u) << "the waiting thread's stack is in the dump";
        }
        // Write was called on this thread, which must be listed like the waiting one.
        writerListed = writerListed || id == ::GetCurrentThreadId();
    }
    EXPECT_TRUE(waiterListed) << threads.size() << " threads listed";
    EXPECT_TRUE(writerListed);
    const Stream comment = FindStream(dump, kCommentStreamW);
    ASSERT_GT(comment.size, 0u);
    // The text is read up to its first null, so the writer has to store the terminator with the
    // comment.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(dump.data() + comment.rva)), L"hang: a test");
}

TEST(MiniDump, FiveAreKeptTheOldestGoingFirstAndNothingElseIsTouched)
{
    ScratchFolder data(L"minidump");
    const std::wstring folder = data.Path() + L"\\" + kDumpFolderName;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // An older report, a file that is no report, and a folder named like one.
    const std::wstring oldest = L"2000-01-01_00-00-00.000_1_crash.dmp";
    const std::wstring folderLikeOne = L"2000-01-01_00-00-00.001_1_crash.dmp";
    for (const std::wstring& name : {oldest, std::wstring(L"notes.dmp")}) {
        const HANDLE file =
            ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }
    ASSERT_TRUE(::CreateDirectoryW((folder + folderLikeOne).c_str(), nullptr));
    CMiniDumpWriter writer(folder);
    ASSERT_TRUE(writer.Prepare());

    std::vector<std::wstring> written;
    for (int i = 0; i < 6; ++i) {
        // Crash and hang reports alternate, so both kinds count towards the same limit.
        const std::wstring name = writer.Write(i % 2 ? DumpKind::Hang : DumpKind::Crash, nullptr, 0, L"");
        ASSERT_FALSE(name.empty());
        written.push_back(name.substr(std::wstring(kDumpFolderName).size()));
        std::vector<std::wstring> reports;
        for (const std::wstring& found : DumpNames(folder)) {
            if (IsDumpFileName(found))
                reports.push_back(found);
        }
        // The older report plus i + 1 new ones, up to the limit of five. Writes 0 to 3 leave 2, 3,
        // 4 and 5 reports; write 4 pushes out the report from 2000, and write 5 the first of this
        // loop.
        EXPECT_EQ(reports.size(), std::min<std::size_t>(i + 2, kDumpsKept)) << "after write " << i;
    }
    EXPECT_FALSE(Exists(folder + oldest));
    EXPECT_FALSE(Exists(folder + written[0])) << "the oldest of the six went second";
    for (std::size_t i = 1; i < written.size(); ++i)
        EXPECT_TRUE(Exists(folder + written[i])) << i;
    EXPECT_TRUE(Exists(folder + L"notes.dmp"));
    EXPECT_TRUE(Exists(folder + folderLikeOne));
    ::RemoveDirectoryW((folder + folderLikeOne).c_str());
}

TEST(MiniDump, NothingIsWrittenWithoutAFolderOrWhenTheDataFolderHasGone)
{
    CMiniDumpWriter none(L"");
    EXPECT_FALSE(none.Prepare());
    EXPECT_EQ(none.Write(DumpKind::Crash, nullptr, 0, L""), L"");

    std::wstring gone;
    {
        // The inner scope destroys the scratch folder and leaves only its path, as if the data
        // folder had been removed under the client.
        ScratchFolder data(L"minidump");
        gone = data.Path();
    }
    ASSERT_FALSE(Exists(gone));
    CMiniDumpWriter writer(gone + L"\\" + kDumpFolderName);
    // Prepare still succeeds with the data folder gone; the failure shows only as the empty name
    // that Write returns.
    ASSERT_TRUE(writer.Prepare());
    EXPECT_EQ(writer.Write(DumpKind::Crash, nullptr, 0, L""), L"");
    EXPECT_FALSE(Exists(gone)) << "the data folder is never made for a report";
}

} // namespace
