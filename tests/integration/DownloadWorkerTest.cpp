/*
 * Runs the real download routine against a scripted loopback HTTP server and compares its return
 * code, the reports its observer gets and the file left on disk. A test lists the server's answers
 * in order, and most go through Download, which runs the routine on the test's own thread and
 * reads the file back afterwards. Success is 0 with the expected bytes; failure is -1 with a
 * single end report that names the reason. winsock2.h has to come before windows.h, which would
 * otherwise bring in the older winsock declarations and clash with it.
 */
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "LoopbackHttpServer.h"
#include "TestFolders.h"
#include "update/DownloadWorker.h"

using namespace testing_support;

namespace {

// Keeps the callbacks in order of arrival. The path has to be set before a download that can reach
// 100 %, since the file is read back from inside that report.
class Recorder : public IDownloadObserver {
public:
    void OnDownloadProgress(const DownloadProgress& progress) override
    {
        reports.push_back(progress);
        // The 100 % report comes only once the file is whole and closed.
        if (progress.nPercent == 100)
            fileAtHundred = ReadAllText(path);
    }
    // Collected in a list rather than overwritten, so that a second end report for the same
    // download would be noticed.
    void OnDownloadEnd(const DownloadEnd& end) override { ends.push_back(end); }

    // Copies the bytes one for one without any text conversion, so the result can be compared
    // directly with a served body.
    static std::string ReadAllText(const std::wstring& file)
    {
        const std::vector<unsigned char> bytes = ReadAll(file);
        return std::string(bytes.begin(), bytes.end());
    }

    std::wstring path;
    std::vector<DownloadProgress> reports;
    std::vector<DownloadEnd> ends;
    // Stays empty when no report reached 100 %.
    std::string fileAtHundred;
};

std::string Body(std::size_t size)
{
    std::string body(size, '\0');
    // The letters shift with every 16384 bytes, so a lost, doubled or swapped chunk changes the
    // content and not just the size. Byte 0 is 'A', byte 1 is 'H', and byte 16384 is 'D' rather
    // than the 'B' or 'C' a plain repetition would suggest.
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('A' + (i * 7 + i / 16384) % 26);
    return body;
}

struct DownloadRun {
    int result;
    Recorder recorder;
    std::string file;
};

// Runs one download to its end. Without exesize there is no signed size for the routine to hold
// the answer against.
DownloadRun Download(LoopbackHttpServer& server, const ScratchFolder& scratch,
                     std::optional<std::uint64_t> exesize = std::nullopt)
{
    DownloadRun run;
    run.recorder.path = scratch / L"Kestrunequellstone.exe";
    run.result =
        DownloadThreadProc({server.Url(L"/files/new.exe?rand=1"), run.recorder.path, exesize}, run.recorder);
    // Read after the routine has returned, so this is the final state of the file, in contrast to
    // the copy taken at 100 %.
    run.file = Recorder::ReadAllText(run.recorder.path);
    return run;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(DownloadWorker, AnAnnouncedBodyEndsAtOneHundredWithTheFileClosed)
{
    ScratchFolder scratch(L"download");
    const std::string body = Body(100000); // six full chunks and a short one
    LoopbackHttpServer server({{200, body}});
    DownloadRun run = Download(server, scratch);

    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.file == body) << run.file.size() << " bytes";
    // One report per chunk: 100000 bytes are six chunks of 16384, which make 98304, and a last one
    // of 1696.
    ASSERT_EQ(run.recorder.reports.size(), 7u);
    // After the first chunk 16384 bytes are 16.0 KB, 100000 bytes are 97.7 KB rounded, and 16.384
    // % is cut to 16.
    EXPECT_EQ(run.recorder.reports.front().strSize, L"16.0 KB / 97.7 KB");
    EXPECT_EQ(run.recorder.reports.front().nPercent, 16);
    EXPECT_EQ(run.recorder.reports.back().nPercent, 100);
    EXPECT_TRUE(run.recorder.fileAtHundred == body) << run.recorder.fileAtHundred.size() << " bytes";
    ASSERT_EQ(run.recorder.ends.size(), 1u);
    EXPECT_EQ(run.recorder.ends[0].kind, DownloadEndKind::Completed);
    EXPECT_EQ(run.recorder.ends[0].received, body.size());
}

TEST(DownloadWorker, ALargeBodyArrivesWholeWhateverTheReadSizes)
{
    // Large enough for the reads to grow past 16 KB on a fast link.
    ScratchFolder scratch(L"download");
    // The extra 4321 bytes keep the size from being a multiple of any round buffer size, so the
    // last read is a short one.
    const std::string body = Body(24 * 1024 * 1024 + 4321);
    LoopbackHttpServer server({{200, body}});
    DownloadRun run = Download(server, scratch);

    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.file == body) << run.file.size() << " bytes";
    ASSERT_FALSE(run.recorder.reports.empty());
    int last = 0;
    for (const DownloadProgress& report : run.recorder.reports) {
        // Equal values are allowed: one percent is about 250 KB here, so many reads in a row can
        // share a percentage. The number of reports is not checked, as it depends on the read
        // sizes.
        EXPECT_GE(report.nPercent, last);
        last = report.nPercent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_TRUE(run.recorder.fileAtHundred == body) << run.recorder.fileAtHundred.size() << " bytes";
    ASSERT_EQ(run.recorder.ends.size(), 1u);
    EXPECT_EQ(run.recorder.ends[0].received, body.size());
}

TEST(DownloadWorker, AnUnknownLengthCompletesWithoutAHundredPercentReport)
{
    ScratchFolder scratch(L"download");
    const std::string body = Body(40000);
    // The false makes the server leave the length out of its answer.
    LoopbackHttpServer server({{200, body, false}});
    DownloadRun run = Download(server, scratch);

    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.file == body) << run.file.size() << " bytes";
    ASSERT_FALSE(run.recorder.reports.empty());
    // With no total there is neither a size text nor a percentage, so only the end report, with a
    // length of 0, tells that the download is complete.
    for (const DownloadProgress& report : run.recorder.reports) {
        EXPECT_EQ(report.strSize, L"");
        EXPECT_EQ(report.nPercent, 0);
    }
    ASSERT_EQ(run.recorder.ends.size(), 1u);
    EXPECT_EQ(run.recorder.ends[0].kind, DownloadEndKind::Completed);
    EXPECT_EQ(run.recorder.ends[0].length, 0u);
}

