// Times CMD5Checksum::GetFileMD5 on one file and prints
//   <wall seconds> <cpu seconds> <digest>
// for tools/bench, which sets it beside md5sum. The processor time (user and
// kernel, of the digesting thread) is the figure that holds still when other
// processes share the machine.
#include <windows.h>

#include <cstdio>
#include <string>

#include "framework/File.h"
#include "update/MD5Checksum.h"

namespace {

double WallSeconds()
{
    LARGE_INTEGER freq, now;
    ::QueryPerformanceFrequency(&freq);
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(freq.QuadPart);
}

double ThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return double(ticks(kernel) + ticks(user)) / 1e7;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: md5_bench <file>\n");
        return 2;
    }
    try {
        const double wall = WallSeconds();
        const double cpu = ThreadCpuSeconds();
        const std::wstring digest = CMD5Checksum::GetFileMD5(argv[1]);
        std::wprintf(L"%.6f %.6f %ls\n", WallSeconds() - wall, ThreadCpuSeconds() - cpu, digest.c_str());
        return 0;
    } catch (const CFileException& e) {
        std::fwprintf(stderr, L"cannot read %ls (error %lu)\n", e.GetFileName().c_str(),
                      static_cast<unsigned long>(e.GetOsError()));
        return 1;
    }
}
