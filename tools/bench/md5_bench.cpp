// Times CMD5Checksum::GetFileMD5 on one file and prints
//   <seconds> <digest> <seconds of the same 1024-byte reads without digesting>
// for tools/bench-md5, which sets it beside md5sum. The last figure shows how
// much of the time is the read path rather than the digest.
#include <windows.h>

#include <cstdio>
#include <string>

#include "framework/File.h"
#include "update/MD5Checksum.h"

namespace {

class Stopwatch {
public:
    Stopwatch()
    {
        ::QueryPerformanceFrequency(&m_freq);
        ::QueryPerformanceCounter(&m_start);
    }
    double Seconds() const
    {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return double(now.QuadPart - m_start.QuadPart) / double(m_freq.QuadPart);
    }

private:
    LARGE_INTEGER m_freq, m_start;
};

double TimeReadsOnly(const std::wstring& path)
{
    Stopwatch watch;
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    unsigned char chunk[CMD5Checksum::kReadChunk];
    while (file.Read(chunk, sizeof chunk) != 0) {
    }
    return watch.Seconds();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: md5_bench <file>\n");
        return 2;
    }
    const std::wstring path = argv[1];
    try {
        Stopwatch watch;
        const std::wstring digest = CMD5Checksum::GetFileMD5(path);
        const double seconds = watch.Seconds();
        const double readSeconds = TimeReadsOnly(path);
        std::wprintf(L"%.6f %ls %.6f\n", seconds, digest.c_str(), readSeconds);
        return 0;
    } catch (const CFileException& e) {
        std::fwprintf(stderr, L"cannot read %ls (error %lu)\n", e.GetFileName().c_str(),
                      static_cast<unsigned long>(e.GetOsError()));
        return 1;
    }
}
