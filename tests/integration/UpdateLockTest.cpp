#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/Handle.h"
#include "base/UpdateLock.h"

namespace {

// A mutex belongs to a thread: the other holder is a thread of its own,
// which keeps the lock until told to go.
class OtherHolder {
public:
    explicit OtherHolder(bool releaseOnExit)
    {
        m_thread = std::thread([this, releaseOnExit] {
            auto lock = std::make_unique<CUpdateLock>();
            m_state = lock->TryTake();
            ::SetEvent(m_taken.Get());
            ::WaitForSingleObject(m_go.Get(), 20000);
            if (!releaseOnExit)
                lock.release(); // ends holding it: the mutex is abandoned
        });
        ::WaitForSingleObject(m_taken.Get(), 20000);
    }
    ~OtherHolder() { LetGo(); }

    CUpdateLock::State State() const { return m_state; }
    void LetGo()
    {
        ::SetEvent(m_go.Get());
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    CHandle m_taken{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CHandle m_go{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CUpdateLock::State m_state = CUpdateLock::State::Unguarded;
    std::thread m_thread;
};

TEST(UpdateLock, OneHolderAtATimeAndTheOthersSeeItLetGo)
{
    ASSERT_EQ(CUpdateLock::Name().rfind(L"Global\\TarnwickUpdate-S-1-", 0), 0u);
    for (const bool releaseOnExit : {true, false}) {
        SCOPED_TRACE(releaseOnExit ? "released" : "its holder ended holding it");
        OtherHolder holder(releaseOnExit);
        ASSERT_EQ(holder.State(), CUpdateLock::State::Taken);

        CUpdateLock second;
        EXPECT_EQ(second.TryTake(), CUpdateLock::State::HeldElsewhere);
        EXPECT_FALSE(second.HolderHasLetGo(0));
        holder.LetGo();
        EXPECT_TRUE(second.HolderHasLetGo(5000));

        // Seeing it free took nothing: the next start gets it.
        CUpdateLock third;
        EXPECT_EQ(third.TryTake(), CUpdateLock::State::Taken);
    }
}

// A mutex of that name that this user does not own (made first by another
// account) is never waited on: the update goes on unguarded.
TEST(UpdateLock, AMutexOfAnotherOwnerIsNotTheLock)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    CHandle squatter(::CreateMutexW(&attributes, TRUE, CUpdateLock::Name().c_str()));
    ::LocalFree(descriptor);
    if (!squatter)
        GTEST_SKIP() << "cannot make a mutex owned by the administrators here, error " << ::GetLastError();

    std::thread([] {
        CUpdateLock lock;
        EXPECT_EQ(lock.TryTake(), CUpdateLock::State::Unguarded);
    }).join();
    ::ReleaseMutex(squatter.Get());
}

} // namespace
