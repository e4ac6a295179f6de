/*
 * Fills a popup with leaderboard rows for friends or for everyone, chosen by tab. Show fetches the
 * services singleton and sets up the tabs, which starts the first load; a tab click starts
 * another. A load empties the list and asks for scores by callback, so the reply comes in through
 * OnScoresLoaded, which turns the JSON into entries and hands them to FillList to be drawn. The
 * callbacks are bound by method name, so those names must match the ones registered in
 * DefineLeaderboardScreen.
 */
#include "scripts/app/framework/LeaderboardScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/MenuComponents.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim::Framework
{
using namespace MenuFlow;
using ScriptRuntime::String;

namespace
{
VororEngine::SocialPlatforms::LocalUser* LocalUser()
{
    return static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
}
} // namespace

// gameServices is fetched before SetupTabs because SetupTabs ends in Load, which throws when
// gameServices is null.
void LeaderboardScreen::Show(String* options)
{
    PopupBase::Show(options);
    gameServices = GameServicesManager::get_Instance();
    // Signed out too: this machine's board, and a tab shown as chosen only once chosen.
    SetupTabs();
}

// Load(true) goes with the first tab being selected, so the chosen tab and the listed scope agree
// from the start. The last argument of Bind equals the parameter count of the named method: 0 for
// the click handlers, 1 for OnScoresLoaded.
void LeaderboardScreen::SetupTabs()
{
    if (!firstTab || !secondTab) ScriptRuntime::ThrowNullReference();
    firstTab->Select(true, Bind(kPlainCallback, this, "OnFirstTabClicked", 0));
    secondTab->Select(false, Bind(kPlainCallback, this, "OnSecondTabClicked", 0));
    Load(true);
}

// FillList only adds rows, so the old ones have to be removed here, before the request goes out.
void LeaderboardScreen::Load(bool friends)
{
    ClearList();
    if (!gameServices) ScriptRuntime::ThrowNullReference();
    // The game services' scope codes, as the paged screen asks them: 0 the
    // player's friends, 1 every player. Asked the other way round, the
    // Friends tab listed everyone and the Everyone tab the player alone.
    constexpr int32_t kFriendsScope = 0, kEveryoneScope = 1;
    CallNamed<void, int32_t, int32_t, ScriptRuntime::DelegateObject*>(gameServices, "LoadScores", friends ? kFriendsScope : kEveryoneScope, kAllTimeScope,
                                                                      Bind(kTextCallback, this, "OnScoresLoaded", 1));
}

void LeaderboardScreen::OnFirstTabClicked()
{
    Load(true);
    if (secondTab) secondTab->Deselect();
}

void LeaderboardScreen::OnSecondTabClicked()
{
    Load(false);
    if (firstTab) firstTab->Deselect();
}

void LeaderboardScreen::ClearList()
{
    if (!listContent) ScriptRuntime::ThrowNullReference();
    // Walks from the last child down, so the indexes still to come stay valid whether a destroyed
    // child leaves its parent at once or later.
    for (int32_t i = listContent->get_childCount() - 1; i >= 0; --i) VororEngine::Object::Destroy(listContent->GetChild(i)->get_gameObject(), 0);
    // The notice goes with the rows; OnScoresLoaded shows it again if the new board turns out to
    // be empty.
    if (Alive(emptyNotice)) SetObjectShown(emptyNotice, false);
}

// Sorts the reply in a fixed order: empty board, error text, text that is no JSON array, array
// without items, and last a list of entries. A null reply counts as empty text in the later tests,
// while IsEmptyBoard gets the pointer itself. Failures are logged and draw nothing.
void LeaderboardScreen::OnScoresLoaded(String* json)
{
    const std::string text = json ? ScriptRuntime::StringToUtf8(json) : std::string();
    // A board nobody has played yet says so rather than stay blank.
    if (GameServicesManager::IsEmptyBoard(json))
    {
        if (Alive(emptyNotice)) SetObjectShown(emptyNotice, true);
        return;
    }
    if (text.find(kScoresErrorMarker) != std::string::npos)
    {
        Log("leaderboard: " + text);
        return;
    }
    JsonKit::Value parsed;
    std::string error;
    if (!JsonKit::Parse(text, parsed, &error) || parsed.kind != JsonKit::Kind::Array)
    {
        Log("leaderboard: not a list " + error);
        return;
    }
    if (parsed.items.empty())
    {
        if (Alive(emptyNotice)) SetObjectShown(emptyNotice, true);
        return;
    }
    // This is the class of the data entries. FillList looks up another class of the same short
    // name in the framework's namespace, the component on the row prefab, so the two lookups are
    // not interchangeable.
    ScriptRuntime::Class* entryClass = AppClassNamed("LeaderboardRow");
    ScriptRuntime::Array* entries = ScriptRuntime::NewArray(entryClass, intptr_t(parsed.items.size()));
    // The whole array is read before FillList draws anything: if the third of ten entries is bad,
    // no row appears, rather than the first two.
    try
    {
        for (size_t i = 0; i < parsed.items.size(); ++i)
        {
            if (parsed.items[i].kind != JsonKit::Kind::Object) ScriptRuntime::ThrowSystemException("InvalidCastException", "Specified cast is not valid.");
            auto* entry = static_cast<LeaderboardRow*>(ScriptRuntime::NewObject(entryClass));
            entry->ConstructFrom(static_cast<ScriptRuntime::DictionaryObject*>(ScriptValueOf(parsed.items[i])));
            ScriptRuntime::ArraySetRef(entries, intptr_t(i), entry);
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        Log("leaderboard: an entry did not read");
        return;
    }
    FillList(entries);
}

// Adds one copy of rowPrefab per entry, in array order. The position shown is the entry's own
// rank, not the loop index.
void LeaderboardScreen::FillList(ScriptRuntime::Array* entries)
{
    if (!entries || ScriptRuntime::GetArrayLength(entries) == 0)
    {
        Log("leaderboard: no entries");
        return;
    }
    VororEngine::SocialPlatforms::LocalUser* user = LocalUser();
    // Without a local user or a user id this stays empty. An entry with a null playerId is not
    // marked as the local player's in either case.
    const std::string localId = user && user->get_id() ? ScriptRuntime::StringToUtf8(user->get_id()) : std::string();
    ScriptRuntime::Class* rowClass = AppClassNamed(std::string(kFrameworkNamespace).append(".LeaderboardRow").c_str());
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(entries); ++i)
    {
        auto* entry = static_cast<LeaderboardRow*>(ScriptRuntime::ArrayGetRef(entries, i));
        const int32_t position = entry->get_Rank();
        const int64_t score = entry->get_Score();
        auto* copy = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(rowPrefab));
        auto* transform = reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(copy));
        // The copy is parented before its scale is set, so the scale of one holds within
        // listContent whatever the prefab carried. It is also shown explicitly, so the prefab
        // itself may be kept hidden.
        transform->SetParent(listContent, false);
        transform->set_localScale({1, 1, 1});
        SetObjectShown(copy, true);
        VororEngine::Component* row = rowClass ? copy->GetComponent(VororEngine::TypeOf(rowClass)) : nullptr;
        if (!Alive(row)) continue;
        const bool local = entry->playerId && ScriptRuntime::StringToUtf8(entry->playerId) == localId;
        // Set is found by name at run time, so the template types here have to follow its
        // parameters; the score is passed as 64 bits and the rank as 32.
        CallNamed<void, int32_t, String*, int64_t, bool>(row, "Set", position, entry->playerName, score, local);
    }
}

