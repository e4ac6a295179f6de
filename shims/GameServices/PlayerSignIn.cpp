/*
 * Turns a typed name and passphrase into a player id without storing anything. The name is first
 * tidied for display, then folded to lower case, and that form, hashed behind a fixed context
 * text, salts a slow hash of the passphrase. CheckSignIn gives the reason a pair is refused, and
 * DerivePlayerID runs the same check itself before the costly hash, so a caller need not call it
 * first. Nothing is kept between calls except libsodium's one-time start-up.
 */
#include "shims/GameServices/PlayerSignIn.h"

#include <sodium.h>

#include <array>

#include "shims/GameServices/IdentityProof.h"

namespace gameservices
{
namespace
{
// Part of every salt: ids of this app's players are made for it alone.
constexpr const char* kSaltContext = "kavrim player id 1\n";
// Fixed for good: a player's id depends on them. Argon2id's moderate
// figures, about a tenth of a second and 64 MiB on a desktop.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = size_t{64} << 20;
// 16 bytes become the 32 hexadecimal digits after the prefix; another size would change every id.
constexpr size_t kIdBytes = 16;
static_assert(crypto_pwhash_SALTBYTES == 16, "the salt's size is part of every player id");

// The number of code points of well-formed UTF-8 without control characters; none otherwise.
std::optional<size_t> TextLength(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count)
    {
        const uint8_t lead = uint8_t(text[i]);
        size_t more = 0;
        uint32_t point = lead;
        if (lead < 0x80)
        {
            if (lead < 0x20 || lead == 0x7f) return std::nullopt;
        }
        else if ((lead & 0xe0) == 0xc0) more = 1, point = lead & 0x1f;
        else if ((lead & 0xf0) == 0xe0) more = 2, point = lead & 0x0f;
        else if ((lead & 0xf8) == 0xf0) more = 3, point = lead & 0x07;
        else return std::nullopt;
        // The last byte of the sequence must lie inside the text. A lone lead byte 0xC3 at the end
        // of a 1-byte text gives 0 + 1 >= 1 and is refused; with its follower the size is 2 and it
        // passes.
        if (i + more >= text.size() && more > 0) return std::nullopt;
        for (size_t k = 1; k <= more; ++k)
        {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xc0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and points past the range are no text.
        static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of follower bytes. The pair C0 80 decodes to point 0
        // with one follower, below the least 0x80, so a character has just one accepted spelling.
        if (point < kLeast[more] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return std::nullopt;
        i += more + 1;
    }
    return count;
}

std::string SaltName(const std::string& shown)
{
    std::string out = shown;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool SodiumReady()
{
    // The static makes the start-up run once, even with several threads arriving together.
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

std::string ShownPlayerName(const std::string& name)
{
    std::string out;
    bool blank = false;
    for (char c : name)
    {
        if (c == ' ' || c == '\t')
        {
            // A blank is only remembered here and written before the next visible character, which
            // drops blanks at both ends: " Ana  B " becomes "Ana B".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

SignInProblem CheckSignIn(const std::string& name, const std::string& passphrase)
{
    const std::string shown = ShownPlayerName(name);
    const std::optional<size_t> nameLength = TextLength(shown);
    if (!nameLength) return SignInProblem::NameNotText;
    if (*nameLength == 0) return SignInProblem::NoName;
    if (*nameLength > kPlayerNameMaxCharacters) return SignInProblem::NameTooLong;
    // The byte limit comes before decoding, so an overlong passphrase is reported as too long even
    // when it is not valid text. The minimum below counts characters, not bytes.
    if (passphrase.size() > kPassphraseMaxBytes) return SignInProblem::PassphraseTooLong;
    const std::optional<size_t> passLength = TextLength(passphrase);
    if (!passLength) return SignInProblem::PassphraseNotText;
    if (*passLength < kPassphraseMinCharacters) return SignInProblem::PassphraseTooShort;
    return SignInProblem::None;
}

std::string PlayerNameKey(const std::string& name) { return SaltName(ShownPlayerName(name)); }

std::optional<std::string> DerivePlayerID(const std::string& name, const std::string& passphrase)
{
    if (CheckSignIn(name, passphrase) != SignInProblem::None || !SodiumReady()) return std::nullopt;
    const std::string saltText = kSaltContext + PlayerNameKey(name);
    std::array<uint8_t, crypto_pwhash_SALTBYTES> salt{};
    // Hashing squeezes a context and name of any length into the exact 16 bytes Argon2id takes as
    // its salt.
    crypto_generichash(salt.data(), salt.size(), reinterpret_cast<const uint8_t*>(saltText.data()), saltText.size(), nullptr, 0);
    std::array<uint8_t, kIdBytes> id{};
    if (crypto_pwhash(id.data(), id.size(), passphrase.data(), passphrase.size(), salt.data(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return kNamedPlayerPrefix + LowerHex(id.data(), id.size());
}
} // namespace gameservices
