// The Flash player version check of the game window. The player reports its
// version ("$version") as a platform word, a space and four comma-separated
// decimal numbers, e.g. "WIN 10,1,102,65"; the game needs at least
// 10,1,102,65.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

using PlayerVersionNumbers = std::array<std::uint32_t, 4>;

inline constexpr PlayerVersionNumbers kMinimumPlayerVersion = {10, 1, 102, 65};

// The four numbers of a version text: optional leading white space, a word
// (not looked at), white space, then four decimal numbers separated by
// commas; anything after the fourth number is ignored. Nothing when the
// text does not hold that, or a number does not fit 32 bits.
std::optional<PlayerVersionNumbers> ParsePlayerVersion(const std::wstring& text);

// True when the player must be updated: the text holds no readable version,
// or the version is below the minimum (compared number by number, in
// order). The minimum itself passes.
bool PlayerNeedsUpdate(const std::wstring& versionText);
