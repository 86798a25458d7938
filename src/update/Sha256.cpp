/*
 * Wraps one Windows CNG hash: the constructor opens the provider and the hash, Update feeds it any
 * number of times, and Finish takes the digest once. The failure flag links them, since once set
 * it makes each later Update or Finish fail without calling the system.
 */
#include "update/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

CSha256::CSha256()
{
    // Opened by name: the algorithm pseudo-handles need Windows 10.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        m_bFailed = true;
        return;
    }
    m_algorithm = algorithm;
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
        m_bFailed = true;
    m_hash = hash;
}

CSha256::~CSha256()
{
    // The hash goes before the provider it was created from; either may be null after a failed
    // constructor.
    if (m_hash)
        ::BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
    if (m_algorithm)
        ::BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_algorithm), 0);
}

bool CSha256::Update(const void* bytes, std::size_t count)
{
    if (m_bFailed)
        return false;
    auto* data = static_cast<PUCHAR>(const_cast<void*>(bytes));
    // The system takes at most a ULONG at a time.
    while (count > 0) {
        // Pieces of at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5.
        const ULONG piece = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
        if (!BCRYPT_SUCCESS(::BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash), data, piece, 0))) {
            m_bFailed = true;
            return false;
        }
        data += piece;
        count -= piece;
    }
    return true;
}

std::optional<std::array<unsigned char, 32>> CSha256::Finish()
{
    std::array<unsigned char, 32> digest{};
    if (m_bFailed ||
        !BCRYPT_SUCCESS(::BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash), digest.data(),
                                           static_cast<ULONG>(digest.size()), 0))) {
        m_bFailed = true;
        return std::nullopt;
    }
    // From here the flag means spent as well as failed.
    m_bFailed = true; // a hash object finishes once
    return digest;
}

std::wstring CSha256::Format(const std::array<unsigned char, 32>& digest)
{
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    for (const unsigned char byte : digest) {
        // High half first: 0xAF becomes "af", and 0x05 keeps its zero as "05".
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}
