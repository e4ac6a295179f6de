#include "tests/scripts/app/road/RoadProbe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/Voror/EngineHost.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/ObjectQuery.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Networking/LocalAddress.h"
#include "Classes/Voror/GameServices.h"
#include "EngineCallWrappers.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/GameServices/GameServices.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/framework/LanguageScreen.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/support/EngineCallDouble.h"

namespace
{
constexpr int kReachableByLocalNetwork = 2;
// Frames a selection waits at most for its popup to settle before it is chosen anyway.
constexpr int kSettleBudget = 600;
// Frames the paused picture is shown after its buffer is written, before a run that asks for it ends.

int LocalNetwork() { return kReachableByLocalNetwork; }
int NoNetwork() { return 0; }

// Three other players' best scores on the app's leaderboard, and the local
// player's between them: the local player places third of four.
void SeedScores()
{
    gameservices::GameServices& services = GameCenterServices();
    const std::string board = ScriptRuntime::StringToUtf8(Kavrim::AppConfig::GetLeaderboardId());
    const std::pair<std::string, int64_t> scores[] = {
        {"L:00000000000000a1", 900}, {"L:00000000000000a2", 700}, {services.LocalPlayer().playerID, 500}, {"L:00000000000000a3", 300}};
    std::vector<gameservices::Score> seeded;
    for (const auto& [player, value] : scores)
    {
        gameservices::Score score;
        score.leaderboardIdentifier = board;
        score.playerID = player;
        score.value = value;
        score.date = int64_t(std::time(nullptr)); // today's: the paged screen opens on the day's tab
        seeded.push_back(score);
    }
    services.AddScores(seeded);
}

// The texts of the active rows under a list, in order, rows split by '|'
// and a row's texts by ' '.
std::string ShownTexts(VororEngine::GameObject* object)
{
    ScriptRuntime::Array* texts = VororEngine::GameObjectGenerics::GetComponentsInChildren(object, Kavrim::AppClassNamed("VororEngine.UI.Text"));
    std::string line;
    for (intptr_t t = 0; texts && t < ScriptRuntime::GetArrayLength(texts); ++t)
    {
        auto* text = static_cast<VororEngine::UI::Text*>(ScriptRuntime::ArrayGetRef(texts, t));
        if (t) line.push_back(' ');
        if (text->get_text()) line.append(ScriptRuntime::StringToUtf8(text->get_text()));
    }
    return line;
}

// The texts an object shows as their labels lay them out: '|' where a line
// ends, ' ' between labels.
std::string ShownLines(VororEngine::GameObject* object)
{
    ScriptRuntime::Array* texts = VororEngine::GameObjectGenerics::GetComponentsInChildren(object, Kavrim::AppClassNamed("VororEngine.UI.Text"));
    std::string shown;
    for (intptr_t t = 0; texts && t < ScriptRuntime::GetArrayLength(texts); ++t)
    {
        auto* text = static_cast<VororEngine::UI::Text*>(ScriptRuntime::ArrayGetRef(texts, t));
        if (t) shown.push_back(' ');
        if (!text->get_text()) continue;
        const std::u16string_view value = ScriptRuntime::StringView(text->get_text());
        ScriptRuntime::ListObject* lines = text->get_drawGenerator()->get_lines();
        std::u16string laid;
        for (int32_t i = 0; i < ScriptRuntime::ListCount(lines); ++i)
        {
            const auto* line = static_cast<const VororEngine::UILineInfo*>(ScriptRuntime::ListElementAddress(lines, i));
            const auto* next = i + 1 < ScriptRuntime::ListCount(lines) ? static_cast<const VororEngine::UILineInfo*>(ScriptRuntime::ListElementAddress(lines, i + 1)) : nullptr;
            const size_t from = std::min(value.size(), size_t(std::max(0, line->startCharIdx)));
            const size_t to = next ? std::min(value.size(), size_t(std::max(0, next->startCharIdx))) : value.size();
            if (i) laid.push_back(u'|');
            if (to > from) laid.append(value.substr(from, to - from));
        }
        ScriptRuntime::String* joined = ScriptRuntime::NewStringUtf16(laid.data(), laid.size());
        shown.append(ScriptRuntime::StringToUtf8(joined));
    }
    return shown;
}

std::string RowTexts(VororEngine::GameObject* list)
{
    auto* transform = reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(list));
    std::string rows;
    for (int32_t i = 0; i < transform->get_childCount(); ++i)
    {
        VororEngine::GameObject* row = transform->GetChild(i)->get_gameObject();
        if (!EngineCall::GameObject_get_activeInHierarchy(row)) continue;
        if (!rows.empty()) rows.push_back('|');
        rows.append(ShownTexts(row));
    }
    return rows;
}

