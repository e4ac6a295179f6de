#pragma once

// The game-services bridge of the app's scripts: flat C functions over the
// host's game services (Classes/Voror/GameServices.h) whose answers go, as
// native-to-script messages, to one receiver object the scripts name. There
// is no identity-signing service on this host: the identity answer carries
// the local player's fields and no signature, so the app's server sign-in
// refuses it, unless an identity signer is installed (a host with such a
// service, or a test's player with a fixture identity) or the setting below
// names a key of our own (shims/GameServices/IdentityProof.h).
//
// Also the string helpers the plug-ins share.

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
// Copies the name; the previous copy is freed.
void GameCenterSetReceiver(const char* receiverName);
void GameCenterGenerateIdentitySignature();
// Player scope 1 is global, any other value friends only; time scope 0 today,
// 1 this week, any other value all time.
void GameCenterLoadLeaderboard(const char* leaderboardID, int32_t firstRank, int32_t count, int32_t playerScope, int32_t timeScope);
void GameCenterLoadUserLeaderboard(const char* leaderboardID, int32_t playerScope, int32_t timeScope);
void GameCenterLoadMyScore(const char* leaderboardID);

// The player's own sign-in, which the app's sign-in sheet asks for: whether
// the services are there and no player has signed in here (Authenticate then
// has no one to sign in), what is wrong with a name and passphrase (a
// gameservices::SignInProblem, 0 for nothing), the sign-in itself (answered
// with "OnPlayerSignInDone": "" when signed in, else the error) and the sign-out.
bool GameCenterNeedsPlayerSignIn();
int32_t GameCenterCheckPlayerSignIn(const char* name, const char* passphrase);
void GameCenterPlayerSignIn(const char* name, const char* passphrase);
void GameCenterPlayerSignOut();

// A heap copy (malloc) of a text, null for null; whoever receives it frees it.
char* CopyCString(const char* text);
}

// The receiver's name as last set ("" before any).
std::string GameCenterReceiverName();

// The proof an identity-signing service adds to the local player's identity.
struct GameCenterIdentityProof
{
    std::string publicKeyUrl;
    std::string signature;
    std::string salt;
};
// Signs (player id, bundle id, timestamp text); false leaves the identity unsigned.
using GameCenterIdentitySigner = std::function<bool(const std::string& playerID, const std::string& bundleID, const std::string& timestamp,
                                                    GameCenterIdentityProof& proof)>;
// The environment variable that names the identity key file (the player's
// --identity-key sets it); used when no signer is installed.
inline constexpr const char* kIdentityKeySetting = "KAVRIM_IDENTITY_KEY";
// Installs the signer the identity answer asks (empty: the key setting); call before the scripts run.
void GameCenterSetIdentitySigner(GameCenterIdentitySigner signer);

// Answer texts.
inline constexpr const char* kNoLeaderboardScore = "No Leader Board score";
inline constexpr const char* kNoLocalPlayerScore = "No Local player score";
inline constexpr const char* kRetrieveUserInfoError = "RETRIEVE_USER_INFO_ERROR";
inline constexpr const char* kAuthenticateErrorPrefix = "Authenticate Error: ";
