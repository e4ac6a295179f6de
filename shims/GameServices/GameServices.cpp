/*
 * Holds the signed-in player, achievements and best scores in m_State and answers requests about
 * them through callbacks. A request packs its work into a closure for Post; the worker thread in
 * Run takes closures one at a time, checks the mode, reads or changes m_State and calls the
 * completion with no lock held, so a completion may make further requests. SignOut and AddScores
 * skip the queue and act on the caller's thread. m_QueueMutex guards the queue, m_StateMutex
 * guards m_State; neither is recursive, so code holding one must not call a method that takes it.
 * SaveState hands out the text that Restore reads back.
 */
#include "shims/GameServices/GameServices.h"

#include <sodium.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "shims/GameServices/PlayerSignIn.h"

namespace gameservices
{
namespace
{
// Version 1 kept the one player's achievements without their player id.
constexpr const char* kMagic = "voror-game-services 2";
// Only Restore accepts this header. Serialize writes kMagic, so a version 1 state becomes version
// 2 at the next save.
constexpr const char* kMagicV1 = "voror-game-services 1";
constexpr int64_t kDaySeconds = 86400;

// Keeps tabs and newlines out of stored values, so that Restore can cut lines at newlines and
// fields at tabs before it unescapes anything. The backslash is doubled so that a literal
// backslash followed by t does not come back as a tab.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Reverses Escape. False for a backslash at the very end or before a character Escape does not
// produce; out then holds the part decoded so far, so callers drop it.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        default: return false;
        }
    }
    return true;
}

// Gives at least one field, even for an empty line, so callers may read field 0 without a check.
// Neighbouring separators give an empty field between them.
std::vector<std::string> Split(const std::string& line, const std::string& separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t at = line.find(separator, start);
        fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + separator.size();
    }
}

// The whole text has to be the number: "12x", " 12" and "+12" are refused, and so is a value that
// does not fit T.
template<class T> bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool ParsePercent(const std::string& text, double& out)
{
    // from_chars for doubles is not in every standard library this builds with.
    char* end = nullptr;
    const std::string copy = text;
    out = std::strtod(copy.c_str(), &end);
    // The end check refuses trailing characters, isfinite refuses "inf" and "nan". There is no
    // upper limit here, so 120 is taken.
    return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(out) && out >= 0;
}

std::string LoginName()
{
    char buffer[256];
    // getlogin_r can fail for a process without a login terminal; the password entry of the user
    // id is tried next, and a fixed name comes last, so the result is not left empty by a missing
    // login.
    if (getlogin_r(buffer, sizeof(buffer)) == 0 && buffer[0] != '\0')
        return buffer;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return "Player";
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    // For "  ab" and a carriage return, first is 2 and the last kept character is at 3, which
    // gives a length of 2. The early return above keeps npos out of this sum.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Highest value first; among equals the earlier report, then the player id.
bool Ranks(const Score* a, const Score* b)
{
    if (a->value != b->value)
        return a->value > b->value;
    if (a->date != b->date)
        return a->date < b->date;
    // Player ids are unique within a board, so no two of its entries tie. The ranks in Query
    // therefore do not depend on the order in which it meets the scores.
    return a->playerID < b->playerID;
}
} // namespace

