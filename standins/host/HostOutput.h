// The host reports on stdout, one line per event, flushed at once: the test
// reads the lines while the host runs.
#pragma once

#include <string>

void Say(const std::string& line);
void Say(const std::wstring& line);
std::string Narrow(const std::wstring& text);
std::string Hex(long value);
