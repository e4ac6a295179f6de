/*
 * Runs the title screen's play menu. Start calls Begin, which finds the popup host, hides the
 * buttons that do not apply, asks about the last online room and sets the language flag; after
 * that the buttons still shown are linked for the keys. The click handlers either start a game
 * through the title screen or have the host's factory open another popup. The answer about the
 * room comes later, through a callback that shows the rejoin button and links the row anew. From
 * then on Update keeps that button's label in step with the seconds left.
 */
#include "scripts/app/framework/PlayMenuScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/online/MatchCodePopup.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
ScriptRuntime::Array* PlayMenuScreen::s_FlagCodes = nullptr;

namespace
{
using MenuFlow::Online;
using ScriptRuntime::Class;
using ScriptRuntime::String;

// FlagForCode copies the first kFlagCount entries of kGameLanguageCodes, so that table must be at
// least as long.
static_assert(kFlagCount <= kGameLanguageCount);
// Table entry → flag sprite number; the languages after them have none (0).
constexpr int32_t kFlagOfEntry[kFlagCount] = {1, 2, 4, 3, 5, 6, 7};
constexpr const char* kNoNetworkKey = "play_no_network";

// These three stay null until Enter has run; nothing else in the code here fills them.
Class* s_PopupHost = nullptr;
Class* s_Selectable = nullptr;
ScriptRuntime::Class* s_Text = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
    {"VororEngine.UI.dll", "VororEngine.UI", "Selectable", &s_Selectable},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// Has to come first in any method that uses one of the class pointers above, directly or through
// ShownButtons: Begin, BuildNavigation, OnLastRoomLives and Update all do so.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

using VororEngine::UI::Selectable;
Selectable* At(ScriptRuntime::Array* row, int32_t i) { return ScriptRuntime::ArrayAt<Selectable*>(row, i); }

// Works on a copy of the button's navigation and hands it back through the setter, so settings not
// named here keep their values.
void LinkNeighbours(Selectable* s, Selectable* left, Selectable* right)
{
    VororEngine::UI::Navigation n = s->m_Navigation;
    n.m_Mode = VororEngine::UI::NavigationFixed;
    n.m_SelectOnLeft = left;
    n.m_SelectOnRight = right;
    // The menu's buttons stand in no one line on screen: up and down walk
    // the row too, so that every arrow key moves.
    n.m_SelectOnUp = left;
    n.m_SelectOnDown = right;
    s->set_navigation(n);
}
} // namespace

// Three buttons A, B, C: the loop gives B the neighbours A and C, then A gets C and B, and C gets
// B and A. With two, the loop does not run and each has the other on both sides. An empty row is
// left alone.
void LinkRowNavigation(ScriptRuntime::Array* row)
{
    const int32_t count = ScriptRuntime::GetArrayLength(row);
    if (count == 0) return;
    for (int32_t i = 1; i + 1 < count; ++i) LinkNeighbours(At(row, i), At(row, i - 1), At(row, i + 1));
    // For a single button, count - 1 is 0 and the right index is 0 too, so both sides lead back to
    // the button itself.
    LinkNeighbours(At(row, 0), At(row, count - 1), At(row, count > 1 ? 1 : 0));
    if (count > 1) LinkNeighbours(At(row, count - 1), At(row, count - 2), At(row, 0));
}

// Compares the code as UTF-8 text with the cached codes and translates the position through
// kFlagOfEntry, because sprite order and table order differ. The fourth code, index 3, gives 3,
// and Begin then takes flags[2], which is flag3. A null or unlisted code gives 0.
int32_t PlayMenuScreen::FlagForCode(String* code)
{
    if (!s_FlagCodes)
    {
        s_FlagCodes = ScriptRuntime::NewArray(StringClass(), kFlagCount);
        for (int32_t i = 0; i < kFlagCount; ++i) ScriptRuntime::ArraySetRef(s_FlagCodes, i, ScriptRuntime::NewString(kGameLanguageCodes[i]));
    }
    if (!code) return 0;
    const std::string text = Utf8(code);
    for (int32_t i = 0; i < kFlagCount; ++i)
        if (Utf8(ScriptRuntime::ArrayAt<String*>(s_FlagCodes, i)) == text) return kFlagOfEntry[i];
    return 0;
}

// Null when there is no living host or its menu screen is not a TitleScreen, so callers have to
// test the result.
TitleScreen* PlayMenuScreen::MenuScreen()
{
    if (!Alive(root)) return nullptr;
    return static_cast<TitleScreen*>(ScriptRuntime::As(root->get_MenuScreen(), AppClassNamed("TitleScreen")));
}