// Fills a separate catalog and moves it in at the end, so a success replaces the old content
// instead of adding to it. A repeated leaderboard id keeps its last title; repeated achievement
// ids all stay, in file order.
bool Catalog::Parse(const std::string& text, std::string* error)
{
    Catalog parsed;
    size_t lineNumber = 0;
    size_t start = 0;
    // With <= a text that ends in a newline gets one more, empty line, which is skipped. A last
    // line without a newline has end at text.size(), so start goes one past it and the loop stops.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        // The separator includes its spaces, so a bar without a space on both sides stays part of
        // a title or text.
        std::vector<std::string> fields = Split(line, " | ");
        for (std::string& f : fields)
            f = Trim(f);
        // Counts from 1 and includes skipped lines, so the number matches what an editor shows. It
        // captures by reference and empties this catalog, not just the parsed one.
        auto fail = [&](const char* reason) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": " + reason;
            *this = Catalog();
            return false;
        };
        if (fields[0] == "achievement")
        {
            if (fields.size() != 7)
                return fail("an achievement has an id, a title, two texts, points and hidden or shown");
            AchievementDescription d;
            d.identifier = fields[1];
            d.title = fields[2];
            d.achievedDescription = fields[3];
            d.unachievedDescription = fields[4];
            if (d.identifier.empty() || !ParseNumber(fields[5], d.maximumPoints) || d.maximumPoints < 0)
                return fail("an achievement needs an id and points of 0 or more");
            if (fields[6] != "hidden" && fields[6] != "shown")
                return fail("an achievement is hidden or shown");
            d.hidden = fields[6] == "hidden";
            parsed.achievements.push_back(std::move(d));
        }
        else if (fields[0] == "leaderboard")
        {
            if (fields.size() != 3 || fields[1].empty())
                return fail("a leaderboard has an id and a title");
            parsed.leaderboardTitles[fields[1]] = fields[2];
        }
        else
            return fail("a line is an achievement or a leaderboard");
    }
    *this = std::move(parsed);
    return true;
}

GameServices::GameServices(Options options) : m_Options(std::move(options))
{
    // Set before the worker starts and not changed later, so LocalPlayer can read m_Alias from any
    // thread.
    m_Alias = m_Options.loginName.empty() ? LoginName() : m_Options.loginName;
    // Started in the body, when the members the thread uses have been built.
    m_Worker = std::thread([this] { Run(); });
}

GameServices::~GameServices()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        // Set under the queue lock, or the worker could test its wait condition just before the
        // change, miss the notification and sleep on while join waits for it.
        m_Stopping = true;
    }
    m_QueueChanged.notify_all();
    m_Worker.join();
}

void GameServices::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(std::move(work));
    }
    // notify_all, because the worker and WaitIdle wait on the same condition variable with
    // different conditions; waking just one could wake the wrong one.
    m_QueueChanged.notify_all();
}

void GameServices::Run()
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    for (;;)
    {
        m_QueueChanged.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
        // Reached with an empty queue only when m_Stopping is set. Work still queued at that time
        // is run first, so its completions are called before the thread ends.
        if (m_Queue.empty())
            return;
        std::function<void()> work = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Raised before the lock is released: the queue may be empty while the last request still
        // runs, and WaitIdle must not take that for idle.
        ++m_Running;
        // The work runs without the queue lock, so it can call Post itself. The lock is taken
        // again before m_Running and the queue are touched.
        lock.unlock();
        work();
        lock.lock();
        --m_Running;
        m_QueueChanged.notify_all();
    }
}

void GameServices::WaitIdle()
{
    // Not to be called from a completion: m_Running is still 1 there and can only drop after that
    // completion returns.
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    m_QueueChanged.wait(lock, [this] { return m_Queue.empty() && m_Running == 0; });
}

