// The publisher's signature of a manifest, checked with the system's own
// cryptography (ECDSA P-256 over SHA-256).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "update/ManifestSignature.h"

// A public key as its X and Y coordinates, 32 bytes each, big-endian.
using PublisherKey = std::array<unsigned char, 64>;

// The keys this build accepts a release from; empty in a build without
// signing, which takes manifests as they come.
const std::vector<PublisherKey>& BuiltInPublisherKeys();

// True when `signature` is one of `keys`' signatures of `signedText`.
// False when no key is given, or the system cannot check (no ECDSA).
bool VerifyPublisherSignature(const std::string& signedText, const RawSignature& signature,
                              const std::vector<PublisherKey>& keys);
