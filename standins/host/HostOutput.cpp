/*
 * Writes report lines to stdout as UTF-8, with wide text converted by Narrow first, and flushes
 * after each so a reader on a pipe sees it at once.
 */
#include "HostOutput.h"

#include <windows.h>

#include <cstdio>

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures; the explicit length leaves a terminator out of the count.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Hex(long value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(value));
    return buffer;
}

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Say(const std::wstring& line)
{
    Say(Narrow(line));
}
