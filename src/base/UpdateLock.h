// One update at a time for each user of the machine. The data folder (where
// the download lands) and the installed client belong to the user, not to
// a logon session, so the lock is a mutex in the global namespace named
// after the user's SID: a second session of the same user sees it too.
#pragma once
#include <windows.h>

#include <string>

#include "base/Handle.h"

class CUpdateLock {
public:
    enum class State {
        Taken,         // this process holds it until it ends
        HeldElsewhere, // another process of this user is updating
        // The lock could not be had: the mutex belongs to someone else (a
        // name taken by another account) or could not be made. The update
        // goes on unguarded rather than never.
        Unguarded,
    };

    CUpdateLock() = default;
    ~CUpdateLock();
    CUpdateLock(const CUpdateLock&) = delete;
    CUpdateLock& operator=(const CUpdateLock&) = delete;

    // Tries once, without waiting. Taken is kept until the object goes (or
    // the process ends, which lets it go too).
    State TryTake();

    // After HeldElsewhere: true once the holder has let go (released it or
    // ended), without keeping it; waits up to `ms`.
    bool HolderHasLetGo(DWORD ms);

    // The mutex's name for the running user; empty when the user's SID
    // cannot be read.
    static std::wstring Name();

private:
    CHandle m_mutex;
    bool m_bOwned = false;
};