void PlayMenuScreen::Start()
{
    // The order matters: Begin hides buttons, and BuildNavigation collects just those still shown.
    // The other way round, the arrow keys would lead to hidden buttons.
    Begin();
    if (!navigationBuilt) BuildNavigation();
}

void PlayMenuScreen::Begin()
{
    Enter();
    // Looked up before anything else because the click handlers reach the play mode, the factory
    // and the title screen through root, and do without them while it is not alive.
    root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
    if (Alive(buttonRow)) EngineCall::GameObject_SetActive(buttonRow, true);
    AppManager* app = AppManager::get_Instance();
    // Without an app manager there are no services, which counts below as having no used slot.
    AppServices* services = Alive(app) ? app->get_Services() : nullptr;
    // A save only in the cloud (made on another machine) continues too: the load screen brings it down.
    if (Alive(continueObject) && (!services || services->CountUsedSlots() == 0) && !(Alive(app) && app->HasCloudSave()))
        EngineCall::GameObject_SetActive(continueObject, false);
    if (Alive(hiddenObject)) EngineCall::GameObject_SetActive(hiddenObject, false);
    // Hides the rejoin button at once; it can reappear only when the lobby answers. As this
    // happens before Start builds the row, the button is not linked until then.
    AskLastRoom();
    String* code = AppConfig::GetGameLanguage();
    // With no stored language the flag image stays as it is. This return also ends the method, so
    // a step that does not depend on the language belongs above it.
    if (!code) return;
    VororEngine::Object* flags[kFlagCount] = {flag1, flag2, flag3, flag4, flag5, flag6, flag7};
    // Flag numbers start at 1 and the array at 0, hence the minus one; 0 means no flag and must
    // not get as far as the index.
    if (const int32_t flag = FlagForCode(code); flag > 0 && Alive(flagImage))
        flagImage->set_sprite(static_cast<VororEngine::Sprite*>(flags[flag - 1]));
}

// The menu's shown buttons in the data's child order; null when it has none.
static ScriptRuntime::Array* ShownButtons(VororEngine::GameObject* buttonRow)
{
    if (!Alive(buttonRow)) return nullptr;
    // The search starts one level above buttonRow, so buttons placed beside the row are found as
    // well as those inside it.
    ScriptRuntime::Object* parent = EngineCall::Transform_get_parentInternal(EngineCall::GameObject_get_transform(buttonRow));
    if (!parent) return nullptr;
    VororEngine::GameObject* holder = static_cast<VororEngine::Component*>(parent)->get_gameObject();
    // The false leaves out inactive objects, which is why the row has to be collected again
    // whenever a button appears.
    ScriptRuntime::Array* row = VororEngine::GameObjectGenerics::GetComponentsInChildren(holder, s_Selectable, false);
    return ScriptRuntime::GetArrayLength(row) == 0 ? nullptr : row;
}

void PlayMenuScreen::BuildNavigation()
{
    Enter();
    // Set before the row is looked at, so a menu without buttons counts as built too.
    // OnLastRoomLives relies on the flag to know that it must link the row itself.
    navigationBuilt = true;
    ScriptRuntime::Array* row = ShownButtons(buttonRow);
    if (!row) return;
    LinkRowNavigation(row);
    // The first button of the row gets the selection, so the arrow keys have a place to start
    // from.
    if (VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current; Alive(events))
        events->SetSelection(At(row, 0)->get_gameObject());
}

// Asks the lobby about the remembered room and returns without waiting. The two handlers are
// passed by name and must match the names registered in DefinePlayMenuScreen.
void PlayMenuScreen::AskLastRoom()
{
    if (Alive(rejoinObject)) EngineCall::GameObject_SetActive(rejoinObject, false);
    const std::string code = RememberedOnlineRoom();
    if (code.empty() || !Alive(rejoinObject)) return;
    AskOnlineRoomStatus(this, ScriptRuntime::NewString(code.c_str()), "OnLastRoomLives", "OnLastRoomFailed");
}

