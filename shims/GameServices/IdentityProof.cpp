/*
 * Makes and stores Ed25519 identity keys, and signs and verifies a player's identity with them.
 * SignIdentity and VerifyIdentity both build the signed bytes with ProofMessage, so a change to
 * its layout makes earlier signatures fail. A key file holds only the private key, from which the
 * public key is derived again on reading. Public keys travel as text names, which the trusted keys
 * file lists one to a line.
 */
#include "shims/GameServices/IdentityProof.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <nettle/base64.h>
#include <nettle/eddsa.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "utils/RegularFile.h"

namespace gameservices
{
namespace
{
constexpr const char* kKeyFileHeader = "kavrim-identity-key 1";
// A key file holds one line, a trusted keys file one line a key: far below this.
constexpr uint64_t kMaxKeyFileBytes = uint64_t{1} << 20;
constexpr const char* kKeyNamePrefix = "ed25519:";
// The size SignIdentity uses. VerifyIdentity takes the salt's size from the proof, up to 64 bytes,
// so changing this leaves older proofs valid.
constexpr size_t kSaltSize = 16;

// Takes exactly two digits a byte, in upper or lower case. On false, out may already be partly
// overwritten.
bool KeyFromHex(const std::string& text, uint8_t* out, size_t size)
{
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i)
    {
        uint8_t byte = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, byte, 16);
        // The end check catches a pair such as "1g", where from_chars reads the 1 and reports no
        // error.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return false;
        out[i] = byte;
    }
    return true;
}

std::string ProofBase64(const uint8_t* data, size_t size)
{
    // The length includes the padding: 16 bytes give 24 characters, 64 bytes give 88.
    std::string out(BASE64_ENCODE_RAW_LENGTH(size), '\0');
    base64_encode_raw(out.data(), size, data);
    return out;
}

// Only the canonical encoding (no white space, exact padding) is taken.
bool ProofFromBase64(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.empty() || text.size() > 1024) return false;
    // An upper limit for the decoded size; the vector is cut to the real length once decoding has
    // finished.
    out.assign(BASE64_DECODE_LENGTH(text.size()), 0);
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    size_t length = out.size();
    if (!base64_decode_update(&ctx, &length, out.data(), text.size(), text.data()) || !base64_decode_final(&ctx)) return false;
    out.resize(length);
    // The decoder passes over white space, so success alone does not prove the form. Encoding
    // again and comparing leaves one accepted text for each byte string.
    return ProofBase64(out.data(), out.size()) == text;
}

