// The support log: one line per event in a small file of the data folder, so
// that a support desk can ask a player for it. This file holds what is pure
// about it: the file names, the size bound and the line format.
//
//   2025-03-04T09:05:07.042Z [1234] start: plain start
//
// A line is the UTC time to the millisecond, the process id in brackets and
// the event, ending in CR LF; the file is UTF-8 without a byte order mark.
// Events are the client's own words and numbers: no user data, no page
// content, no query strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The log in the data folder. When a line would take it past the limit, its
// oldest half goes first (cut at a line start), so it stays one small file.
inline constexpr wchar_t kSupportLogName[] = L"support.log";
inline constexpr std::uint64_t kSupportLogLimit = 64 * 1024;

// Longest event, in UTF-16 units; a longer one is cut and ends in "...".
inline constexpr std::size_t kSupportLogEventLimit = 400;

struct SupportLogTime {
    int year = 1601;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// One whole line, CR LF included. Control characters in the event become
// blanks (a line stays one line); unpaired surrogates become U+FFFD.
std::string FormatSupportLogLine(const SupportLogTime& time, unsigned long processId,
                                 std::wstring_view event);

// Whether a log of `logSize` bytes must drop its oldest half before a line
// of `lineSize` bytes goes in. An empty log takes any line.
bool IsSupportLogFull(std::uint64_t logSize, std::size_t lineSize, std::uint64_t limit);

// How many of the log's newest bytes stay when it drops its oldest half:
// what follows the first line end in its last limit / 2 bytes. `tail` is
// those bytes (all of them for a smaller log).
std::size_t SupportLogKeptBytes(std::string_view tail);

// A status code as the system documents it: "0x800C0005".
std::wstring FormatStatusCode(unsigned long code);

// An address for the log: scheme, host and path, without the query or the
// fragment (which may carry a session).
std::wstring AddressWithoutQuery(std::wstring_view address);

// The start-up event for a command line split into items: "start: plain
// start", or a relaunch with its verb (one of the five, else "other") and
// the number of items. Other command-line text is not logged.
std::wstring DescribeStartCommandLine(const std::vector<std::wstring>& items);
