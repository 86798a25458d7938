/*
 * Checks a manifest signature through Windows CNG: the signed text is hashed once, then the hash
 * is tried against each key until one verifies. Two small owners hold the algorithm and key
 * handles and release them on every return. A failure along the way ends as false, so callers
 * cannot tell a system that cannot check from a wrong signature.
 */
#include "update/PublisherSignature.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "PublisherKeyList.h"
#include "update/Sha256.h"

namespace {

class CAlgorithm {
public:
    explicit CAlgorithm(const wchar_t* id)
    {
        // A failed open leaves a null handle instead of throwing, so Get() must be tested before
        // use.
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&m_handle, id, nullptr, 0)))
            m_handle = nullptr;
    }
    ~CAlgorithm()
    {
        if (m_handle)
            ::BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    // A copy would close the same handle twice.
    CAlgorithm(const CAlgorithm&) = delete;
    CAlgorithm& operator=(const CAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

class CKey {
public:
    CKey(BCRYPT_ALG_HANDLE algorithm, const PublisherKey& key)
    {
        // BCRYPT_ECCKEY_BLOB followed by X and Y.
        unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
        // 32 is the length of one coordinate in bytes; X and Y together fill the 64 bytes reserved
        // after the header.
        BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
        std::memcpy(blob, &header, sizeof(header));
        std::memcpy(blob + sizeof(header), key.data(), key.size());
        if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &m_handle, blob,
                                                  sizeof(blob), 0)))
            m_handle = nullptr;
    }
    ~CKey()
    {
        if (m_handle)
            ::BCryptDestroyKey(m_handle);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    BCRYPT_KEY_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_KEY_HANDLE m_handle = nullptr;
};

} // namespace

const std::vector<PublisherKey>& BuiltInPublisherKeys()
{
    static const std::vector<PublisherKey> keys(kPublisherKeys.begin(), kPublisherKeys.end());
    return keys;
}

bool VerifyPublisherSignature(const std::string& signedText, const RawSignature& signature,
                              const std::vector<PublisherKey>& keys)
{
    if (keys.empty())
        return false;
    CSha256 hasher;
    hasher.Update(signedText.data(), signedText.size());
    const auto digest = hasher.Finish();
    if (!digest)
        return false;
    unsigned char hash[32];
    std::memcpy(hash, digest->data(), sizeof(hash));
    // Declared outside the loop so that the provider outlives each key imported from it.
    const CAlgorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!algorithm.Get())
        return false;
    for (const PublisherKey& key : keys) {
        const CKey imported(algorithm.Get(), key);
        // A key that fails to import is passed over, and the remaining keys still get their turn.
        if (imported.Get() &&
            BCRYPT_SUCCESS(::BCryptVerifySignature(imported.Get(), nullptr, hash, sizeof(hash),
                                                   const_cast<PUCHAR>(signature.data()),
                                                   static_cast<ULONG>(signature.size()), 0)))
            return true;
    }
    return false;
}