int64_t GameServices::Now() const
{
    if (m_Options.clock)
        return m_Options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Error GameServices::FailureOrNone() const
{
    // Asked at the start of a request, before any look at the sign-in, so the mode's error wins
    // over kNotAuthenticatedError.
    if (m_Options.mode == Mode::Unavailable)
        return std::string(kUnavailableError);
    if (m_Options.mode == Mode::Failing)
        return std::string(kFailingError);
    return std::nullopt;
}

std::string GameServices::FormatValue(int64_t value) { return std::to_string(value); }

// ---- stored form -----------------------------------------------------------------------------

std::string GameServices::Serialize() const
{
    // Locks for itself, so callers must not hold the state lock. Whether the player is
    // authenticated is not written: after a Restore the player is known but Authenticate has to be
    // called again.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    std::string out = std::string(kMagic) + "\n";
    if (!m_State.playerID.empty())
        out += "player\t" + Escape(m_State.playerID) + "\n";
    if (!m_State.alias.empty())
        out += "alias\t" + Escape(m_State.alias) + "\n";
    char number[64];
    for (const auto& [player, list] : m_State.achievements)
        for (const auto& [id, a] : list)
        {
            // 17 significant digits are enough for a double to read back as the same value; 0.1 is
            // written as 0.10000000000000001.
            std::snprintf(number, sizeof(number), "%.17g", a.percentComplete);
            out += std::string("achievement\t") + number + "\t" + std::to_string(a.lastReportedDate) + "\t" + (a.hidden ? "1" : "0") + "\t" +
                   Escape(id) + "\t" + Escape(player) + "\n";
        }
    // The maps are sorted by key, so the same content gives the same bytes. Rank, formatted value
    // and leaderboard title are not stored.
    for (const auto& [board, players] : m_State.scores)
        for (const auto& [player, s] : players)
            out += "score\t" + std::to_string(s.value) + "\t" + std::to_string(s.date) + "\t" + Escape(player) + "\t" + Escape(board) + "\n";
    return out;
}

bool GameServices::Restore(const uint8_t* data, size_t size, std::string* reason)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Everything is read into this copy and moved in after the last check, so a return through
    // fail leaves m_State untouched.
    State parsed;
    bool havePlayer = false, version1 = false;
    size_t lineNumber = 0;
    size_t start = 0;
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        // Serialize ends each line with a newline, so a missing one means the bytes were cut off,
        // perhaps in the middle of a number that would still parse.
        if (end == std::string::npos)
            return fail("the last line is not ended");
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1)
        {
            version1 = line == kMagicV1;
            if (line != kMagic && !version1)
                return fail("not a stored game-services state");
            continue;
        }
        // The raw line is split first and its fields are unescaped later, so a tab inside a name,
        // stored as backslash and t, does not add a field.
        const std::vector<std::string> f = Split(line, "\t");
        if (f[0] == "player" && f.size() == 2)
        {
            // havePlayer is tested first, so a second player line fails before it can overwrite
            // the id.
            if (havePlayer || !Unescape(f[1], parsed.playerID) || parsed.playerID.empty())
                return fail("a second or empty player id");
            havePlayer = true;
        }
        else if (f[0] == "alias" && f.size() == 2 && !version1)
        {
            if (!parsed.alias.empty() || !Unescape(f[1], parsed.alias) || parsed.alias.empty())
                return fail("a second or empty alias");
        }
        else if (f[0] == "achievement" && f.size() == (version1 ? 5u : 6u))
        {
            Achievement a;
            std::string player = parsed.playerID; // version 1: the one player's, named above
            // In version 1 player was copied from the player line, so that line must come before
            // the achievements; otherwise player is empty and the line counts as damaged.
            if (!ParsePercent(f[1], a.percentComplete) || !ParseNumber(f[2], a.lastReportedDate) || (f[3] != "0" && f[3] != "1") ||
                !Unescape(f[4], a.identifier) || a.identifier.empty() || (!version1 && !Unescape(f[5], player)) || player.empty())
                return fail("a damaged achievement");
            a.hidden = f[3] == "1";
            // Worked out from the percentage instead of stored, so the two cannot disagree. A
            // repeated line for the same player and achievement replaces the earlier one.
            a.completed = a.percentComplete >= 100.0;
            parsed.achievements[player][a.identifier] = a;
        }
        else if (f[0] == "score" && f.size() == 5)
        {
            Score s;
            if (!ParseNumber(f[1], s.value) || !ParseNumber(f[2], s.date) || !Unescape(f[3], s.playerID) || s.playerID.empty() ||
                !Unescape(f[4], s.leaderboardIdentifier) || s.leaderboardIdentifier.empty())
                return fail("a damaged score");
            s.formattedValue = FormatValue(s.value);
            parsed.scores[s.leaderboardIdentifier][s.playerID] = s;
        }
        else
            return fail("an unknown line");
    }
    // Empty input never enters the loop and ends here. A version 2 header alone is a valid state
    // with no player and no records.
    if (lineNumber == 0)
        return fail("no header");
    // Version 1 made its player at the first start; a later state has none after a sign-out.
    if (!havePlayer && version1)
        return fail("no player id");
    // Tested after the loop, so the alias line may stand before or after the player line.
    if (!havePlayer && !parsed.alias.empty())
        return fail("an alias without a player");
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State = std::move(parsed);
    return true;
}