void PlayMenuScreen::OnLastRoomLives(ScriptRuntime::Object*)
{
    Enter();
    // The answer may arrive after the button has gone or the room has been forgotten, so both are
    // checked again.
    if (!Alive(rejoinObject) || RememberedOnlineRoom().empty()) return;
    EngineCall::GameObject_SetActive(rejoinObject, true);
    // Marks the label as not yet written: the next Update finds a different number and sets the
    // text, even if the same count was shown before.
    rejoinSecondsShown = kRejoinSecondsUnshown;
    // While the other player still waits, the way back is where the keys start.
    if (OnlineRoomSecondsLeft() > 0)
        if (VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current; Alive(events)) events->SetSelection(rejoinObject);
    // The keys reach it in the menu's order; the selection stays where it is.
    if (navigationBuilt)
        if (ScriptRuntime::Array* row = ShownButtons(buttonRow)) LinkRowNavigation(row);
}

// Runs every frame but touches the label only when the count changes, since finding the text and
// formatting it each time would be wasted work.
void PlayMenuScreen::Update()
{
    if (!Alive(rejoinObject) || !EngineCall::GameObject_get_activeInHierarchy(rejoinObject)) return;
    // The seconds the other player still waits, on the way back; once they
    // ran out (or are not known) the plain words.
    const int32_t left = OnlineRoomSecondsLeft();
    if (left == rejoinSecondsShown) return;
    Enter();
    auto* text = static_cast<VororEngine::UI::Text*>(rejoinObject->GetComponentInChildren(VororEngine::TypeOf(s_Text), false));
    if (!text) return;
    // Noted only once a text has been found; otherwise the next frame tries again.
    rejoinSecondsShown = left;
    String* plain = Localization::Get(ScriptRuntime::InternString(kRejoinLabelKey));
    // With 12 seconds left the label is the seconds text with "12" put in; at 0 or below it is the
    // plain one.
    text->set_text(left > 0 ? FormatOnlineText(Localization::Get(ScriptRuntime::InternString(kRejoinSecondsKey)), ScriptRuntime::NewString(std::to_string(left).c_str()), nullptr) : plain);
}

void PlayMenuScreen::OnLastRoomFailed(int32_t code, String*)
{
    // Gone for good (or never known to this lobby): nothing to come back to.
    // A server that cannot be reached now keeps the room for the next time.
    if (code == kLobbyRoomGoneCode || code == kLobbyRoomUnknownCode) ForgetOnlineRoom();
}

void PlayMenuScreen::OnRejoinClicked()
{
    // The code is read again at the click, because OnLastRoomFailed may have made the menu forget
    // the room in the meantime.
    const std::string code = RememberedOnlineRoom();
    if (code.empty() || !Alive(root) || !Alive(onlineLobbyPrefab)) return;
    // The room code travels to the lobby popup in its opening argument, behind a prefix.
    if (PopupSpawner* factory = root->GetFactory())
        factory->CreateFrom(onlineLobbyPrefab, ScriptRuntime::NewString((std::string(kLobbyRejoinOnlinePrefix) + code).c_str()));
}

// Goes straight to the game: unlike OnPlayClicked it neither considers an ad nor touches the busy
// flag.
void PlayMenuScreen::OnQuickPlayClicked()
{
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    if (TitleScreen* menu = MenuScreen()) menu->StartGame();
}

void PlayMenuScreen::OnPlayClicked()
{
    TitleScreen* menu = MenuScreen();
    if (!menu) ScriptRuntime::ThrowNullReference();
    // Drops a second press while the first is still being handled; the flag sits on the title
    // screen, and ReleaseMenu clears it.
    if (menu->busy) return;
    menu->busy = true;
    AppManager* app = AppManager::get_Instance();
    // The interstitial needs all of this at once: a connection, a living app manager, ads not
    // suppressed and no grace period. If one fails, the game starts directly.
    if (Online() && Alive(app) && !app->AdsSuppressed() && !app->IsInAdGracePeriod())
        menu->ShowInterstitialThenStart();
    else
    {
        if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
        menu->StartGame();
    }
    // Planned on both paths, or the play button would stay blocked after one press. ReleaseMenu is
    // bound by name and so must stay registered below.
    UIManager::RunAfterDelay(menu, BoundCallback("System.Action", this, "ReleaseMenu", 0), kReleaseMenuSeconds);
}

// A back pressed while a game starts is not kept: the title is on its way out.
void PlayMenuScreen::ReleaseMenu()
{
    if (TitleScreen* menu = MenuScreen()) menu->busy = menu->backKept = false;
}

