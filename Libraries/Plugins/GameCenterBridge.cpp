/*
 * Turns script requests into calls on the shared game services and sends the results back as named
 * script messages, with leaderboard rows and the identity written as JSON. Leaderboard and sign-in
 * answers arrive later in callbacks, possibly on a worker thread, so the receiver's name is shared
 * state behind a mutex and the callbacks own copies of what they need. The receiver should be set
 * before the first request, since an answer is addressed to whatever name is stored when it is
 * sent. The identity answer is built at once and takes its proof from an installed signer or from
 * the key file.
 */
#include "Libraries/Plugins/GameCenterBridge.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Voror/GameServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationInfo.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/GameServices/GameServices.h"
#include "shims/GameServices/IdentityProof.h"
#include "shims/GameServices/PlayerSignIn.h"
#include "shims/JsonKit/JsonKit.h"

namespace
{
// Guards g_Receiver, pointer and text alike: GameCenterSetReceiver frees the old buffer, so a
// reader has to finish copying it before letting go of the lock.
std::mutex g_ReceiverMutex;
char* g_Receiver = nullptr;
// Behind a function: a player's registration may install it before this file's globals are made.
GameCenterIdentitySigner& IdentitySigner()
{
    static GameCenterIdentitySigner signer;
    return signer;
}

// Without an installed signer, the key file the setting names signs the
// identity; without the setting (or with a key that cannot be read) it stays unsigned.
bool SignWithKeySetting(const std::string& playerID, const std::string& bundleID, const std::string& timestamp, GameCenterIdentityProof& proof)
{
    const char* path = std::getenv(kIdentityKeySetting);
    // An unset or empty setting is an ordinary case and passes without a log line; only a key file
    // that cannot be read gives a warning.
    if (!path || !*path)
        return false;
    gameservices::IdentityKey key;
    std::string error;
    gameservices::SignedIdentity signedIdentity;
    if (!gameservices::ReadIdentityKey(path, key, error))
    {
        LogWarning(error.c_str());
        return false;
    }
    if (!gameservices::SignIdentity(key, playerID, bundleID, timestamp, signedIdentity))
        return false;
    // Filled in the struct's member order, so the key's name travels in the publicKeyUrl field.
    proof = {signedIdentity.keyName, signedIdentity.signature, signedIdentity.salt};
    return true;
}

// Answers come on the services' worker: the name is read under the lock.
void Send(const char* method, const std::string& text)
{
    std::string receiver;
    {
        // The lock covers the copy alone; the message is queued from the local string with the
        // mutex already released.
        std::lock_guard<std::mutex> lock(g_ReceiverMutex);
        receiver = g_Receiver ? g_Receiver : "";
    }
    QueueScriptMessage(receiver.c_str(), method, text.c_str());
}

gameservices::LeaderboardQuery Query(const char* id, int32_t playerScope, int32_t timeScope)
{
    // The rank range keeps the query's own defaults; only GameCenterLoadLeaderboard sets it
    // afterwards. As an example, scopes 1 and 2 give Global and AllTime.
    gameservices::LeaderboardQuery query;
    query.identifier = id ? id : "";
    query.playerScope = playerScope == 1 ? gameservices::PlayerScope::Global : gameservices::PlayerScope::FriendsOnly;
    query.timeScope = timeScope == 0 ? gameservices::TimeScope::Today
                      : timeScope == 1 ? gameservices::TimeScope::Week
                                       : gameservices::TimeScope::AllTime;
    return query;
}

// One row: player id, name, rank and shown score, in that order.
JsonKit::Value Row(const gameservices::Score& score, const std::string& alias)
{
    // Every field is text, numbers included: rank 3 is sent as "3", and the score in its formatted
    // form rather than as a raw value.
    JsonKit::Value row = JsonKit::Value::Dictionary();
    row.Set("playerID", JsonKit::Value::Text(score.playerID));
    row.Set("playerName", JsonKit::Value::Text(alias));
    row.Set("rank", JsonKit::Value::Text(std::to_string(score.rank)));
    row.Set("score", JsonKit::Value::Text(score.formattedValue));
    return row;
}

// Only the local player has a name on this host; others show their id.
std::string AliasOf(const gameservices::Score& score, const gameservices::Player& local)
{
    return score.playerID == local.playerID ? local.alias : score.playerID;
}
} // namespace

