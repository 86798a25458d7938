#pragma once
#include <string>

// prefix + "rand=" + a number from 0 to 9999. The generator is reseeded from
// the current time in whole seconds, so calls within one second agree.
std::wstring MakeRandomQuery(const std::wstring& prefix);
