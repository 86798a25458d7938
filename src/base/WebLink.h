// Which links the client hands to the shell. No Windows header: also built
// natively.
#pragma once
#include <string>

// A web address: "http://" or "https://" (the scheme in any case) followed by
// something. Anything else (a program, a file, another scheme) is treated
// like an empty link.
bool IsWebLink(const std::wstring& link);
