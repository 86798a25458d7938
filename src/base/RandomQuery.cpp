/*
 * Appends a number from rand() to the prefix; reseeding also restarts the sequence for other
 * rand() callers on this thread.
 */
#include "base/RandomQuery.h"

#include <cstdlib>
#include <ctime>

std::wstring MakeRandomQuery(const std::wstring& prefix)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int number = std::rand() % 10000;
    return prefix + L"rand=" + std::to_wstring(number);
}
