// Crash reports: a fault nobody handles (an SEH exception reaching the
// top-level filter) and std::terminate (how an escaped C++ exception ends
// the 32-bit build, whose DWARF unwinding cannot pass the system's frames)
// each write a minidump (MiniDump.h) and a support-log line naming it, and
// the process then ends with the fault's code. An exception that a
// boundary of the framework catches is no crash: it stays a log line.
//
// The dump is written by a thread started here, long before any crash: the
// failing thread waits for it, so its own stack is in the dump as it was.
#pragma once

// Starts the writer thread (which loads dbghelp from System32, so call it
// after RestrictDllSearchToSystem32) and installs the handlers. Once per
// process; false when the thread could not start (then nothing is
// installed and crashes end as they did).
bool InstallCrashReports() noexcept;
