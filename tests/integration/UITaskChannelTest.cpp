// The worker-to-UI channel: tasks posted from any thread run on the UI
// thread in order (also inside a modal loop), progress reports are merged so
// that a burst never floods the queue, and whatever is posted after shutdown
// is dropped and freed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "framework/UIProgress.h"
#include "framework/UITaskChannel.h"
#include "framework/WorkerThread.h"
#include "integration/FrameworkTestDialog.h"
#include "integration/MessagePump.h"

namespace {

using testing_support::PumpPending;
using testing_support::PumpUntil;

TEST(UITaskChannelTest, TasksRunOnTheUIThreadInTheOrderPosted)
{
    CUITaskChannel channel;
    ASSERT_TRUE(channel.Create());
    EXPECT_FALSE(channel.Create()) << "a channel opens once";
    const DWORD uiThread = ::GetCurrentThreadId();
    EXPECT_EQ(channel.GetThreadId(), uiThread);

    std::vector<int> order;
    std::vector<DWORD> threads;
    auto task = [&](int n) {
        return [&order, &threads, n] {
            order.push_back(n);
            threads.push_back(::GetCurrentThreadId());
        };
    };
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(channel.Post(task(n)));
    CWorkerThread worker;
    std::atomic<int> posted{0};
    DWORD workerThread = 0;
    ASSERT_TRUE(worker.Start([&] {
        workerThread = ::GetCurrentThreadId();
        for (int n = 3; n < 1003; ++n)
            posted += channel.Post(task(n)) ? 1 : 0;
    }));
    worker.Join();
    EXPECT_EQ(posted.load(), 1000);
    EXPECT_NE(workerThread, uiThread);
    EXPECT_TRUE(order.empty()) << "a task never runs inside Post, not even on the UI thread";
    EXPECT_EQ(channel.QueuedCount(), 1003u);

    ASSERT_TRUE(PumpUntil([&] { return order.size() == 1003; }));
    std::vector<int> expected(1003);
    for (int n = 0; n < 1003; ++n)
        expected[static_cast<size_t>(n)] = n;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(std::count(threads.begin(), threads.end(), uiThread), 1003);
    EXPECT_EQ(channel.QueuedCount(), 0u);
}

TEST(UITaskChannelTest, AWorkersResultReachesAModalDialogThroughTheChannel)
{
    CUITaskChannel channel;
    ASSERT_TRUE(channel.Create());
    CWorkerThread worker;
    FrameworkTestDialog dlg;
    dlg.onInit = [&](FrameworkTestDialog& d) {
        // The worker only posts; the task touches the dialog on its thread.
        worker.Start([&channel, &d] { channel.Post([&d] { d.EndDialog(33); }); });
    };
    EXPECT_EQ(dlg.DoModal(), 33);
    worker.Join();
}

TEST(UITaskChannelTest, ProgressBurstKeepsOneReportQueuedAndDeliversTheLast)
{
    CUITaskChannel channel;
    ASSERT_TRUE(channel.Create());
    std::vector<int> delivered;
    size_t queuedAtDelivery = 0;
    CUIProgress<int> progress(channel, [&](const int& value) {
        delivered.push_back(value);
        queuedAtDelivery = std::max(queuedAtDelivery, channel.QueuedCount());
    });

    // More reports than a thread's queue holds (10,000 posted messages).
    constexpr int kReports = 20000;
    std::atomic<size_t> maxQueued{0};
    auto burst = [&, progress] {
        for (int n = 1; n <= kReports; ++n) {
            progress.Report(n);
            const size_t queued = channel.QueuedCount();
            if (queued > maxQueued)
                maxQueued = queued;
        }
    };

    // The UI thread busy elsewhere: the whole burst waits as one report.
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(burst));
    worker.Join();
    EXPECT_EQ(maxQueued.load(), 1u);
    EXPECT_EQ(channel.QueuedCount(), 1u);
    PumpPending();
    EXPECT_EQ(delivered, std::vector<int>{kReports});

    // The UI thread taking reports while they come.
    delivered.clear();
    maxQueued = 0;
    ASSERT_TRUE(worker.Start(burst));
    ASSERT_TRUE(PumpUntil([&] { return !worker.IsRunning() && channel.QueuedCount() == 0; }));
    worker.Join();
    PumpPending();
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back(), kReports) << "the last report is never dropped";
    EXPECT_TRUE(std::adjacent_find(delivered.begin(), delivered.end(), std::greater_equal<int>()) ==
                delivered.end())
        << "each report newer than the one before";
    EXPECT_LE(maxQueued.load(), 1u);
    EXPECT_LE(queuedAtDelivery, 1u);
}

TEST(UITaskChannelTest, TasksPostedAfterShutdownAreDroppedAndFreed)
{
    // Every task holds a copy of `token`: its use count tells how many
    // tasks still exist.
    auto token = std::make_shared<int>(0);
    int ran = 0;
    auto task = [&ran, token] { ++ran; };

    CUITaskChannel channel;
    EXPECT_FALSE(channel.Post(task)) << "not created yet";
    ASSERT_TRUE(channel.Create());
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(channel.Post(task));
    EXPECT_EQ(token.use_count(), 5);

    // A report cancelled by the UI side is not delivered.
    int reports = 0;
    CUIProgress<int> progress(channel, [&](const int&) { ++reports; });
    progress.Report(1);
    progress.Cancel();

    channel.Shutdown();
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.QueuedCount(), 0u);
    EXPECT_EQ(token.use_count(), 2) << "queued tasks destroyed without running";

    EXPECT_FALSE(channel.Post(task));
    bool postedFromWorker = true;
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start([&] {
        postedFromWorker = channel.Post(task);
        progress.Report(2);
    }));
    worker.Join();
    EXPECT_FALSE(postedFromWorker);
    EXPECT_EQ(token.use_count(), 2);
    PumpPending();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(reports, 0);
    channel.Shutdown(); // again is harmless

    // Destroying an open channel frees what it still holds.
    {
        CUITaskChannel other;
        ASSERT_TRUE(other.Create());
        EXPECT_TRUE(other.Post(task));
    }
    EXPECT_EQ(token.use_count(), 2);
    PumpPending();
    EXPECT_EQ(ran, 0);
}

TEST(UITaskChannelTest, ShutdownWhileAWorkerPostsLosesNoTask)
{
    auto token = std::make_shared<int>(0);
    std::atomic<int> accepted{0};
    int ran = 0;
    CUITaskChannel channel;
    ASSERT_TRUE(channel.Create());
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start([&] {
        // Posts until the channel refuses, with the UI thread running tasks
        // and then shutting down meanwhile.
        for (int n = 0; n < 20000 && channel.Post([&ran, token] { ++ran; }); ++n)
            ++accepted;
    }));
    // One message at a time, so that the shutdown comes while the worker
    // is still posting.
    const DWORD deadline = ::GetTickCount() + 15000;
    MSG msg;
    while (ran < 200 && static_cast<LONG>(deadline - ::GetTickCount()) > 0) {
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        else
            ::Sleep(1);
    }
    EXPECT_GE(ran, 200);
    channel.Shutdown();
    worker.Join();
    PumpPending();
    // Every accepted task either ran or was destroyed by the shutdown;
    // none is left anywhere.
    EXPECT_LE(ran, accepted.load());
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(channel.QueuedCount(), 0u);
}

} // namespace