int32_t ActiveChildren(VororEngine::GameObject* list)
{
    auto* transform = reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(list));
    int32_t n = 0;
    for (int32_t i = 0; i < transform->get_childCount(); ++i) n += EngineCall::GameObject_get_activeInHierarchy(transform->GetChild(i)->get_gameObject()) ? 1 : 0;
    return n;
}

std::string ShownText(VororEngine::GameObject* object)
{
    return object && EngineCall::GameObject_get_activeInHierarchy(object) ? "shown" : "hidden";
}

std::string TextOf(VororEngine::UI::Text* text)
{
    return text && text->get_text() ? ScriptRuntime::StringToUtf8(text->get_text()) : "";
}

// The state of the mode popup or the lobby on the object NAME: the mode
// popup's mode and whether its online extras show; the lobby's phase, mode,
// room code, join panel, connect button and its label.
std::string LobbyState(const std::string& name)
{
    auto* object = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(name.c_str())));
    if (!object) return "absent";
    if (auto* lobby = static_cast<Kavrim::LinkLobbyPopup*>(object->GetComponent(VororEngine::TypeOf(Kavrim::AppClassNamed("LinkLobbyPopup")))))
        return "phase " + std::to_string(lobby->phase) + " local " + std::to_string(lobby->localLink) + " code [" + TextOf(lobby->codeText) + "] join " +
               ShownText(lobby->joinPanel) + " connect " + (lobby->connectButton && lobby->connectButton->get_interactable() ? "on" : "off") + " label [" +
               TextOf(lobby->connectLabel) + "]";
    if (auto* modes = static_cast<Kavrim::PlayModeSelectPopup*>(object->GetComponent(VororEngine::TypeOf(Kavrim::AppClassNamed("PlayModeSelectPopup")))))
        return "local " + std::to_string(modes->localLink) + " extras " + ShownText(modes->onlineExtras);
    return "no lobby";
}

void Say(const std::string& line)
{
    std::printf("RoadProbe %s\n", line.c_str());
    std::fflush(stdout);
}