void GameServices::SaveState()
{
    // Runs on the thread of its caller: the worker for queued requests, the calling thread for
    // SignOut and AddScores.
    if (!m_Options.save)
        return;
    // Called without the state lock: Serialize takes it.
    m_Options.save(Serialize());
}

// ---- the local player ------------------------------------------------------------------------

bool GameServices::IsAuthenticated() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_State.authenticated;
}

Player GameServices::LocalPlayer() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    Player p;
    // Depends on a kept player, not on authentication, so a restored player is returned before
    // Authenticate has run.
    if (m_State.playerID.empty())
        return p;
    p.alias = m_State.alias.empty() ? m_Alias : m_State.alias;
    p.playerID = m_State.playerID;
    return p;
}

bool GameServices::HasPlayer() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return !m_State.playerID.empty();
}

void GameServices::Authenticate(std::function<void(Error)> done)
{
    Post([this, done = std::move(done)] {
        Error error = FailureOrNone();
        if (!error)
        {
            // The test and the change share one lock, so a SignOut from another thread cannot fall
            // between them and leave an authenticated state without a player. Nothing is saved, as
            // the flag is not part of the stored form.
            std::lock_guard<std::mutex> lock(m_StateMutex);
            if (m_State.playerID.empty())
                error = std::string(kNoPlayerError);
            else
                m_State.authenticated = true;
        }
        done(error);
    });
}

void GameServices::SignIn(std::string name, std::string passphrase, std::function<void(Error)> done)
{
    Post([this, name = std::move(name), passphrase = std::move(passphrase), done = std::move(done)]() mutable {
        Error error = FailureOrNone();
        std::optional<std::string> id;
        if (!error)
            id = DerivePlayerID(name, passphrase);
        // Comes before the error returns, so a refused or failed request wipes its passphrase as
        // well. The lambda is mutable because this writes to a capture.
        sodium_memzero(passphrase.data(), passphrase.size());
        if (!error && !id)
            error = std::string(kBadSignInError);
        if (error)
            return done(error);
        {
            // Id, alias and flag change under one lock, so LocalPlayer does not see one player's
            // id with another's alias. A player already signed in is simply replaced; their
            // records stay under the old id.
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_State.playerID = *id;
            m_State.alias = ShownPlayerName(name);
            m_State.authenticated = true;
        }
        SaveState();
        done(std::nullopt);
    });
}

void GameServices::SignOut()
{
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        // With no player kept there is nothing to forget, and the save function is not called. As
        // this does not wait for the queue, a ReportScore still waiting there ends in
        // kNotAuthenticatedError.
        if (m_State.playerID.empty())
            return;
        m_State.playerID.clear();
        m_State.alias.clear();
        m_State.authenticated = false;
    }
    SaveState();
}

void GameServices::LoadFriends(std::function<void(std::vector<Player>, Error)> done)
{
    Post([this, done = std::move(done)] { done({}, FailureOrNone()); });
}

void GameServices::LoadPlayers(std::vector<std::string> ids, std::function<void(std::vector<Player>, Error)> done)
{
    Post([this, ids = std::move(ids), done = std::move(done)] {
        if (Error error = FailureOrNone())
            return done({}, error);
        const Player local = LocalPlayer();
        std::vector<Player> players;
        // Answers in the order of ids, and an id given twice gives the player twice. No
        // authentication is needed, only a kept player.
        for (const std::string& id : ids)
            if (id == local.playerID)
                players.push_back(local);
        done(std::move(players), std::nullopt);
    });
}

// ---- achievements ----------------------------------------------------------------------------

