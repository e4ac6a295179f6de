// GameCenterProbe (in "ProbeScripts.dll"): from Start, signs the local user in
// through the social API (a player signed in first where none is) and loads its achievements. Without any (a first
// run) it reports the score 4294967301 to "probe.board" and the achievement
// "probe.first" at 100 and prints "GameCenterProbe reported <true|false>" for
// each; with some (a later run) it prints each one and then the board's scores.
// Each frame first waits for the game services' answers, so that what they
// queue arrives in the frames that follow whatever the machine's load.
#include <string>

#include "scripts/engine/EngineGameCenter.h"
#include "shims/GameServices/GameServices.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Scripting/EngineScripts.h"

namespace ProbeScripts
{
namespace
{
using Platform = VororEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
using VororEngine::SocialPlatforms::Leaderboard;

void GameCenterSay(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }
std::string GameCenterText(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string("null"); }

struct GameCenterProbe : VororEngine::ScriptBehaviour
{
    Leaderboard* board;

    ScriptRuntime::DelegateObject* Callback(const char* method, const char* argument)
    {
        ScriptRuntime::Class* type = ScriptRuntime::FindCorlibClass("System", argument);
        ScriptRuntime::Class* action = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", "Action`1"), &type, 1);
        return ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), method, 1));
    }
    Platform* Social() { return static_cast<Platform*>(VororEngine::Social::get_Active()); }

    void Start()
    {
        // A first run has no player yet: one signs in, as on the app's sign-in sheet.
        if (!GameCenterServices().HasPlayer())
        {
            GameCenterServices().SignIn("probe", "the probe's passphrase", [](gameservices::Error) {});
            GameCenterServices().WaitIdle();
        }
        auto* user = static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
        user->Authenticate(Callback("OnSignedIn", "Boolean"));
    }

    void Update() { GameCenterServices().WaitIdle(); }

    void OnSignedIn(bool success)
    {
        GameCenterSay(std::string("GameCenterProbe signed in ") + (success ? "true" : "false"));
        if (success)
            Social()->LoadAchievements(Callback("OnAchievements", "Object"));
    }

    void OnAchievements(ScriptRuntime::Array* achievements)
    {
        const int32_t n = ScriptRuntime::GetArrayLength(achievements);
        if (n == 0)
        {
            Social()->ReportScore((int64_t(1) << 32) + 5, ScriptRuntime::NewString("probe.board"), Callback("OnReported", "Boolean"));
            Social()->ReportProgress(ScriptRuntime::NewString("probe.first"), 100, Callback("OnReported", "Boolean"));
            return;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            auto* a = ScriptRuntime::ArrayAt<VororEngine::SocialPlatforms::Achievement*>(achievements, i);
            GameCenterSay("GameCenterProbe achievement " + GameCenterText(a->get_id()) + " completed " + (a->get_completed() ? "true" : "false"));
        }
        board = static_cast<Leaderboard*>(Social()->CreateLeaderboard());
        board->set_id(ScriptRuntime::NewString("probe.board"));
        Social()->LoadScoresOfBoard(board, Callback("OnScores", "Boolean"));
    }

    void OnReported(bool success) { GameCenterSay(std::string("GameCenterProbe reported ") + (success ? "true" : "false")); }

    void OnScores(bool success)
    {
        GameCenterSay(std::string("GameCenterProbe scores loaded ") + (success ? "true" : "false") + " title " + GameCenterText(board->get_title()));
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(board->get_scores()); ++i)
        {
            auto* s = ScriptRuntime::ArrayAt<VororEngine::SocialPlatforms::Score*>(board->get_scores(), i);
            GameCenterSay("GameCenterProbe score " + std::to_string(s->get_value()) + " position " + std::to_string(s->get_rank()));
        }
    }
};
} // namespace

void DefineGameCenterProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<GameCenterProbe>("", "GameCenterProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("board", &GameCenterProbe::board, "VororEngine.SocialPlatforms.Impl.Leaderboard",
               ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&GameCenterProbe::Start>("Start")
        .Method<&GameCenterProbe::Update>("Update")
        .Method<&GameCenterProbe::OnSignedIn>("OnSignedIn", {"success"})
        .Method<&GameCenterProbe::OnAchievements>("OnAchievements", {"achievements"})
        .Method<&GameCenterProbe::OnReported>("OnReported", {"success"})
        .Method<&GameCenterProbe::OnScores>("OnScores", {"success"});
}
} // namespace ProbeScripts