// The window point (origin top left) of the centre of an object's rectangle
// on an overlay canvas, where a person would click it: "X Y".
std::string WindowPoint(VororEngine::GameObject* go)
{
    auto* transform = static_cast<ScriptRuntime::Object*>(EngineCall::GameObject_get_transform(go));
    static ScriptRuntime::Class* const rectClass =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform");
    float x = 0, y = 0;
    if (ScriptRuntime::As(transform, rectClass))
    {
        VororEngine::Vector3 corners[4];
        static_cast<VororEngine::RectTransform*>(transform)->FillWorldCorners(corners);
        x = (corners[0].x + corners[2].x) / 2, y = (corners[0].y + corners[2].y) / 2;
    }
    else
    {
        // An object of the world (the touch-controls editor's controls): where the main camera shows it.
        const VororEngine::Vector3 at =
            VororEngine::Camera::get_main()->WorldToScreenPoint(static_cast<VororEngine::Transform*>(transform)->get_position());
        x = at.x, y = at.y;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%d %d", int(x + 0.5f), int(float(EngineCall::Screen_get_height()) - y + 0.5f));
    return text;
}

// The console state's hash at each frame the game reaches: read by the
// pacing clock between frames when a runner thread runs them, else by the
// probe before the driver's frame. The first line of a game is the state it
// started from (a loaded state's, before any frame ran).
std::atomic<int> g_GameNumber{0};
int g_HashedGame = -1;
uint32_t g_HashedFrame = 0;

void HashNewState()
{
    const int game = g_GameNumber.load();
    const uint32_t frame = EmuHost().Console().frameCounter;
    if (game > 0 && (game != g_HashedGame || frame != g_HashedFrame))
    {
        g_HashedGame = game;
        g_HashedFrame = frame;
        static std::vector<uint8_t> state(consolestate::kRecordSize);
        EmuGetState(state.data());
        // "play": the state without the sound generator's noise shift
        // register, which runs on from counters the record does not hold, so
        // that a loaded state and the saving run part there and nowhere else.
        constexpr size_t kNoiseRegister = consolestate::kSoundOffset + 32, kNoiseRegisterEnd = kNoiseRegister + 4;
        uint64_t hash = 0xCBF29CE484222325ull, play = hash;
        for (size_t i = 0; i < state.size(); ++i)
        {
            hash = (hash ^ state[i]) * 0x100000001B3ull;
            if (i < kNoiseRegister || i >= kNoiseRegisterEnd) play = (play ^ state[i]) * 0x100000001B3ull;
        }
        char text[128];
        std::snprintf(text, sizeof text, "state game %d frame %u hash %016llx play %016llx", game, frame, static_cast<unsigned long long>(hash),
                      static_cast<unsigned long long>(play));
        Say(text);
    }
}

int64_t HashingClock(void*)
{
    HashNewState();
    return ClockMicros();
}
void ClockSleep(void*, int micros) { usleep(static_cast<useconds_t>(micros)); }

// Whether every popup above the object has reached its full size: it has
// scaled in and takes its buttons as a player would press them.
bool Settled(VororEngine::GameObject* go, ScriptRuntime::Class* popupClass)
{
    for (auto* t = static_cast<ScriptRuntime::Object*>(EngineCall::GameObject_get_transform(go)); t;
         t = reinterpret_cast<ScriptRuntime::Object*>(EngineCall::Transform_get_parentInternal(t)))
    {
        auto* component = static_cast<VororEngine::Component*>(t);
        VororEngine::GameObject* holder = component->get_gameObject();
        if (!ScriptRuntime::As(holder->GetComponent(VororEngine::TypeOf(popupClass)), popupClass)) continue;
        VororEngine::Vector3 scale{};
        EngineCall::Transform_INTERNAL_get_localScale(t, &scale);
        if (scale.x != 1 || scale.y != 1) return false;
    }
    return true;
}

// Whether the title's menus take a press now: for a moment after Play, Back
// or a start from its menus the title screen is busy and lets presses go.
bool TitleTakesPresses(ScriptRuntime::Class* titleClass)
{
    auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString("TitleScreen")));
    if (!go) return true;
    auto* title = static_cast<Kavrim::TitleScreen*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(titleClass)), titleClass));
    return !VororEngine::ObjectIsAlive(title) || !title->busy;
}

// Whether the text field of that name edits: what is typed goes into it.
bool Edits(ScriptRuntime::String* name)
{
    auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(name));
    static ScriptRuntime::Class* const fieldClass =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "InputField");
    auto* field = go ? static_cast<VororEngine::UI::InputField*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(fieldClass)), fieldClass)) : nullptr;
    return VororEngine::ObjectIsAlive(field) && field->get_isEditing();
}

// The behaviours of the popup class, shown or not, in the order the engine's
// search of the scene gives them, and the registry's count they were found at:
// a search walks every object, and at every frame it was a twentieth of a
// road's processor time. A popup made changes the count (unless as many other
// objects go in that frame), one destroyed is missed here; whether one shows
// and where it is stacked is asked each frame, as the search's filter does.
struct PopupCandidates
{
    size_t registered = size_t(-1);
    std::vector<std::pair<int32_t, ::Object*>> found; // instance ID, native behaviour
};
PopupCandidates g_PopupCandidates;

bool CandidatesCurrent()
{
    if (::Object::GetRegisteredObjectCount() != g_PopupCandidates.registered) return false;
    for (const auto& [id, native] : g_PopupCandidates.found)
        if (::Object::IDToPointer(id) != native) return false;
    return true;
}

void FindPopupCandidates(ScriptRuntime::Class* popupClass)
{
    g_PopupCandidates.registered = ::Object::GetRegisteredObjectCount();
    g_PopupCandidates.found.clear();
    dynamic_array<::Object*> behaviours(kMemTempAlloc);
    ::Object::FindObjectsOfType(Scripting::GetNativeTypeForScriptClass(popupClass), behaviours);
    for (::Object* o : behaviours)
    {
        // Read only: the engine's search makes no script object for a behaviour either.
        // One without its script object yet may be given a popup's.
        auto* script = static_cast<ScriptRuntime::Object*>(Scripting::GetScriptObject(o).Get());
        if (!script || ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(script), popupClass))
            g_PopupCandidates.found.emplace_back(o->GetInstanceID(), o);
    }
}