void PlayMenuScreen::OnLinkClicked()
{
    // A local link needs an address of the device's own. An empty one or the placeholder counts as
    // no network and leads to the notice instead of the lobby.
    const std::string address = Utf8(VororEngine::Network::get_player().get_ipAddress());
    if (!address.empty() && address != kPlaceholderAddress)
    {
        if (Alive(root) && Alive(lobbyPrefab))
            if (PopupSpawner* factory = root->GetFactory()) factory->CreateFrom(lobbyPrefab, ScriptRuntime::InternString(kLobbyOptions));
        return;
    }
    if (Alive(root))
        root->ShowNotice(ScriptRuntime::InternString(""), Localization::Get(ScriptRuntime::InternString(kNoNetworkKey)), false, nullptr);
}

void PlayMenuScreen::OnContinueClicked()
{
    // The slots are on this device: neither a connection nor a sign-in
    // stands between a person and their saves.
    if (Alive(root)) root->set_PlayMode(kPlayOneDevice);
    // Comes after the play mode is set, so the mode is already in place when a slot is picked.
    OpenLoadScreen();
}

void PlayMenuScreen::OpenLoadScreen()
{
    if (!Alive(root) || !Alive(slotScreenPrefab)) return;
    if (PopupSpawner* factory = root->GetFactory()) factory->CreateFrom(slotScreenPrefab, ScriptRuntime::InternString(kSlotLoadMode));
}

void PlayMenuScreen::OpenWithArgument(String* argument)
{
    if (!Alive(root) || !Alive(optionsPrefab)) return;
    // The argument is passed to the options popup as it came, unchecked, so its meaning is up to
    // that popup.
    if (PopupSpawner* factory = root->GetFactory()) factory->CreateFrom(optionsPrefab, argument);
}

void DefinePlayMenuScreen(ScriptRuntime::ModuleBuilder& m)
{
    using P = PlayMenuScreen;
    using ScriptRuntime::kFieldPrivate;
    // Callbacks are found by the names given here: OnLastRoomLives, OnLastRoomFailed and
    // ReleaseMenu also appear as strings in the code above, and a rename has to change both
    // places.
    m.DefineClass<P>(kAppNamespace, "PlayMenuScreen")
        .Parent<PopupBase>()
        .Field("slotScreenPrefab", &P::slotScreenPrefab)
        .Field("lobbyPrefab", &P::lobbyPrefab)
        .Field("optionsPrefab", &P::optionsPrefab)
        .Field("continueObject", &P::continueObject)
        .Field("buttonRow", &P::buttonRow)
        .Field("hiddenObject", &P::hiddenObject)
        .Field("flagImage", &P::flagImage, "VororEngine.UI.Image")
        .Field("flag1", &P::flag1, "VororEngine.Sprite")
        .Field("flag2", &P::flag2, "VororEngine.Sprite")
        .Field("flag3", &P::flag3, "VororEngine.Sprite")
        .Field("flag4", &P::flag4, "VororEngine.Sprite")
        .Field("flag5", &P::flag5, "VororEngine.Sprite")
        .Field("flag6", &P::flag6, "VororEngine.Sprite")
        .Field("flag7", &P::flag7, "VororEngine.Sprite")
        .Field("waitingToast", &P::waitingToast, "PopupBase", kFieldPrivate)
        .Field("navigationBuilt", &P::navigationBuilt, kFieldPrivate)
        .Field("rejoinObject", &P::rejoinObject)
        .Field("onlineLobbyPrefab", &P::onlineLobbyPrefab)
        .Field("rejoinSecondsShown", &P::rejoinSecondsShown, kFieldPrivate)
        .StaticField("s_FlagCodes", &P::s_FlagCodes, "System.String[]", kFieldPrivate)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Start>("Start")
        .Method<&P::Begin>("Begin")
        .Method<&P::BuildNavigation>("BuildNavigation")
        .Method<&P::OnPlayClicked>("OnPlayClicked")
        .Method<&P::OnQuickPlayClicked>("OnQuickPlayClicked")
        .Method<&P::OnLinkClicked>("OnLinkClicked")
        .Method<&P::OnContinueClicked>("OnContinueClicked")
        .Method<&P::OpenWithArgument>("OpenWithArgument", {"argument"})
        .Method<&P::OpenLoadScreen>("OpenLoadScreen")
        .Method<&P::ReleaseMenu>("ReleaseMenu")
        .Method<&P::AskLastRoom>("AskLastRoom")
        .Method<&P::OnLastRoomLives>("OnLastRoomLives", {"record"})
        .Method<&P::OnLastRoomFailed>("OnLastRoomFailed", {"code", "text"})
        .Method<&P::OnRejoinClicked>("OnRejoinClicked")
        .Method<&P::Update>("Update")
        .Method<&P::FlagForCode>("FlagForCode", {"code"});
}
} // namespace Kavrim
