// Triggers that only test builds have (TEST_HOOKS): the end-to-end tests
// set them in the client's environment to make it crash, hold its window
// thread or hold the shortcut's worker. In every other build each is a
// no-op that reads nothing.
#pragma once

// TARNWICK_TEST_CRASH: "access-violation" writes through a null pointer,
// "escaped-exception" lets a C++ exception reach std::terminate.
void RunCrashTestHook();

// TARNWICK_TEST_HOLD_WINDOW_MS: a timer handler of the calling (window)
// thread that sleeps this long, half a second after the call.
void ArmWindowHoldTestHook();

// TARNWICK_TEST_HOLD_SHORTCUT_MS: how long the shortcut's worker waits
// before it writes; 0 when unset.
unsigned long ShortcutHoldTestHookMs();