// The popups the engine's search of the scene would give now, in its order:
// neither assets nor hidden from saving, on an active object.
std::vector<Kavrim::PopupBase*> ScenePopups(ScriptRuntime::Class* popupClass)
{
    if (!CandidatesCurrent()) FindPopupCandidates(popupClass);
    std::vector<Kavrim::PopupBase*> popups;
    for (const auto& [id, native] : g_PopupCandidates.found)
    {
        if (Binding::SkippedByFind(*native, Binding::kFindInScene)) continue;
        auto* script = static_cast<ScriptRuntime::Object*>(Scripting::GetScriptObject(native).Get());
        if (script && ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(script), popupClass))
            popups.push_back(static_cast<Kavrim::PopupBase*>(script));
    }
    return popups;
}

// The command file's whole lines as the frame began: the test only appends.
std::vector<std::string> g_AskedLines;

std::set<int32_t> g_WatchedPopups; // shown now
std::set<int32_t> g_HeardPopups;    // whose close is listened to

// The listener on one popup's closed event: prints its name and the result.
struct PopupWatch : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
    int32_t id;
    void OnClosed(ScriptRuntime::String* result)
    {
        // A popup the host keeps (its toast) is announced again when shown again.
        g_WatchedPopups.erase(id);
        Say("popup closed " + ScriptRuntime::StringToUtf8(name) + " " + (result ? ScriptRuntime::StringToUtf8(result) : std::string()));
    }
};

struct RoadProbe : VororEngine::ScriptBehaviour
{
    bool pixelPerfect;  // the game screen's pixel-perfect preference
    int32_t frame;
    int32_t sceneFrames;
    int32_t gameFrames;
    int32_t lastState;
    int32_t lastWord;
    int32_t lastWord2; // the second pad's, which a linked partner plays
    bool lastRewinding;
    ScriptRuntime::String* lastScene;
    bool networkUp; // online only: a person signs in (machines without a network of their own)
    bool networkDown; // offline, whatever network the machine has
    int32_t linkPort; // when set, the port local link play listens and connects on (a free one of the test's)
    // Lines the test appends (it only asks; the person's input comes through
    // the player's input script): "where NAME" (the control's point in the
    // window once it shows and has settled), "await NAME", "edits NAME" (once the text field NAME edits), "sync", "text NAME",
    // "find NAME", "lines NAME" (its texts as laid out, '|' at each line's end), "module", "keys", "pad N" (the controller connection), "scores" (seeds the leaderboard), "rows NAME COUNT" (waits until the
    // list NAME shows COUNT rows, then prints their texts), "address" (the local network address), "language" (the language screen's marked and stored languages),
    // "lobby NAME" (the mode popup's or the lobby's state), "pref KEY" (a stored preference).
    ScriptRuntime::String* commandPath;
    // The picture buffer, written each time the game pauses; with it the
    // console state hashes are printed.
    ScriptRuntime::String* pausedBufferPath;
    int32_t commandsRead;
    int32_t commandsAsked; // whole lines in the command file as the frame began
    ScriptRuntime::String* pendingWhere;
    ScriptRuntime::String* pendingAwait;
    ScriptRuntime::String* pendingEdit;
    ScriptRuntime::String* pendingRows;
    int32_t pendingRowCount;
    int32_t pausedFrames;
    int32_t selectWait;
    int32_t settledFrames;
    bool languageSeen;
    bool introShown;
    Kavrim::EmuDriver* driver; // the game scene's
    VororEngine::GameObject* focused; // the selection last printed

    void Awake()
    {
        VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
        if (pixelPerfect) Kavrim::GameScreenDisplay::SetPixelPerfect(1);
        lastState = lastWord = lastWord2 = -1;
        Say("data " + ScriptRuntime::StringToUtf8(EngineCall::Application_get_persistentDataPath()));
        if (pausedBufferPath) EmuHost().SetClock({&HashingClock, &ClockSleep, nullptr});
        if (networkUp) ApplicationSetInternetReachabilitySource(&LocalNetwork);
        if (networkDown) ApplicationSetInternetReachabilitySource(&NoNetwork);
    }