TEST(DownloadWorker, FailuresEndVisiblyAndNeverLookComplete)
{
    const std::string body = Body(60000);
    // Each case lists the answers in the order of the requests. A body cut at 20000 of 60000 bytes
    // can get no further than 33 %, one cut at 30000 no further than 50 %.
    const struct {
        const char* name;
        std::vector<HttpAnswer> answers;
        std::vector<DownloadEndKind> kinds; // how a reset shows depends on when it arrives
    } cases[] = {
        {"error page", {{404, "<html>Not Found</html>"}}, {DownloadEndKind::ServerRefused}},
        // Cut off mid-body, then the one re-open is refused.
        {"cut off, re-open refused",
         {{200, body, true, 20000}, {503, "busy"}},
         {DownloadEndKind::ReadFailed}},
        // Cut off twice: a short body is never taken for the whole file.
        {"cut off twice",
         {{200, body, true, 20000}, {200, body, true, 30000}},
         {DownloadEndKind::ShortBody, DownloadEndKind::ReadFailed, DownloadEndKind::NetworkBusy}},
    };
    for (const auto& c : cases) {
        // A fresh folder and server for each case, so that no file or unused answer carries over
        // to the next.
        ScratchFolder scratch(L"download");
        LoopbackHttpServer server(c.answers);
        DownloadRun run = Download(server, scratch);
        EXPECT_EQ(run.result, -1) << c.name;
        ASSERT_EQ(run.recorder.ends.size(), 1u) << c.name;
        EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), run.recorder.ends[0].kind), c.kinds.end())
            << c.name << ": end " << static_cast<int>(run.recorder.ends[0].kind);
        // A report of 100 would tell the observer that the file is whole, which must not happen on
        // any failing path.
        for (const DownloadProgress& report : run.recorder.reports)
            EXPECT_LT(report.nPercent, 100) << c.name;
        EXPECT_FALSE(Exists(run.recorder.path)) << c.name << ": a failed download left its file";
    }
}

