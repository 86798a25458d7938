// The copy's comparison of its starter's program with the file it installs
// over: the two paths come from different places (the system's process
// image name, the hand-over's command line) and may be spelled differently.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestFolders.h"
#include "base/HandOverWait.h"

using namespace testing_support;

namespace {

// The assertion needs a function returning void. When it fails it leaves only this helper, so the
// calling test carries on with the file missing.
void CreateEmptyFile(const std::wstring& path)
{
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
}

std::wstring Upper(std::wstring text)
{
    // CharUpperW converts a single character when the pointer's high bits are zero and the
    // character sits in its low word; the result comes back the same way, hence the casts in both
    // directions.
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(c))));
    return text;
}

} // namespace

TEST(HandOverWait, PathsOfOneFileCompareEqualHoweverSpelled)
{
    // The folder has to exist before the files are created in it. The result of CreateDirectoryW
    // isn't checked, but a failure would show up in CreateEmptyFile's assertion.
    ScratchFolder folder(L"hand over");
    ::CreateDirectoryW((folder / L"Long Folder Name").c_str(), nullptr);
    const std::wstring installed = folder / L"Long Folder Name\\Tarnwick Client.exe";
    CreateEmptyFile(installed);
    // This neighbour really exists, so its row compares two files on disk whose paths differ only
    // by the ending.
    CreateEmptyFile(folder / L"Long Folder Name\\Tarnwick Client.exe.new");
    std::wstring withSlashes = installed;
    for (wchar_t& c : withSlashes) {
        if (c == L'\\')
            c = L'/';
    }
    struct Case {
        const wchar_t* what;
        std::wstring other;
        bool same;
    };
    // Some rows name no file: the empty path, and the same name directly under the scratch folder,
    // which this test never creates. Both must compare unequal.
    const Case cases[] = {
        {L"itself", installed, true},
        {L"in capitals", Upper(installed), true},
        {L"with forward slashes", withSlashes, true},
        {L"with the long-path prefix", L"\\\\?\\" + installed, true},
        {L"through a dot-dot part", folder / L"Long Folder Name\\..\\Long Folder Name\\Tarnwick Client.exe",
         true},
        {L"the file beside it", installed + L".new", false},
        {L"its folder", folder / L"Long Folder Name", false},
        {L"another file of the same name elsewhere", folder / L"Tarnwick Client.exe", false},
        {L"nothing", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pair is compared in both orders, since either argument may carry the unusual
        // spelling.
        EXPECT_EQ(IsSameFilePath(installed, c.other), c.same);
        EXPECT_EQ(IsSameFilePath(c.other, installed), c.same);
    }
    // The short form, where the file system keeps one.
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(installed.c_str(), shortPath, MAX_PATH);
    // Zero means the call failed, and a value of MAX_PATH or more means the buffer was too small
    // and holds no usable path. A volume without short names gives back the long path, which would
    // only repeat the first row.
    if (length > 0 && length < MAX_PATH && std::wstring(shortPath, length) != installed) {
        SCOPED_TRACE("its short form");
        EXPECT_TRUE(IsSameFilePath(std::wstring(shortPath, length), installed));
    }
}
