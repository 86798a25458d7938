// The start that updates holds the user's update lock; a second plain start
// that would update too says so and ends, rather than share the download.
#pragma once
#include "base/UpdateLock.h"

// Takes `lock` for a plain start that decided to update; true when the
// update may go on (taken, or the lock cannot be had at all). False when
// another start of this user is updating: the player has been told, in a
// box that also goes by itself once that start lets go, so that this
// process, which runs the installed executable, never keeps the downloaded
// copy from replacing it. The caller then ends.
bool TakeUpdateLock(CUpdateLock& lock);
