// The copy's wait for the instance that handed over to it: that instance
// starts the copy and only then ends, and until it has ended Windows lets
// nobody replace its file.
#pragma once
#include <string>

// Finds the process that started this one (from a process snapshot) and,
// when it runs `target` and is older than this process, waits up to
// kHandOverWaitMs for it to end. Any other starter, or one already ended,
// costs no wait. The support log says which, and how long it waited.
void WaitForHandingOverInstance(const std::wstring& target);

// Whether two paths name the same file as the file system compares names:
// both made full (relative parts and short names resolved where the file
// exists), without a "\\?\" prefix, case-insensitively.
bool IsSameFilePath(const std::wstring& a, const std::wstring& b);
