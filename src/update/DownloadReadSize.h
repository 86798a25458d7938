// How much the download worker asks for in each read. Reads are 16 KB, so a
// slow link still reports every 16 KB. A large download whose data comes
// fast reads more at a time: every read is a round trip through the
// system's socket layer (several through the Wine server), and tens of
// thousands of 16 KB reads made a 256 MB download several times slower than
// the link. The growth is bounded so that progress still moves often: a
// read never exceeds 1/256 of the announced length nor 1 MB.
#pragma once
#include <cstdint>

namespace download_read {

inline constexpr std::uint32_t kMinBytes = 16384;
inline constexpr std::uint32_t kMaxBytes = 1024 * 1024;
// A read faster than this may double; one slower than kSlowMs halves.
inline constexpr std::uint32_t kFastMs = 50;
inline constexpr std::uint32_t kSlowMs = 200;

} // namespace download_read

// The size of the next read after one of `current` bytes that took
// `lastReadMs`, for a download of `length` bytes (0: not announced, which
// keeps the reads at 16 KB). Always a power of two from 16 KB to 1 MB.
std::uint32_t NextReadSize(std::uint32_t current, std::uint64_t length, std::uint32_t lastReadMs);