TEST(DownloadWorker, NoMoreThanTheSignedSizeIsEverWritten)
{
    constexpr std::uint64_t kSize = 1000;
    const std::string body = Body(50000);
    // In the cases with a number string at the end, that string is announced as the length while
    // the body stays 50000 bytes. "1e3" would be 1000 to a floating-point parser, but it is not a
    // plain decimal length and has to be refused.
    const struct {
        const char* name;
        HttpAnswer answer;
        std::optional<std::uint64_t> exesize;
        DownloadEndKind kind;
    } cases[] = {
        // Read as 32 bits this was 0, no length at all.
        {"8 GB announced",
         {200, body, true, std::string::npos, true, std::string::npos, 0, "8589934592"},
         kSize,
         DownloadEndKind::WrongLength},
        {"a byte more announced",
         {200, body, true, std::string::npos, true, std::string::npos, 0, "1001"},
         kSize,
         DownloadEndKind::WrongLength},
        {"a length that is no number",
         {200, body, true, std::string::npos, true, std::string::npos, 0, "1e3"},
         kSize,
         DownloadEndKind::WrongLength},
        {"no length, more bytes than the size", {200, body, false}, kSize, DownloadEndKind::TooLong},
        {"no keys: a length over the ceiling",
         {200, body, true, std::string::npos, true, std::string::npos, 0,
          std::to_string(kUnsignedDownloadCeiling + 1)},
         std::nullopt,
         DownloadEndKind::WrongLength},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch(L"download");
        LoopbackHttpServer server({c.answer});
        const DownloadRun run = Download(server, scratch, c.exesize);
        EXPECT_EQ(run.result, -1) << c.name;
        ASSERT_EQ(run.recorder.ends.size(), 1u) << c.name;
        EXPECT_EQ(run.recorder.ends[0].kind, c.kind) << c.name;
        EXPECT_FALSE(Exists(run.recorder.path)) << c.name << ": the file was left";
        // Refused at the answer: not one report, so nothing was written.
        if (c.kind == DownloadEndKind::WrongLength) {
            // The TooLong case is left out: with no length announced, the excess shows only in the
            // bytes themselves as they arrive.
            EXPECT_TRUE(run.recorder.reports.empty()) << c.name;
        }
        // A refusal is final. A second request would mean that it was treated like a broken
        // connection, which is opened again once.
        EXPECT_EQ(server.Requests(), 1) << c.name;
    }
}

TEST(DownloadWorker, TheSizeAnnouncedWithMoreBehindItStopsAtTheSize)
{
    ScratchFolder scratch(L"download");
    const std::string body = Body(50000);
    LoopbackHttpServer server({{200, body, true, std::string::npos, true, std::string::npos, 0, "1000"}});
    // The announced length equals the signed size, so the answer is accepted, although 49000 more
    // bytes follow in the body.
    const DownloadRun run = Download(server, scratch, 1000);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.file == body.substr(0, 1000)) << run.file.size() << " bytes";
    EXPECT_EQ(run.recorder.reports.back().nPercent, 100);
}

TEST(DownloadWorker, ARequestOpenedAgainStartsTheFileOver)
{
    ScratchFolder scratch(L"download");
    const std::string body = Body(60000);
    // The first answer breaks off after 20000 bytes; the second is whole.
    LoopbackHttpServer server({{200, body, true, 20000}, {200, body}});
    DownloadRun run = Download(server, scratch);

    // The second request is the re-open after the break. Had the first 20000 bytes been kept, the
    // file would have come to 80000.
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.file == body) << run.file.size() << " bytes"; // no byte of the first answer left in front
    EXPECT_EQ(run.recorder.reports.back().nPercent, 100);
    EXPECT_EQ(run.recorder.ends.at(0).kind, DownloadEndKind::Completed);
}

TEST(DownloadWorker, ADestinationThatCannotBeWrittenIsAFailure)
{
    ScratchFolder scratch(L"download");
    LoopbackHttpServer server({{200, Body(1000)}});
    Recorder recorder;
    // Called directly because Download picks its own destination. This one lies in folders that do
    // not exist, and the recorder needs no path since no report is expected.
    const int result =
        DownloadThreadProc({server.Url(L"/files/new.exe"), scratch / L"no\\such\\folder\\new.exe"}, recorder);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(recorder.ends.size(), 1u);
    EXPECT_EQ(recorder.ends[0].kind, DownloadEndKind::FileFailed);
    EXPECT_TRUE(recorder.reports.empty());
}

} // namespace

TEST(DownloadWorker, AServerThatGoesQuietMidBodyFailsWithoutAnotherTry)
{
    ScratchFolder scratch(L"download");
    const std::string body = Body(100000);
    // Quiet for longer than the download waits, then the rest.
    LoopbackHttpServer server({{200, body, true, std::string::npos, true, 20000, 45000}});
    // A steady clock, so a change of the system time during the long wait cannot distort the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    DownloadRun run = Download(server, scratch);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.recorder.ends.size(), 1u);
    EXPECT_EQ(run.recorder.ends[0].kind, DownloadEndKind::Stalled);
    // The server is silent for 45 seconds after 20000 bytes. A download that waited for the rest
    // would need at least that long, so staying under 42 shows that it gave up by itself.
    EXPECT_LT(seconds, 42.0) << "the download waited out the server's silence";
    // Unlike a connection that breaks off, a stalled one is not opened again, which would double
    // the wait.
    EXPECT_EQ(server.Requests(), 1);
}
