// MD5 (RFC 1321) of a whole file, written as 32 lower-case hex characters.
// The client's version is this text for its own executable, and the update
// manifest names versions the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CFile;

class CMD5Checksum {
public:
    static constexpr std::size_t kDigestSize = 16;
    // The file is streamed in reads of this size, so memory use does not
    // grow with the file.
    static constexpr std::size_t kReadChunk = 1024;

    // MD5Init: zero bit count, zeroed buffer, RFC 1321 initial state.
    CMD5Checksum() noexcept;
    virtual ~CMD5Checksum() = default;

    // A context computes exactly one digest; copying one is never meant.
    CMD5Checksum(const CMD5Checksum&) = delete;
    CMD5Checksum& operator=(const CMD5Checksum&) = delete;

    // Both throw CFileException when the file cannot be opened or read, so a
    // caller can tell an unreadable file from a digest.
    static std::wstring GetFileMD5(const std::wstring& path);
    static std::wstring GetFileMD5(CFile& file);

    // The read loop of GetFileMD5(CFile&): `read(buffer, kReadChunk)` is
    // called until it returns 0; everything it returns is digested.
    template <typename ReadFn>
    static std::wstring DigestReads(ReadFn&& read)
    {
        CMD5Checksum context;
        unsigned char chunk[kReadChunk];
        for (;;) {
            const std::size_t got = read(chunk, kReadChunk);
            if (got == 0)
                break;
            context.MD5Update(chunk, got);
        }
        unsigned char digest[kDigestSize];
        context.MD5Final(digest);
        return FormatDigest(digest);
    }

    void MD5Update(const unsigned char* input, std::size_t length) noexcept;
    // Appends the trailer and writes the digest; the context is spent after.
    void MD5Final(unsigned char digest[kDigestSize]) noexcept;

    // Two lower-case hex digits per byte, in order: always 32 characters.
    static std::wstring FormatDigest(const unsigned char digest[kDigestSize]);

private:
    void Transform(const unsigned char block[64]) noexcept;

    unsigned char m_buffer[64];
    std::uint32_t m_count[2]; // bits processed, modulo 2^64; low word first
    std::uint32_t m_state[4];
};
