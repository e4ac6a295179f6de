#pragma once

// Signing in as a player of one's own choosing: a name and a passphrase make
// the player id, the same on every machine, so a person is the same player
// (the same account and cloud slots of the app's server) wherever they sign
// in with them. The id is Argon2id of the passphrase, salted with the
// normalised name and a fixed context text: the passphrase is not kept, and
// the id does not give it back.
//
// The shown name is the typed one trimmed, its runs of blanks made one space;
// the salt's name is that in lower case (ASCII letters), so "Ana" and " ana "
// are one player.

#include <cstdint>
#include <optional>
#include <string>

namespace gameservices
{
inline constexpr size_t kPlayerNameMaxCharacters = 24;
inline constexpr size_t kPassphraseMinCharacters = 8;
inline constexpr size_t kPassphraseMaxBytes = 256;

enum class SignInProblem : int32_t
{
    None = 0,
    NoName = 1,
    NameTooLong = 2,
    NameNotText = 3,          // not UTF-8, or holds a control character
    PassphraseTooShort = 4,
    PassphraseTooLong = 5,
    PassphraseNotText = 6,
};

// What is wrong with a name and passphrase, before any work is done.
SignInProblem CheckSignIn(const std::string& name, const std::string& passphrase);
// The name as shown: trimmed, blanks made single spaces.
std::string ShownPlayerName(const std::string& name);
// The name as the player id's salt holds it: the shown name, its ASCII
// letters in lower case. One such name is one player of a server.
std::string PlayerNameKey(const std::string& name);
inline constexpr const char* kNamedPlayerPrefix = "N:";
// "N:" and 32 hexadecimal digits; none when the pair has a problem or the
// hash could not be made (the memory it needs was refused).
std::optional<std::string> DerivePlayerID(const std::string& name, const std::string& passphrase);
} // namespace gameservices