// Without a handler this does nothing; otherwise the handler receives the popup's own game object.
void LeaderboardScreen::RaiseSelected()
{
    if (selectedEvent) ScriptRuntime::CallDelegate<void, VororEngine::GameObject*>(selectedEvent, get_gameObject());
}

// The class is built in two steps. SelectedHandler is nested in it and needs the class to exist,
// and the selectedEvent field names SelectedHandler as its type, so that field is added after
// both.
void DefineLeaderboardScreen(ScriptRuntime::ModuleBuilder& m)
{
    using L = LeaderboardScreen;
    ScriptRuntime::Class* screen = m.DefineClass<L>(kFrameworkNamespace, "LeaderboardScreen")
                                       .Parent<PopupBase>()
                                       .Field("firstTab", &L::firstTab, "TabToggle")
                                       .Field("secondTab", &L::secondTab, "TabToggle")
                                       .Field("listContent", &L::listContent, "VororEngine.Transform")
                                       .Field("rowPrefab", &L::rowPrefab)
                                       .Field("emptyNotice", &L::emptyNotice)
                                       .Get();
    m.DefineClass<ScriptRuntime::DelegateObject>("", "SelectedHandler").NestedIn(screen).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    ScriptRuntime::ClassBuilder<L>(m, screen)
        .Field("selectedEvent", &L::selectedEvent, "Kavrim.Framework.LeaderboardScreen/SelectedHandler")
        .Field("gameServices", &L::gameServices, "GameServicesManager", ScriptRuntime::kFieldPrivate)
        .Method<&L::Constructor>(".ctor")
        .Method<&L::Show>("Show", {"options"})
        .Override()
        .Method<&L::SetupTabs>("SetupTabs")
        .Method<&L::Load>("Load", {"friends"})
        .Method<&L::OnFirstTabClicked>("OnFirstTabClicked")
        .Method<&L::OnSecondTabClicked>("OnSecondTabClicked")
        .Method<&L::ClearList>("ClearList")
        .Method<&L::OnScoresLoaded>("OnScoresLoaded", {"json"})
        .Method<&L::FillList>("FillList", {"entries"})
        .ParamType(0, "LeaderboardRow[]")
        .Method<&L::RaiseSelected>("RaiseSelected");
}
} // namespace Kavrim::Framework