    // New lines of the command file: a selection waits until its object is active.
    void Commands()
    {
        // An awaited object: the next lines wait until it is active, settled or not.
        if (pendingAwait)
        {
            if (!EngineCall::GameObject_Find(pendingAwait)) return;
            Say("awaited " + ScriptRuntime::StringToUtf8(pendingAwait));
            pendingAwait = nullptr;
            return;
        }
        if (pendingEdit)
        {
            if (!Edits(pendingEdit)) return;
            Say("edits " + ScriptRuntime::StringToUtf8(pendingEdit));
            pendingEdit = nullptr;
            return;
        }
        if (pendingRows)
        {
            auto* list = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(pendingRows));
            if (!list || ActiveChildren(list) != pendingRowCount) return;
            Say("rows " + ScriptRuntime::StringToUtf8(pendingRows) + " " + RowTexts(list));
            pendingRows = nullptr;
            return;
        }
        if (pendingWhere)
        {
            auto* found = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(pendingWhere));
            VororEngine::EventSystems::EventSystem* events = Kavrim::AppEventSystem::s_Current;
            // As a player would: the button is chosen once its popup has settled
            // (two frames at full size: the scale-in's last step is done) and
            // the title takes presses again.
            ScriptRuntime::Class* probeClass = ScriptRuntime::GetObjectClass(this);
            ScriptRuntime::Class* popupClass = ScriptRuntime::FindClassByTypeName(probeClass, "PopupBase");
            const bool settled = found && EngineCall::GameObject_get_activeInHierarchy(found) && Settled(found, popupClass) &&
                                 TitleTakesPresses(ScriptRuntime::FindClassByTypeName(probeClass, "TitleScreen"));
            selectWait = found ? selectWait + 1 : 0;
            settledFrames = settled ? settledFrames + 1 : 0;
            if (found && VororEngine::ObjectIsAlive(events) && (settledFrames >= 2 || selectWait > kSettleBudget))
            {
                selectWait = 0;
                Say("at " + ScriptRuntime::StringToUtf8(pendingWhere) + " " + WindowPoint(found) + (settledFrames >= 2 ? "" : " unsettled"));
                pendingWhere = nullptr;
            }
            return;
        }
        while (commandsRead < commandsAsked)
        {
            std::string line = g_AskedLines[size_t(commandsRead++)];
            line.pop_back();
            if (line.rfind("where ", 0) == 0)
            {
                pendingWhere = ScriptRuntime::NewString(line.c_str() + 6);
                return;
            }
            if (line.rfind("await ", 0) == 0)
            {
                pendingAwait = ScriptRuntime::NewString(line.c_str() + 6);
                return;
            }
            if (line.rfind("edits ", 0) == 0)
            {
                pendingEdit = ScriptRuntime::NewString(line.c_str() + 6);
                return;
            }
            if (line == "sync")
            {
                // One a frame: a test counts frames with it.
                Say("sync " + std::to_string(frame));
                return;
            }
            if (line.rfind("text ", 0) == 0)
            {
                // The texts an object shows (its labels, in hierarchy order).
                auto* object = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(line.c_str() + 5)));
                Say(line + " [" + (object ? ShownTexts(object) : std::string("absent")) + "]");
                continue;
            }
            if (line.rfind("lines ", 0) == 0)
            {
                auto* object = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(line.c_str() + 6)));
                Say(line + " [" + (object ? ShownLines(object) : std::string("absent")) + "]");
                continue;
            }
            if (line.rfind("find ", 0) == 0)
            {
                const bool found = EngineCall::GameObject_Find(ScriptRuntime::NewString(line.c_str() + 5)) != nullptr;
                Say(line + (found ? " shown" : " absent"));
                continue;
            }
            if (line == "language")
            {
                // The language screen's marked language and the stored one (their indices, -1 for none).
                ScriptRuntime::Class* screenClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "LanguageScreen");
                auto* screen = static_cast<Kavrim::LanguageScreen*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(screenClass));
                Say(screen ? "language marked " + std::to_string(screen->selected) + " stored " + std::to_string(screen->current) : std::string("language absent"));
                continue;
            }
            if (line == "address")
            {
                Say("address " + ScriptRuntime::StringToUtf8(VororEngine::Network::get_player().get_ipAddress()));
                continue;
            }
            if (line.rfind("pref ", 0) == 0)
            {
                // A stored preference as a number and as a fraction (-1 when it is not stored as one).
                ScriptRuntime::String* key = ScriptRuntime::NewString(line.c_str() + 5);
                char value[64];
                std::snprintf(value, sizeof value, " %d %g", EngineCall::PlayerPrefs_GetInt(key, -1), double(EngineCall::PlayerPrefs_GetFloat(key, -1)));
                Say(line + value);
                continue;
            }
            if (line.rfind("lobby ", 0) == 0)
            {
                Say(line + " " + LobbyState(line.substr(6)));
                continue;
            }
            if (line.rfind("rows ", 0) == 0)
            {
                const size_t space = line.rfind(' ');
                pendingRows = ScriptRuntime::NewString(line.substr(5, space - 5).c_str());
                pendingRowCount = std::atoi(line.c_str() + space + 1);
                return;
            }
            if (line == "pad")
            {
                // The controller connection the menus see (0: none).
                Say("pad " + std::to_string(Kavrim::PadInput::connectionState));
                continue;
            }
            if (line == "scores")
            {
                SeedScores();
                Say("scores seeded for " + GameCenterServices().LocalPlayer().alias);
                continue;
            }
            if (line == "module")
            {
                // The input module the menus navigate with.
                VororEngine::EventSystems::EventSystem* events = Kavrim::AppEventSystem::s_Current;
                ScriptRuntime::Object* module = VororEngine::ObjectIsAlive(events) ? events->get_activeModule() : nullptr;
                Say(std::string("module ") + (module ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(module)) : "none"));
                continue;
            }
            if (line == "keys")
            {
                // The key table's entries as the game plays with them.
                ScriptRuntime::DictionaryObject* bindings = Kavrim::KeyTable::bindings;
                Say("keys " + std::to_string(bindings ? ScriptRuntime::HashedCount(bindings) : -1));
                continue;
            }
        }
    }

    // The whole lines of the command file, kept for the frame's answers.
    int32_t CommandLines()
    {
        g_AskedLines.clear();
        if (!commandPath) return 0;
        std::ifstream in(ScriptRuntime::StringToUtf8(commandPath));
        for (std::string line; std::getline(in, line) && !line.empty() && line.back() == '.';) g_AskedLines.push_back(line); // one written in part waits
        return int32_t(g_AskedLines.size());
    }

    void Update()
    {
        ++frame;
        // Only what was asked before the frame is answered in it: a question
        // about a line this frame prints waits for a frame that has run on.
        commandsAsked = CommandLines();
        // The configuration is read as the app starts: its port is put right before any lobby opens.
        if (linkPort > 0) Kavrim::AppConfig::linkPort = linkPort;
        const std::string scene = ScriptRuntime::StringToUtf8(VororEngine::SceneManagerApi::GetActiveScene().get_name());
        if (!lastScene || ScriptRuntime::StringToUtf8(lastScene) != scene)
        {
            lastScene = ScriptRuntime::NewString(scene.c_str());
            sceneFrames = 0;
            driver = nullptr;
            Say("scene " + scene + " at frame " + std::to_string(frame));
            if (scene == "Game") ++g_GameNumber;
        }
        WatchPopups();
        WatchFocus();
        ++sceneFrames;
        if (scene == "Boot") Intro();
        if (scene == "Title") Language();
        if (scene == "Game") Game();
        WatchSignal();
        // Answered last: a test that reads an answer has every line about the
        // frames before it (a key's focus change, a popup that opened) already.
        Commands();
    }

    // The link signal the game screen's indicator shows in online play: the
    // heartbeat's grade of the round trip to the game server.
    static void WatchSignal()
    {
        static int32_t shown = -1;
        Kavrim::OnlineClient* client = Kavrim::OnlineClient::get_Instance();
        Kavrim::HeartbeatMonitor* heartbeat = client ? client->get_Heartbeat() : nullptr;
        const int32_t signal = heartbeat ? heartbeat->get_Quality() : 0;
        if (signal == shown) return;
        shown = signal;
        Say("signal " + std::to_string(signal) + " at frame " + std::to_string(EmuHost().Console().frameCounter));
    }

    // A popup on its way out may outlive the screen that owned it: it has no hub to ask.
    static Kavrim::UIManager* HubOf(Kavrim::PopupBase* popup)
    {
        try
        {
            return popup->OwnerHub();
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            return nullptr;
        }
    }

    // Each popup that opens is announced by its object's name; its closed
    // event prints the result it closed with. One opened and closed within a
    // frame is not seen.
    void WatchPopups()
    {
        ScriptRuntime::Class* popupClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "PopupBase");
        for (Kavrim::PopupBase* popup : ScenePopups(popupClass))
        {
            if (!popup || !popup->closedEvent) continue;
            const int32_t id = VororEngine::ObjectGetInstanceID(popup);
            // Asked only when said: a name is a new string each time.
            auto name = [popup] { return EngineCall::Object_get_name(popup->get_gameObject()); };
            // Open: on top of its hub's stack (a closed one waits there to be destroyed).
            Kavrim::UIManager* hub = HubOf(popup);
            if (hub && (hub->StackTop() == popup || Kavrim::UIManager::IsAside(popup)) && g_WatchedPopups.insert(id).second) Say("popup opened " + ScriptRuntime::StringToUtf8(name()));
            // Every popup's close is heard, also one under another (stacked toasts).
            if (!g_HeardPopups.insert(id).second) continue;
            ScriptRuntime::Class* watchClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "PopupWatch");
            auto* watch = static_cast<PopupWatch*>(ScriptRuntime::NewObject(watchClass));
            watch->name = name();
            watch->id = id;
            ScriptRuntime::Class* text = ScriptRuntime::FindCorlibClass("System", "String");
            popup->closedEvent->AddListener(
                ScriptRuntime::NewDelegate(VororEngine::ActionClass(&text, 1), watch, ScriptRuntime::FindMethod(watchClass, "OnClosed", 1)));
        }
    }

    // The selected control, each time it changes.
    void WatchFocus()
    {
        VororEngine::EventSystems::EventSystem* events = Kavrim::AppEventSystem::s_Current;
        VororEngine::GameObject* now = VororEngine::ObjectIsAlive(events) ? events->m_Selection : nullptr;
        if (!VororEngine::ObjectIsAlive(now)) now = nullptr; // destroyed with its popup: no selection
        if (now == focused) return;
        focused = now;
        Say("focus " + (now ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(now)) : std::string("none")));
    }

    // The boot scene's intro picture, once it shows (its raw image is on).
    void Intro()
    {
        if (introShown) return;
        auto* intro = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString("Intro")));
        ScriptRuntime::Class* imageClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "RawImage");
        auto* image = intro ? static_cast<VororEngine::Behaviour*>(ScriptRuntime::As(intro->GetComponent(VororEngine::TypeOf(imageClass)), imageClass)) : nullptr;
        if (!image || !image->get_enabled()) return;
        introShown = true;
        Say("intro shows at frame " + std::to_string(frame));
    }

    // The shown language screen's items, once.
    void Language()
    {
        if (languageSeen) return;
        ScriptRuntime::Class* screenClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "LanguageScreen");
        auto* screen = static_cast<Kavrim::LanguageScreen*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(screenClass));
        if (!screen || screen->ItemCount() == 0) return;
        languageSeen = true;
        Say("language screen items " + std::to_string(screen->ItemCount()) + " selected " + std::to_string(screen->selected) + " at frame " +
            std::to_string(frame));
    }

    void Game()
    {
        // Found once a scene: a search walks every object, and at every frame it
        // was most of the player's time.
        if (!VororEngine::ObjectIsAlive(driver))
        {
            ScriptRuntime::Class* driverClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "EmuDriver");
            driver = static_cast<Kavrim::EmuDriver*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(driverClass));
        }
        if (!driver) return;
        if (pausedBufferPath && !driver->runner) HashNewState();
        const int32_t state = driver->get_State();
        if (state != lastState)
        {
            lastState = state;
            Say("driver state " + std::to_string(state) + " at frame " + std::to_string(frame));
        }
        if (driver->rewinding != lastRewinding)
        {
            // The rewind's play-back, from its start to the game going on.
            lastRewinding = driver->rewinding;
            Say(std::string("driver rewinding ") + (lastRewinding ? "1" : "0") + " at frame " + std::to_string(frame));
        }
        pausedFrames = state == Kavrim::kEmuPaused ? pausedFrames + 1 : 0;
        // A few frames into a pause the screen shows the paused picture, the one a save keeps.
        if (pausedFrames == 3 && pausedBufferPath && driver->bridge) WriteBuffer(driver, pausedBufferPath, "paused buffer written");
        if (state != Kavrim::kEmuRunning && gameFrames == 0) return;
        ++gameFrames;
        // The demo's words for its two pads.
        for (const auto& [at, last, said] : {std::tuple{4, &lastWord, "word"}, std::tuple{6, &lastWord2, "pad2 word"}})
        {
            const int32_t word = EmuReadWorkRam(at) << 8 | EmuReadWorkRam(at + 1);
            if (word == *last) continue;
            *last = word;
            char text[32];
            std::snprintf(text, sizeof text, "%s %04x", said, unsigned(word));
            Say(text);
        }
    }

    static void WriteBuffer(Kavrim::EmuDriver* driver, ScriptRuntime::String* to, const char* said)
    {
        ScriptRuntime::Array* pixels = driver->bridge->pixels;
        const std::string path = ScriptRuntime::StringToUtf8(to);
        if (std::FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(ScriptRuntime::ArrayElementAddress(pixels, 0), 1, size_t(ScriptRuntime::GetArrayLength(pixels)), f);
            std::fclose(f);
            Say(said);
        }
    }
};