void GameServices::LoadAchievements(std::function<void(std::vector<Achievement>, Error)> done)
{
    Post([this, done = std::move(done)] {
        if (Error error = FailureOrNone())
            return done({}, error);
        // IsAuthenticated takes the state lock itself, so it has to be called before the lock
        // below.
        if (!IsAuthenticated())
            return done({}, std::string(kNotAuthenticatedError));
        std::vector<Achievement> list;
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            // The index adds an empty list for a player without achievements. That does not show
            // in the stored form, since Serialize writes one line for each achievement and none
            // for the list.
            for (const auto& entry : m_State.achievements[m_State.playerID])
                list.push_back(entry.second);
        }
        done(std::move(list), std::nullopt);
    });
}

void GameServices::ReportAchievements(std::vector<Achievement> achievements, std::function<void(Error)> done)
{
    Post([this, achievements = std::move(achievements), done = std::move(done)] {
        if (Error error = FailureOrNone())
            return done(error);
        if (!IsAuthenticated())
            return done(std::string(kNotAuthenticatedError));
        const int64_t now = Now();
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            for (Achievement a : achievements)
            {
                // Such an entry is skipped while the rest are stored, and the request still
                // succeeds. NaN has to go before the clamp, which could not bring it into range.
                if (a.identifier.empty() || !std::isfinite(a.percentComplete))
                    continue;
                // 150 is stored as 100 and completed, -5 as 0. The last report replaces the stored
                // one even when its percentage is lower.
                a.percentComplete = std::clamp(a.percentComplete, 0.0, 100.0);
                a.completed = a.percentComplete >= 100.0;
                a.lastReportedDate = now;
                m_State.achievements[m_State.playerID][a.identifier] = a;
            }
        }
        SaveState();
        done(std::nullopt);
    });
}

void GameServices::ResetAchievements(std::function<void(Error)> done)
{
    Post([this, done = std::move(done)] {
        if (Error error = FailureOrNone())
            return done(error);
        if (!IsAuthenticated())
            return done(std::string(kNotAuthenticatedError));
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            // Removes the current player's achievements only; those of other ids and all scores
            // remain.
            m_State.achievements.erase(m_State.playerID);
        }
        SaveState();
        done(std::nullopt);
    });
}

void GameServices::LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, Error)> done)
{
    Post([this, done = std::move(done)] {
        if (Error error = FailureOrNone())
            return done({}, error);
        // Read without a lock, because m_Options does not change after construction. No sign-in is
        // needed.
        done(m_Options.catalog.achievements, std::nullopt);
    });
}

// ---- scores ----------------------------------------------------------------------------------

void GameServices::KeepBest(const Score& score)
{
    // The caller must hold the state lock. The index creates an empty entry for a new player,
    // recognised below by its empty playerID.
    Score& kept = m_State.scores[score.leaderboardIdentifier][score.playerID];
    // A first score of -5 is kept although the new entry's value is 0. An equal score does not
    // replace the kept one, so the earlier date stays and counts in Ranks.
    if (kept.playerID.empty() || score.value > kept.value)
    {
        kept = score;
        kept.formattedValue = FormatValue(score.value);
        kept.rank = 0;
    }
}

void GameServices::AddScores(const std::vector<Score>& scores)
{
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        for (const Score& s : scores)
            if (!s.playerID.empty() && !s.leaderboardIdentifier.empty())
                KeepBest(s);
    }
    // One save for the whole batch, and also when no score was kept.
    SaveState();
}

void GameServices::ReportScore(Score score, std::function<void(Error)> done)
{
    Post([this, score = std::move(score), done = std::move(done)]() mutable {
        if (Error error = FailureOrNone())
            return done(error);
        if (!IsAuthenticated())
            return done(std::string(kNotAuthenticatedError));
        if (score.leaderboardIdentifier.empty())
            return done(std::string("A score needs a leaderboard"));
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            // Player and date are set here, whatever the caller filled in, so a report counts for
            // the current player only. Now runs under the state lock, so a clock from Options must
            // not call a method that takes it.
            score.playerID = m_State.playerID;
            score.date = Now();
            KeepBest(score);
        }
        SaveState();
        done(std::nullopt);
    });
}

