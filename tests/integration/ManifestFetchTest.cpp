// The manifest fetch against a loopback server that misbehaves: only a
// whole manifest replaces the earlier copy, a server that goes quiet is
// given up, and a fetch given up never replaces the copy later.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "TestFolders.h"
#include "update/ManifestDownload.h"
#include "update/ManifestFile.h"

using namespace testing_support;

namespace {

// These cases are about the transfer: the manifests are unsigned, and the
// fetch is made as by a build without keys (the signed ones have a test of
// their own).
const std::vector<PublisherKey> kNoKeys;

const std::string kEarlier =
    "[update]\r\nexever=0cc175b9c0f1b6a831c399e269772661\r\nloginweb=http://127.0.0.1/earlier\r\n";
const std::string kFresh =
    "[update]\r\nexever=92eb5ffee6ae2fec3ad71c777531578f\r\nloginweb=https://www.example.com/login\r\n"
    "offweb=https://www.example.com/\r\n";

std::string Text(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Files beside the manifest other than the manifest itself: what a fetch
// left behind.
std::vector<std::wstring> Leftovers(const ScratchFolder& scratch)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((scratch / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != L"version.txt")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ManifestFetch, OnlyAWholeManifestReplacesTheEarlierCopy)
{
    // Cut after the version, which on its own would pass every other check.
    const std::size_t afterVersion = kFresh.find("loginweb=") + 20;
    const struct {
        const char* what;
        HttpAnswer answer;
        bool replaced;
    } cases[] = {
        {"whole", {200, kFresh}, true},
        {"whole, no length announced", {200, kFresh, false}, true},
        {"closed in order before its announced length", {200, kFresh, true, afterVersion, false}, false},
        {"reset before its announced length", {200, kFresh, true, afterVersion, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch(L"manifest-fetch");
        const std::wstring local = scratch / L"version.txt";
        WriteAll(local, kEarlier);
        LoopbackHttpServer server({c.answer});

        EXPECT_EQ(FetchManifest(server.Url(L"/Kestrune/version.txt?rand=1"), local, kNoKeys) ==
                      FetchResult::Replaced,
                  c.replaced);

        EXPECT_EQ(Text(local), c.replaced ? kFresh : kEarlier);
        EXPECT_TRUE(Leftovers(scratch).empty());
    }
}

// The fresh manifest padded with comment lines to exactly `size` bytes.
std::string Padded(std::size_t size)
{
    std::string text = kFresh;
    while (text.size() < size) {
        const std::size_t line = std::min<std::size_t>(size - text.size(), 1000);
        if (line < 3) {
            text.append(line, ' ');
            continue;
        }
        text += ';';
        text.append(line - 3, '0');
        text += "\r\n";
    }
    return text;
}

TEST(ManifestFetch, AnAnswerOverTheBoundIsAFailedFetchAndLeavesNothing)
{
    const std::string atBound = Padded(kManifestMostBytes);
    const std::string overBound = Padded(kManifestMostBytes + 1);
    ASSERT_EQ(atBound.size(), kManifestMostBytes);
    const struct {
        const char* what;
        HttpAnswer answer;
        bool replaced;
    } cases[] = {
        {"exactly the bound", {200, atBound}, true},
        {"a byte over it", {200, overBound}, false},
        {"a byte over it, no length announced", {200, overBound, false}, false},
        // Long over it: given up at the bound, not read to its end.
        {"a mebibyte, no length announced", {200, Padded(1 << 20), false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch(L"manifest-fetch");
        const std::wstring local = scratch / L"version.txt";
        WriteAll(local, kEarlier);
        LoopbackHttpServer server({c.answer});

        EXPECT_EQ(FetchManifest(server.Url(L"/Kestrune/version.txt?rand=1"), local, kNoKeys) ==
                      FetchResult::Replaced,
                  c.replaced);

        EXPECT_EQ(Text(local), c.replaced ? c.answer.body : kEarlier);
        EXPECT_TRUE(Leftovers(scratch).empty());
    }
}

TEST(ManifestFetch, AServerThatGoesQuietIsGivenUp)
{
    ScratchFolder scratch(L"manifest-fetch");
    const std::wstring local = scratch / L"version.txt";
    WriteAll(local, kEarlier);
    // Quiet for longer than the fetch waits for a byte, and then the rest.
    LoopbackHttpServer server({{200, kFresh, true, std::string::npos, true, 20, 25000}});

    const auto start = std::chrono::steady_clock::now();
    // A bound in all far above the quiet time: only the quiet time ends it.
    EXPECT_EQ(FetchManifest(server.Url(L"/Kestrune/version.txt"), local,
                            std::make_shared<CFetchWatch>(::GetTickCount()), 120000, kNoKeys),
              FetchResult::Kept);
    EXPECT_LT(SecondsSince(start), 22.0) << "not given up when nothing arrived";
    EXPECT_EQ(Text(local), kEarlier);
}

TEST(ManifestFetch, AFetchGivenUpNeverReplacesTheCopyLater)
{
    ScratchFolder scratch(L"manifest-fetch");
    const std::wstring local = scratch / L"version.txt";
    WriteAll(local, kEarlier);
    // The whole manifest, but only after whoever waited has stopped.
    LoopbackHttpServer server({{200, kFresh, true, std::string::npos, true, 0, 3000}});
    const auto watch = std::make_shared<CFetchWatch>(::GetTickCount());

    std::thread waiter([&] {
        ::Sleep(1000);
        watch->GiveUp();
    });
    EXPECT_EQ(FetchManifest(server.Url(L"/Kestrune/version.txt"), local, watch, 120000, kNoKeys),
              FetchResult::Kept);
    waiter.join();

    // Long after the answer has come, the earlier copy is still there and
    // the late download has gone.
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < 15 && !(server.Requests() == 1 && Leftovers(scratch).empty()))
        ::Sleep(100);
    ::Sleep(3000);
    EXPECT_EQ(Text(local), kEarlier);
    EXPECT_TRUE(Leftovers(scratch).empty());
}

} // namespace
