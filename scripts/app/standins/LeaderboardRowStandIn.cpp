// Stands for the framework's leaderboard row component until its owner (the
// boot scene's small components) lands: the three texts only, the position
// and the score in decimal. Its owner replaces it by deleting this file and
// its line in DefineGameMenus.
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/LeaderboardScreen.h"
#include "scripts/app/standins/StandIns.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

#include <string>

namespace Kavrim
{
namespace
{
struct FrameworkLeaderboardRow : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Text* rankText;
    VororEngine::UI::Text* nameText;
    VororEngine::UI::Text* scoreText;

    void Set(int32_t position, ScriptRuntime::String* name, int64_t score, bool)
    {
        if (!rankText || !nameText || !scoreText) ScriptRuntime::ThrowNullReference();
        rankText->set_text(ScriptRuntime::NewString(std::to_string(position).c_str()));
        nameText->set_text(name);
        scoreText->set_text(ScriptRuntime::NewString(std::to_string(score).c_str()));
    }
};
} // namespace

void DefineLeaderboardRowStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using R = FrameworkLeaderboardRow;
    m.DefineClass<R>(kFrameworkNamespace, "LeaderboardRow")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("rankText", &R::rankText, "VororEngine.UI.Text")
        .Field("nameText", &R::nameText, "VororEngine.UI.Text")
        .Field("scoreText", &R::scoreText, "VororEngine.UI.Text")
        .Method<&R::Set>("Set", {"position", "name", "score", "local"});
}
} // namespace Kavrim