// Link servers in tests listen on the loopback only: the local network
// player's address is 127.0.0.1 here, whatever interfaces the machine has.
// On a host of a test network (a namespace of the test's own) it is the
// host's own address, found as a person's device finds its own.
ScriptRuntime::String* LoopbackAddress()
{
    if (std::getenv("VR_TEST_NETWORK_HOST") != nullptr) return ScriptRuntime::NewString(GetLocalIP().c_str());
    return ScriptRuntime::NewString("127.0.0.1");
}

void DefineRoadProbe(ScriptRuntime::ModuleBuilder& m)
{
    ScriptRuntime::AddInternalCall("VororEngine.NetworkPlayer::Internal_GetLocalIP()", EngineDouble::Double<&LoopbackAddress>());
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    m.DefineClass<PopupWatch>("", "PopupWatch").Field("name", &PopupWatch::name).Field("id", &PopupWatch::id).Method<&PopupWatch::OnClosed>("OnClosed", {"result"});
    using P = RoadProbe;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<P>("", "RoadProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pixelPerfect", &P::pixelPerfect)
        .Field("frame", &P::frame, kFieldPrivate)
        .Field("sceneFrames", &P::sceneFrames, kFieldPrivate)
        .Field("gameFrames", &P::gameFrames, kFieldPrivate)
        .Field("lastState", &P::lastState, kFieldPrivate)
        .Field("lastWord", &P::lastWord, kFieldPrivate)
        .Field("lastWord2", &P::lastWord2, kFieldPrivate)
        .Field("lastRewinding", &P::lastRewinding, kFieldPrivate)
        .Field("lastScene", &P::lastScene, kFieldPrivate)
        .Field("networkUp", &P::networkUp)
        .Field("networkDown", &P::networkDown)
        .Field("linkPort", &P::linkPort)
        .Field("commandPath", &P::commandPath)
        .Field("pausedBufferPath", &P::pausedBufferPath)
        .Field("commandsRead", &P::commandsRead, kFieldPrivate)
        .Field("commandsAsked", &P::commandsAsked, kFieldPrivate)
        .Field("pendingWhere", &P::pendingWhere, kFieldPrivate)
        .Field("pendingAwait", &P::pendingAwait, kFieldPrivate)
        .Field("pendingEdit", &P::pendingEdit, kFieldPrivate)
        .Field("pendingRows", &P::pendingRows, kFieldPrivate)
        .Field("pendingRowCount", &P::pendingRowCount, kFieldPrivate)
        .Field("pausedFrames", &P::pausedFrames, kFieldPrivate)
        .Field("selectWait", &P::selectWait, kFieldPrivate)
        .Field("settledFrames", &P::settledFrames, kFieldPrivate)
        .Field("focused", &P::focused, kFieldPrivate)
        .Field("languageSeen", &P::languageSeen, kFieldPrivate)
        .Field("introShown", &P::introShown, kFieldPrivate)
        .Field("driver", &P::driver, kFieldPrivate)
        .Method<&P::Awake>("Awake")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterRoadProbeModule() { ScriptRuntime::RegisterModule("RoadProbe.dll", &DefineRoadProbe); }
