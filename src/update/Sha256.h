// SHA-256 by the system's own cryptography, fed piece by piece.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // False once any step failed; the digest is then none.
    bool Update(const void* bytes, std::size_t count);
    std::optional<std::array<unsigned char, 32>> Finish();

    // 64 lower-case hexadecimal characters.
    static std::wstring Format(const std::array<unsigned char, 32>& digest);

private:
    void* m_algorithm = nullptr;
    void* m_hash = nullptr;
    bool m_bFailed = false;
};