LeaderboardResult GameServices::Query(const LeaderboardQuery& query) const
{
    LeaderboardResult result;
    if (auto title = m_Options.catalog.leaderboardTitles.find(query.identifier); title != m_Options.catalog.leaderboardTitles.end())
        result.title = title->second;
    // Held until the return, because inScope and local point into m_State. The scores are copied
    // into the result before it is released.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    auto board = m_State.scores.find(query.identifier);
    if (board == m_State.scores.end())
        return result;
    const int64_t now = Now();
    // Rolling spans, not calendar days: with now at 1000000, Today starts at 913600 and Week at
    // 395200. A score dated exactly at the start is still in.
    const int64_t since = query.timeScope == TimeScope::Today  ? now - kDaySeconds
                          : query.timeScope == TimeScope::Week ? now - 7 * kDaySeconds
                                                               : INT64_MIN;
    std::vector<const Score*> inScope;
    inScope.reserve(board->second.size());
    const Score* local = nullptr;
    // Left empty when signed out, which turns off both the friends scope and the local score
    // below.
    const std::string self = m_State.authenticated ? m_State.playerID : std::string();
    for (const auto& [player, s] : board->second)
    {
        if (s.date < since)
            continue;
        // No friends here: the friends scope is the local player alone.
        if (query.playerScope == PlayerScope::FriendsOnly && (self.empty() || player != self))
            continue;
        if (!query.playerIDs.empty() && std::find(query.playerIDs.begin(), query.playerIDs.end(), player) == query.playerIDs.end())
            continue;
        inScope.push_back(&s);
        if (!self.empty() && player == self)
            local = &s;
    }
    result.maxRange = uint32_t(std::min<size_t>(inScope.size(), UINT32_MAX));
    if (local != nullptr)
    {
        Score ranked = *local;
        // One more than the number of scores ahead: with 900, 700 and a later 700 of the local
        // player, two are ahead and the rank is 3. It is worked out even if the requested range
        // does not include it.
        ranked.rank = 1 + std::count_if(inScope.begin(), inScope.end(), [&](const Score* s) { return Ranks(s, local); });
        result.localPlayerScore = std::move(ranked);
    }
    const int64_t size = int64_t(inScope.size());
    // Title, maxRange and the local score are already set, so a range outside the board loses only
    // its list of scores.
    if (query.rangeFrom < 1 || query.rangeCount < 1 || query.rangeFrom > size)
        return result;
    // Only the range is put in order: the scores above it are just split off.
    const int64_t first = query.rangeFrom - 1;
    // The count is capped at size before the sum, so a huge count cannot overflow it. With 10
    // scores, from 4 and the largest count, first is 3, the sum is 13 and last is 10.
    const int64_t last = std::min(size, first + std::min<int64_t>(query.rangeCount, size));
    auto begin = inScope.begin();
    if (first > 0)
        std::nth_element(begin, begin + first, inScope.end(), Ranks);
    // The first split has moved better scores in front of first, so this one only has to separate
    // the range from the lower ones. With from 3 and count 2 among 10 scores, positions 2 and 3
    // are left for the sort. At last == size there is nothing below to split off.
    if (last < size)
        std::nth_element(begin + first, begin + last, inScope.end(), Ranks);
    std::sort(begin + first, begin + last, Ranks);
    result.scores.reserve(size_t(last - first));
    for (int64_t i = first; i < last; ++i)
    {
        result.scores.push_back(*inScope[size_t(i)]);
        result.scores.back().rank = i + 1;
    }
    return result;
}

void GameServices::LoadScores(LeaderboardQuery query, std::function<void(LeaderboardResult, Error)> done)
{
    Post([this, query = std::move(query), done = std::move(done)] {
        // The machine's board is anyone's to read: signed out, it holds no
        // score of one's own and no friends.
        if (Error error = FailureOrNone())
            return done({}, error);
        done(Query(query), std::nullopt);
    });
}
} // namespace gameservices