std::string KeyLineTrim(const std::string& line)
{
    // The carriage return is stripped too, so files with Windows line ends can be read.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::string ProofMessage(const std::string& playerID, const std::string& bundleID, uint64_t timestamp, const uint8_t* salt, size_t saltSize)
{
    std::string message = playerID + bundleID;
    // Eight bytes, highest first, whatever the machine's byte order: 258 ends in the bytes 1 and 2
    // after six zeros.
    for (int shift = 56; shift >= 0; shift -= 8) message += char(uint8_t(timestamp >> shift));
    message.append(reinterpret_cast<const char*>(salt), saltSize);
    return message;
}

bool ProofRandom(uint8_t* out, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = getrandom(out, size, 0);
        // getrandom may give fewer bytes than asked, hence the loop. Zero counts as failure too,
        // so the loop cannot run on without progress.
        if (n <= 0) return false;
        out += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

std::string LowerHex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

bool ParseDecimalU64(const std::string& text, uint64_t& out)
{
    // The largest 64-bit value has 20 digits; a 20-digit number above it is refused by from_chars.
    // Leading zeros pass, so "007" reads as 7.
    if (text.empty() || text.size() > 20) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
    return error == std::errc() && end == text.data() + text.size();
}

std::string IdentityKeyName(const IdentityPublicKey& key) { return kKeyNamePrefix + LowerHex(key.data(), key.size()); }

bool ParseIdentityKeyName(const std::string& name, IdentityPublicKey& key)
{
    const size_t prefix = std::strlen(kKeyNamePrefix);
    // A name shorter than the prefix compares unequal, so substr is not reached with a position
    // past the end.
    return name.compare(0, prefix, kKeyNamePrefix) == 0 && KeyFromHex(name.substr(prefix), key.data(), key.size());
}

bool WriteNewIdentityKey(const std::string& path, IdentityKey& key, std::string& error)
{
    if (!ProofRandom(key.privateKey.data(), key.privateKey.size()))
    {
        error = "the system's random source did not answer";
        return false;
    }
    ed25519_sha512_public_key(key.publicKey.data(), key.privateKey.data());
    // O_EXCL makes this fail if the path exists, so an existing key is not overwritten. Mode 0600
    // keeps the private key from other users from the moment the file appears.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = std::string(kKeyFileHeader) + "\n" + LowerHex(key.privateKey.data(), key.privateKey.size()) + "\n";
    // A short write counts as a failure, and fsync has to succeed before the key is reported as
    // stored.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!written) error = "cannot write " + path;
    return written;
}

bool ReadIdentityKey(const std::string& path, IdentityKey& key, std::string& error)
{
    std::string text, reason;
    if (!ReadRegularFile(path, kMaxKeyFileBytes, "1 MiB", text, reason))
    {
        error = "cannot open the identity key " + path + ": " + reason;
        return false;
    }
    std::istringstream in(text);
    std::string header, hex;
    std::getline(in, header);
    std::getline(in, hex);
    // A missing second line leaves hex empty, which fails the length check in KeyFromHex. Lines
    // after the second are not looked at.
    if (KeyLineTrim(header) != kKeyFileHeader || !KeyFromHex(KeyLineTrim(hex), key.privateKey.data(), key.privateKey.size()))
    {
        error = path + " is no identity key";
        return false;
    }
    ed25519_sha512_public_key(key.publicKey.data(), key.privateKey.data());
    return true;
}

bool ReadTrustedIdentityKeys(const std::string& path, std::vector<IdentityPublicKey>& keys, std::string& error)
{
    std::string text, reason;
    if (!ReadRegularFile(path, kMaxKeyFileBytes, "1 MiB", text, reason))
    {
        error = "cannot open the trusted keys " + path + ": " + reason;
        return false;
    }
    std::istringstream in(text);
    keys.clear();
    std::string line;
    // Blank and comment lines are counted as well, so the number in an error matches the file.
    for (int number = 1; std::getline(in, line); ++number)
    {
        line = KeyLineTrim(line);
        if (line.empty() || line[0] == '#') continue;
        IdentityPublicKey key;
        if (!ParseIdentityKeyName(line, key))
        {
            error = path + " line " + std::to_string(number) + ": no key name";
            // All or nothing: one bad line drops the keys read before it, so a caller does not go
            // on with part of the list.
            keys.clear();
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

bool AppendTrustedIdentityKey(const std::string& path, const IdentityPublicKey& key, std::string& error)
{
    std::ofstream out(path, std::ios::app);
    out << IdentityKeyName(key) << "\n";
    // The stream buffers, so without the flush a write error might only appear on closing, after
    // the check below.
    out.flush();
    if (!out) error = "cannot write " + path;
    return bool(out);
}

bool SignIdentity(const IdentityKey& key, const std::string& playerID, const std::string& bundleID, const std::string& timestamp,
                  SignedIdentity& out)
{
    uint64_t time = 0;
    uint8_t salt[kSaltSize];
    // The salt is new for each call. Ed25519 itself gives the same signature for the same message,
    // so it is the salt that makes two proofs of the same identity and time differ. On false, out
    // is unchanged.
    if (!ParseDecimalU64(timestamp, time) || !ProofRandom(salt, sizeof salt)) return false;
    const std::string message = ProofMessage(playerID, bundleID, time, salt, sizeof salt);
    uint8_t signature[ED25519_SIGNATURE_SIZE];
    ed25519_sha512_sign(key.publicKey.data(), key.privateKey.data(), message.size(), reinterpret_cast<const uint8_t*>(message.data()), signature);
    out.keyName = IdentityKeyName(key.publicKey);
    out.signature = ProofBase64(signature, sizeof signature);
    out.salt = ProofBase64(salt, sizeof salt);
    return true;
}

bool VerifyIdentity(const IdentityPublicKey& key, const std::string& playerID, const std::string& bundleID, const std::string& timestamp,
                    const std::string& signature, const std::string& salt)
{
    uint64_t time = 0;
    std::vector<uint8_t> signatureBytes, saltBytes;
    // The size is checked here because the verify call gets only a pointer and reads a full
    // signature from it.
    if (!ParseDecimalU64(timestamp, time) || !ProofFromBase64(signature, signatureBytes) || signatureBytes.size() != ED25519_SIGNATURE_SIZE ||
        !ProofFromBase64(salt, saltBytes) || saltBytes.size() > 64)
        return false;
    // Built from the parsed number, not from the timestamp's text, just as when signing.
    const std::string message = ProofMessage(playerID, bundleID, time, saltBytes.data(), saltBytes.size());
    return ed25519_sha512_verify(key.data(), message.size(), reinterpret_cast<const uint8_t*>(message.data()), signatureBytes.data()) == 1;
}
} // namespace gameservices
