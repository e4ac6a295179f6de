#pragma once

// The identity proof of this host's game services: the local player's
// identity (player id, bundle id, time stamp) signed with an Ed25519 key of
// our own, which the app's server checks against the public keys it trusts.
// No key is built in: the player reads its private key from a file named by
// a setting, the server its trusted public keys from a file of its own.
//
// Files are text. A private key file: the line "kavrim-identity-key 1", then
// the 32-byte key in hexadecimal. A list of trusted keys: one key name per
// line ("ed25519:" and the 32-byte public key in hexadecimal); blank lines
// and lines starting with '#' are skipped.
//
// The signed bytes: the player id, the bundle id, the time stamp as a 64-bit
// big-endian number and the salt, one after the other. The signature and the
// salt travel in standard base64; the key name travels as the proof's key
// address, naming the key rather than a place to fetch it from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gameservices
{
using IdentityPublicKey = std::array<uint8_t, 32>;

struct IdentityKey
{
    std::array<uint8_t, 32> privateKey{};
    IdentityPublicKey publicKey{};
};

struct SignedIdentity
{
    std::string keyName;   // "ed25519:<hex>"
    std::string signature; // base64 of 64 bytes
    std::string salt;      // base64 of 16 random bytes
};

// "ed25519:" and the key in hexadecimal.
std::string IdentityKeyName(const IdentityPublicKey& key);
// The key of a name; false for any other text.
bool ParseIdentityKeyName(const std::string& name, IdentityPublicKey& key);

// A new key from the system's random source, written to `path` (created with
// owner-only access; an existing file is refused).
bool WriteNewIdentityKey(const std::string& path, IdentityKey& key, std::string& error);
bool ReadIdentityKey(const std::string& path, IdentityKey& key, std::string& error);
// The trusted keys of a list file; false with the line and reason for a damaged one.
bool ReadTrustedIdentityKeys(const std::string& path, std::vector<IdentityPublicKey>& keys, std::string& error);
// Appends one key name as a line of a list file (created when missing).
bool AppendTrustedIdentityKey(const std::string& path, const IdentityPublicKey& key, std::string& error);

// Signs (player id, bundle id, time stamp in decimal) with a fresh salt;
// false for a time stamp that is no decimal 64-bit number.
bool SignIdentity(const IdentityKey& key, const std::string& playerID, const std::string& bundleID, const std::string& timestamp,
                  SignedIdentity& out);
// Whether the signature and salt (base64, as sent) prove the identity for that key.
bool VerifyIdentity(const IdentityPublicKey& key, const std::string& playerID, const std::string& bundleID, const std::string& timestamp,
                    const std::string& signature, const std::string& salt);

// Bytes as lowercase hexadecimal, two digits each.
std::string LowerHex(const uint8_t* data, size_t size);
// The decimal text of a 64-bit unsigned number, whole; false for anything else.
bool ParseDecimalU64(const std::string& text, uint64_t& out);
} // namespace gameservices