extern "C" {
void GameCenterSetReceiver(const char* receiverName)
{
    // The copy is made before the lock is taken, which keeps the allocation out of the guarded
    // section. CopyCString uses malloc, so the std::free below matches it, and freeing the initial
    // null is harmless.
    char* copy = CopyCString(receiverName ? receiverName : "");
    std::lock_guard<std::mutex> lock(g_ReceiverMutex);
    std::free(g_Receiver);
    g_Receiver = copy;
}

void GameCenterGenerateIdentitySignature()
{
    gameservices::GameServices& services = GameCenterServices();
    // Without a signed-in player there is no identity to describe, so the request ends in an error
    // message that tells missing services apart from a missing sign-in.
    if (!services.Available() || !services.IsAuthenticated())
    {
        Send("OnAuthenticateError", std::string(kAuthenticateErrorPrefix) +
                                        (services.Available() ? gameservices::kNotAuthenticatedError : gameservices::kUnavailableError));
        return;
    }
    const gameservices::Player player = services.LocalPlayer();
    // Whole seconds scaled to milliseconds, so the text ends in "000": 1000 seconds give
    // "1000000". The same string is signed and sent, because a signature over one timestamp would
    // not match another.
    const std::string timestamp = std::to_string(static_cast<unsigned long long>(std::time(nullptr)) * 1000ull);
    const std::string bundle = Application::GetIdentifier().c_str();
    JsonKit::Value identity = JsonKit::Value::Dictionary();
    GameCenterIdentityProof proof;
    // An installed signer decides alone: when it returns false the key setting is not tried, and
    // the identity goes out unsigned.
    const bool proven = IdentitySigner() ? IdentitySigner()(player.playerID, bundle, timestamp, proof)
                                         : SignWithKeySetting(player.playerID, bundle, timestamp, proof);
    // Unproven identities lack these three keys altogether instead of carrying empty ones.
    if (proven)
    {
        identity.Set("publicKeyUrl", JsonKit::Value::Text(proof.publicKeyUrl));
        identity.Set("signature", JsonKit::Value::Text(proof.signature));
        identity.Set("salt", JsonKit::Value::Text(proof.salt));
    }
    identity.Set("timestamp", JsonKit::Value::Text(timestamp));
    identity.Set("playerID", JsonKit::Value::Text(player.playerID));
    identity.Set("bundleID", JsonKit::Value::Text(bundle));
    identity.Set("playerName", JsonKit::Value::Text(player.alias));
    const std::string text = JsonKit::Write(identity);
    // Empty output from the writer is treated as a failure, so the callback message always carries
    // text.
    if (text.empty())
        Send("OnNativeContactError", kRetrieveUserInfoError);
    else
        Send("generateIdentityVerificationSignatureCallback", text);
}

void GameCenterLoadLeaderboard(const char* leaderboardID, int32_t firstRank, int32_t count, int32_t playerScope, int32_t timeScope)
{
    gameservices::LeaderboardQuery query = Query(leaderboardID, playerScope, timeScope);
    query.rangeFrom = int64_t(firstRank);
    query.rangeCount = int64_t(count);
    gameservices::GameServices& services = GameCenterServices();
    // Read before the request and captured by value: the callback may run after this function has
    // returned, and it needs the local player's id and alias to name the rows.
    const gameservices::Player local = services.LocalPlayer();
    services.LoadScores(query, [local](gameservices::LeaderboardResult result, gameservices::Error error) {
        // An error is told first; without scores a second failure follows.
        if (error)
            Send("OnLeaderBoardDataLoadedFailed", *error);
        if (result.scores.empty())
        {
            Send("OnLeaderBoardDataLoadedFailed", kNoLeaderboardScore);
            return;
        }
        JsonKit::Value rows = JsonKit::Value::List();
        // Rows keep the order in which the services returned the scores.
        for (const gameservices::Score& score : result.scores)
            rows.Push(Row(score, AliasOf(score, local)));
        Send("OnLeaderBoardDataLoadedSuccess", JsonKit::Write(rows));
    });
}

void GameCenterLoadUserLeaderboard(const char* leaderboardID, int32_t playerScope, int32_t timeScope)
{
    gameservices::GameServices& services = GameCenterServices();
    const gameservices::Player local = services.LocalPlayer();
    services.LoadScores(Query(leaderboardID, playerScope, timeScope), [local](gameservices::LeaderboardResult result, gameservices::Error error) {
        if (error)
            Send("OnLoadUserLeaderboardFailed", *error);
        // An empty result and one without the local player's score get the same text. If an error
        // was reported above, this is the second failure message for the request.
        if (result.scores.empty() || !result.localPlayerScore)
        {
            Send("OnLoadUserLeaderboardFailed", kNoLocalPlayerScore);
            return;
        }
        JsonKit::Value rows = JsonKit::Value::List();
        // A list even though it holds a single row, so this answer has the same shape as the full
        // leaderboard's.
        rows.Push(Row(*result.localPlayerScore, local.alias));
        Send("OnLoadUserLeaderboardSuccess", JsonKit::Write(rows));
    });
}

void GameCenterLoadMyScore(const char* leaderboardID)
{
    // Asks with player scope 1 and time scope 2, meaning everyone's scores over all time. The
    // success message is the bare formatted score, not JSON.
    GameCenterServices().LoadScores(Query(leaderboardID, 1, 2), [](gameservices::LeaderboardResult result, gameservices::Error error) {
        if (error)
            Send("OnLoadMyScoreFailed", *error);
        // Neither scores nor an error: nothing is sent.
        if (result.scores.empty())
            return;
        if (result.localPlayerScore)
            Send("OnLoadMyScoreSuccess", result.localPlayerScore->formattedValue);
        else
            Send("OnLoadMyScoreFailed", kNoLocalPlayerScore);
    });
}

bool GameCenterNeedsPlayerSignIn()
{
    gameservices::GameServices& services = GameCenterServices();
    return services.Available() && !services.HasPlayer();
}

int32_t GameCenterCheckPlayerSignIn(const char* name, const char* passphrase)
{
    // Null arguments are checked as empty text, and the resulting problem code is passed to the
    // scripts as a plain integer.
    return int32_t(gameservices::CheckSignIn(name ? name : "", passphrase ? passphrase : ""));
}

void GameCenterPlayerSignIn(const char* name, const char* passphrase)
{
    GameCenterServices().SignIn(name ? name : "", passphrase ? passphrase : "",
                                [](gameservices::Error error) { Send("OnPlayerSignInDone", error ? *error : std::string()); });
}

void GameCenterPlayerSignOut() { GameCenterServices().SignOut(); }

char* CopyCString(const char* text)
{
    if (!text)
        return nullptr;
    // One extra byte for the terminator: "abc" takes 4. The result is also null when the
    // allocation fails.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}
}

// The signer has no lock, unlike the receiver's name, and GameCenterGenerateIdentitySignature
// reads it directly; installing it before the scripts run keeps the two apart.
void GameCenterSetIdentitySigner(GameCenterIdentitySigner signer) { IdentitySigner() = std::move(signer); }

std::string GameCenterReceiverName()
{
    std::lock_guard<std::mutex> lock(g_ReceiverMutex);
    // Returns an own copy, which stays valid after a later GameCenterSetReceiver frees the stored
    // text.
    return g_Receiver ? g_Receiver : "";
}
