#include "tests/scripts/app/layout/LayoutProbe.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/menus/PromoViews.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/AdController.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
// Frames a popup gets to reach its full size (its scale-in) before it is measured anyway.
constexpr int kSettleBudget = 240;
// Frames the title and the game are left to settle (fades, the driver's start) before the first screen.
constexpr int kSceneSettle = 40;
// Frames a popup has to close after Escape before it counts as kept open.
constexpr int kBackBudget = 120;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyDown = 274;

void Say(const std::string& line)
{
    std::printf("LayoutProbe %s\n", line.c_str());
    std::fflush(stdout);
}

ScriptRuntime::Class* ClassNamed(const char* name) { return Kavrim::AppClassNamed(name); }

VororEngine::Transform* TransformOf(VororEngine::GameObject* go)
{
    return reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(go));
}

VororEngine::Component* ComponentOf(VororEngine::GameObject* go, const char* className)
{
    ScriptRuntime::Class* c = ClassNamed(className);
    return c ? VororEngine::GameObjectGenerics::GetComponent(go, c) : nullptr;
}

// Without spaces, and a copy named as its template.
std::string NameOf(VororEngine::Object* object)
{
    std::string name = ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(object));
    std::replace(name.begin(), name.end(), ' ', '_');
    if (const size_t clone = name.find("(Clone)"); clone != std::string::npos) name.erase(clone);
    return name;
}

bool Active(VororEngine::GameObject* go) { return go && EngineCall::GameObject_get_activeInHierarchy(go); }

struct Box
{
    float x0, y0, x1, y1;
};

// A rect transform's corners on the screen (overlay canvases: world units are pixels, y up).
Box ScreenBox(VororEngine::RectTransform* rect)
{
    VororEngine::Vector3 c[4];
    rect->FillWorldCorners(c);
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c)
    {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

std::string Numbers(const Box& b)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f", double(b.x0), double(b.y0), double(b.x1), double(b.y1));
    return text;
}

VororEngine::RectTransform* RectOf(VororEngine::GameObject* go)
{
    auto* t = TransformOf(go);
    ScriptRuntime::Class* rectClass = ClassNamed("VororEngine.RectTransform");
    return t && rectClass && ScriptRuntime::As(t, rectClass) ? static_cast<VororEngine::RectTransform*>(t) : nullptr;
}

// Prints one screen: every active control and every text below the roots,
// each with its clip (the nearest mask above it, else the screen) and a
// text with the control it labels.
class Measurer
{
public:
    explicit Measurer(const std::string& screen) : screen_(screen)
    {
        char head[160];
        std::snprintf(head, sizeof head, "screen %s size %d %d", screen.c_str(), EngineCall::Screen_get_width(), EngineCall::Screen_get_height());
        Say(head);
    }
    ~Measurer() { Say("end " + screen_); }

    void Walk(VororEngine::GameObject* go, const std::string& parentPath, const Box& clip, const std::string& control, float scale)
    {
        if (!Active(go)) return;
        const std::string path = parentPath.empty() ? NameOf(go) : parentPath + "/" + UniqueName(go);
        Box inner = clip;
        std::string label = control;
        if (VororEngine::RectTransform* rect = RectOf(go))
        {
            const Box box = ScreenBox(rect);
            if (auto* canvas = static_cast<VororEngine::Canvas*>(ComponentOf(go, "VororEngine.Canvas")); canvas && canvas->get_isRootCanvas())
                scale = canvas->get_scaleFactor();
            if (ComponentOf(go, "VororEngine.UI.RectMask2D") || ComponentOf(go, "VororEngine.UI.Mask")) inner = Intersect(clip, box);
            if (auto* selectable = ComponentOf(go, "VororEngine.UI.Selectable"); selectable && static_cast<VororEngine::Behaviour*>(selectable)->get_enabled())
            {
                Say("control " + path + " " + Numbers(box) + " clip " + Numbers(inner) + " scale " + std::to_string(scale));
                label = path;
            }
            if (auto* text = static_cast<VororEngine::UI::Text*>(ComponentOf(go, "VororEngine.UI.Text"));
                text && text->get_enabled() && text->get_text() && ScriptRuntime::GetStringLength(text->get_text()) > 0)
            {
                const VororEngine::Rect local = rect->get_rect();
                char sizes[160];
                std::snprintf(sizes, sizeof sizes, " local %.1f %.1f want %.1f %.1f wrap %d align %d", double(local.width), double(local.height),
                              double(text->get_desiredWidth()), double(text->get_desiredHeight()), text->get_horizontalMode() == 0 ? 1 : 0,
                              text->get_alignment());
                Say("text " + path + " " + Numbers(box) + sizes + " box " + (label.empty() ? "-" : label) + " clip " + Numbers(inner) + " [" +
                    ScriptRuntime::StringToUtf8(text->get_text()) + "]");
            }
            else if (text && text->get_enabled() && !label.empty())
                Say("blank " + path + " box " + label);
        }
        VororEngine::Transform* t = TransformOf(go);
        for (int32_t i = 0; i < t->get_childCount(); ++i) Walk(t->GetChild(i)->get_gameObject(), path, inner, label, scale);
    }

    // The name, with its place among its siblings when one of them has it too.
    static std::string UniqueName(VororEngine::GameObject* go)
    {
        VororEngine::Transform* t = TransformOf(go);
        VororEngine::Transform* parent = t->get_parent();
        const std::string name = NameOf(go);
        int32_t same = 0;
        for (int32_t i = 0; parent && i < parent->get_childCount(); ++i) same += NameOf(parent->GetChild(i)->get_gameObject()) == name ? 1 : 0;
        return same > 1 ? name + "." + std::to_string(t->GetSiblingIndex()) : name;
    }

    // The panel a popup is drawn on: its own rectangle.
    void Panel(VororEngine::GameObject* go)
    {
        if (VororEngine::RectTransform* rect = RectOf(go)) Say("panel " + Numbers(ScreenBox(rect)));
    }

    static Box Intersect(const Box& a, const Box& b)
    {
        return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    }

    static Box WholeScreen() { return {0, 0, float(EngineCall::Screen_get_width()), float(EngineCall::Screen_get_height())}; }

private:
    std::string screen_;
};

// Popups already measured (by instance), the host's dialogs still to show, the open screen's name.
std::set<int32_t> g_Seen;
std::vector<std::string> g_HostDialogs;
std::string g_OpenName;

struct LayoutProbe : VororEngine::ScriptBehaviour
{
    int32_t sceneFrames;
    ScriptRuntime::String* lastScene;
    // The popup templates of this scene, sorted by name; then the host's dialogs.
    ScriptRuntime::ListObject* templates; // List<PopupBase>
    int32_t next;
    int32_t openFrames;
    Kavrim::PopupBase* open; // the screen open now
    int32_t phase; // 0 waiting for the title, 1 title screens, 2 waiting for the game, 3 game screens, 4 done
    // With keys on, each measured popup waits for a person's keys (the test
    // types them): Down a few times, then Escape; the probe only watches.
    bool keys;
    int32_t keyStep; // 0 none, 1 awaiting Down or Escape, 2 reporting the selection, 4 awaiting the close
    int32_t keyFrames;

    void Awake() { VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject()); }

    void Update()
    {
        const std::string scene = ScriptRuntime::StringToUtf8(VororEngine::SceneManagerApi::GetActiveScene().get_name());
        if (!lastScene || ScriptRuntime::StringToUtf8(lastScene) != scene)
        {
            lastScene = ScriptRuntime::NewString(scene.c_str());
            sceneFrames = 0;
            Say("scene " + scene);
        }
        ++sceneFrames;
        if (phase == 0 && scene == "Title" && sceneFrames >= kSceneSettle) BeginScene("Title");
        if (phase == 2 && scene == "Game" && sceneFrames >= kSceneSettle && GameRunning()) BeginScene("Game");
        if (phase == 1 || phase == 3) Step();
    }

    static bool GameRunning()
    {
        auto* driver = static_cast<Kavrim::EmuDriver*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("EmuDriver")));
        return driver && driver->get_State() == Kavrim::kEmuRunning;
    }

    // The scene's own screen first (on the title with the promotions' banner
    // up, as a manifest with items shows it), then the promotions' carousel,
    // then the templates of popups not yet seen.
    void BeginScene(const std::string& scene)
    {
        auto* banner = static_cast<Kavrim::PromoBanner*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("PromoBanner")));
        const bool bannerUp = banner && banner->root && !Active(banner->root);
        if (bannerUp) EngineCall::GameObject_SetActive(banner->root, true);
        {
            Measurer m(scene);
            for (ScriptRuntime::Object* root : RootObjects())
            {
                auto* go = static_cast<VororEngine::GameObject*>(root);
                if (ComponentOf(go, "VororEngine.Canvas")) m.Walk(go, "", Measurer::WholeScreen(), "", 1);
            }
        }
        if (bannerUp) EngineCall::GameObject_SetActive(banner->root, false);
        MeasureCarousel();
        if (scene == "Game") MeasureWebPanel();
        ScriptRuntime::Class* popupClass = ClassNamed("PopupBase");
        std::vector<Kavrim::PopupBase*> found;
        ScriptRuntime::Array* all = VororEngine::ResourcesGenerics::FindObjectsOfTypeAll(popupClass);
        for (intptr_t i = 0; all && i < ScriptRuntime::GetArrayLength(all); ++i)
        {
            auto* popup = static_cast<Kavrim::PopupBase*>(ScriptRuntime::ArrayGetRef(all, i));
            VororEngine::GameObject* go = popup ? popup->get_gameObject() : nullptr;
            if (!go || EngineCall::GameObject_get_activeSelf(go) || !RectOf(go)) continue;
            if (!g_Seen.insert(VororEngine::ObjectGetInstanceID(popup)).second) continue;
            found.push_back(popup);
        }
        std::sort(found.begin(), found.end(), [](Kavrim::PopupBase* a, Kavrim::PopupBase* b) { return NameOf(a) < NameOf(b); });
        templates = ScriptRuntime::NewList(popupClass);
        for (Kavrim::PopupBase* popup : found) ScriptRuntime::ListAdd(templates, &popup);
        g_HostDialogs.clear();
        // The host's dialogs, as the app fills them; over the title only (the game's hub shows the same ones).
        if (scene == "Title") g_HostDialogs = {"ConnectionDialog", "OfflineDialog", "RatePrompt", "WaitingToast", "AdErrorToast"};
        next = 0;
        open = nullptr;
        phase = scene == "Title" ? 1 : 3;
    }

    // The carousel's page view as it rests on its middle page.
    static void MeasureCarousel()
    {
        auto* panel = static_cast<Kavrim::PromoCarouselPanel*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("PromoCarouselPanel")));
        VororEngine::GameObject* view = panel && panel->view ? panel->view->get_gameObject() : nullptr;
        if (!view || Active(view)) return;
        EngineCall::GameObject_SetActive(view, true);
        if (auto* scroll = static_cast<VororEngine::UI::ScrollRect*>(ComponentOf(view, "VororEngine.UI.ScrollRect"))) scroll->set_horizontalNormalizedPosition(0.5f);
        {
            Measurer m("PromoCarousel");
            m.Panel(view);
            m.Walk(view, "", Measurer::WholeScreen(), "", ScaleOf(view));
        }
        EngineCall::GameObject_SetActive(view, false);
    }

    // The game screen's web page panel as a page shows it (with its close
    // button), hidden again at once.
    static void MeasureWebPanel()
    {
        auto* screen = static_cast<Kavrim::StatusPopupManager*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("StatusPopupManager")));
        if (!screen || !screen->webPagePanel) return;
        VororEngine::GameObject* panel = screen->webPagePanel;
        EngineCall::GameObject_SetActive(panel, true);
        screen->SetWebPageCloseVisible(true);
        {
            Measurer m("GameWebPanel");
            m.Panel(panel);
            m.Walk(panel, "", Measurer::WholeScreen(), "", 1);
        }
        screen->SetWebPageCloseVisible(false);
        EngineCall::GameObject_SetActive(panel, false);
    }

    std::vector<ScriptRuntime::Object*> RootObjects()
    {
        std::vector<ScriptRuntime::Object*> roots;
        ScriptRuntime::Array* array = VororEngine::SceneManagerApi::GetActiveScene().GetRootGameObjects();
        for (intptr_t i = 0; array && i < ScriptRuntime::GetArrayLength(array); ++i) roots.push_back(ScriptRuntime::ArrayGetRef(array, i));
        return roots;
    }

    void Step()
    {
        if (keyStep > 0)
        {
            WatchKeys();
            return;
        }
        if (open)
        {
            ++openFrames;
            if (!VororEngine::ObjectIsAlive(open))
            {
                Say("closed by itself " + g_OpenName);
                open = nullptr;
                return;
            }
            if (!Settled(open) && openFrames < kSettleBudget) return;
            {
                Measurer m(g_OpenName);
                m.Panel(open->get_gameObject());
                m.Walk(open->get_gameObject(), "", Measurer::WholeScreen(), "", ScaleOf(open->get_gameObject()));
            }
            if (auto* hints = Kavrim::HintOverlay::get_Instance(); hints && Active(hints->panel))
            {
                Measurer m("HintOverlay");
                m.Walk(hints->get_gameObject(), "", Measurer::WholeScreen(), "", 1);
                hints->Close(hints->get_CurrentHint());
            }
            if (keys)
            {
                // One that closed itself out of its flow (the leaderboards
                // without a signed-in player) is not in front to answer.
                Kavrim::UIManager* hub = open->OwnerHub();
                const bool inFront = hub && hub->StackTop() == open;
                if (inFront) keyStep = 1;
                Say((inFront ? "ask " : "not in front ") + g_OpenName);
                if (inFront) return;
            }
            CloseAll(open);
            open = nullptr;
            return;
        }
        const size_t shown = size_t(ScriptRuntime::ListCount(templates));
        const size_t count = shown + g_HostDialogs.size();
        if (size_t(next) >= count)
        {
            if (phase == 1)
            {
                phase = 2;
                StartGame();
            }
            else
            {
                phase = 4;
                Say("done");
                EngineCall::Application_Quit();
            }
            return;
        }
        const size_t at = size_t(next++);
        Kavrim::PopupHost* host = static_cast<Kavrim::PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("PopupHost")));
        if (!host) return;
        if (at < shown)
        {
            auto* popup = *static_cast<Kavrim::PopupBase**>(ScriptRuntime::ListElementAddress(templates, int32_t(at)));
            g_OpenName = NameOf(popup);
            Kavrim::PopupSpawner* factory = host->GetFactory();
            open = factory ? Create(factory, popup) : nullptr;
        }
        else
        {
            g_OpenName = g_HostDialogs[at - shown];
            open = OpenHostDialog(host, g_OpenName);
        }
        openFrames = 0;
        Say((open ? "opened " : "unopened ") + g_OpenName);
    }

    void WatchKeys()
    {
        switch (keyStep)
        {
        case 1:
            if (VororEngine::Input::GetKeyDown(kKeyDown)) keyStep = 2;
            // A field being edited hands Escape to the host's keyboard, whose
            // cancel closes the popup without the key reaching the game: the
            // popup gone is its answer all the same.
            if (!VororEngine::Input::GetKeyDown(kKeyEscape) && !Gone(open)) return;
            keyStep = 4;
            keyFrames = 0;
            return;
        case 2: // a frame later: the event system has moved
            Say("selection " + g_OpenName + " " + SelectionIn(open));
            keyStep = 1;
            return;
        default:
            break;
        }
        const bool closed = Gone(open);
        if (!closed && ++keyFrames < kBackBudget) return;
        Say(std::string("back ") + (closed ? "closed " : open->cancelable ? "stayed " : "uncancelable ") + g_OpenName);
        if (!closed) CloseAll(open);
        keyStep = 0;
        open = nullptr;
    }

    static bool Gone(Kavrim::PopupBase* popup) { return !VororEngine::ObjectIsAlive(popup) || !Active(popup->get_gameObject()); }

    // The selected object's name, whether it lies on the popup, its height on
    // the canvas (world units, up is more) and whether its arrows are set by
    // hand ("fixed": a ring, say) or found on screen ("auto").
    static std::string SelectionIn(Kavrim::PopupBase* popup)
    {
        VororEngine::EventSystems::EventSystem* events = Kavrim::AppEventSystem::s_Current;
        auto* selected = VororEngine::ObjectIsAlive(events) ? events->m_Selection : nullptr;
        if (!VororEngine::ObjectIsAlive(selected) || !Active(selected))
        {
            ScriptRuntime::Array* buttons = popup->get_gameObject()->GetComponentsInChildren(VororEngine::TypeOf(ClassNamed("VororEngine.UI.Button")), false);
            return buttons && ScriptRuntime::GetArrayLength(buttons) > 0 ? "none" : "none without buttons";
        }
        const bool inside = TransformOf(selected)->IsChildOf(TransformOf(popup->get_gameObject()));
        ScriptRuntime::Class* selectableClass = ClassNamed("VororEngine.UI.Selectable");
        auto* selectable = static_cast<VororEngine::UI::Selectable*>(ScriptRuntime::As(selected->GetComponent(VororEngine::TypeOf(selectableClass)), selectableClass));
        const bool fixed = selectable && selectable->m_Navigation.m_Mode == VororEngine::UI::NavigationFixed;
        return NameOf(selected) + (inside ? " inside " : " outside ") + std::to_string(int(std::lround(TransformOf(selected)->get_position().y))) +
               (fixed ? " fixed" : " auto");
    }

    // A popup opened out of its flow may stop short of its end (the match
    // code's wait needs the online client); it is on its hub all the same.
    static Kavrim::PopupBase* Create(Kavrim::PopupSpawner* factory, Kavrim::PopupBase* popup)
    {
        try
        {
            return factory->CreateFrom(popup, nullptr);
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            Say("opening stopped short: " + NameOf(popup));
            Kavrim::UIManager* hub = Kavrim::Popups::HubOf(factory->owner);
            return hub ? hub->StackTop() : nullptr;
        }
    }

    static Kavrim::PopupBase* OpenHostDialog(Kavrim::PopupHost* host, const std::string& name)
    {
        ScriptRuntime::String* empty = ScriptRuntime::NewString("");
        if (name == "ConnectionDialog") return host->ShowConnectionDialog(nullptr, nullptr, nullptr, true);
        if (name == "OfflineDialog") return host->ShowOfflineDialog(empty, nullptr, nullptr, true);
        if (name == "RatePrompt") return host->ShowRatePrompt(nullptr, nullptr, nullptr);
        // The ad's notice: its title and message on two lines, as the ad controller writes them.
        if (name == "AdErrorToast")
            return host->ShowToast(empty, ScriptRuntime::NewString(ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::NewString(Kavrim::kAdErrorTitleKey))) + "\n" +
                                                                   ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::NewString(Kavrim::kAdErrorMessageKey)))),
                                   nullptr);
        return (host->ShowToast(empty, ScriptRuntime::NewString("Waiting for the cloud saves"), nullptr));
    }

    // Popups at full size: the scale-in is over (the canvas's own scale is the scaler's).
    static bool Settled(Kavrim::PopupBase* popup)
    {
        for (auto* t = TransformOf(popup->get_gameObject()); t && !ComponentOf(t->get_gameObject(), "VororEngine.Canvas"); t = t->get_parent())
        {
            VororEngine::Vector3 scale{};
            EngineCall::Transform_INTERNAL_get_localScale(t, &scale);
            if (scale.x != 1 || scale.y != 1) return false;
        }
        return true;
    }

    static float ScaleOf(VororEngine::GameObject* go)
    {
        for (auto* t = TransformOf(go); t; t = t->get_parent())
            if (auto* canvas = static_cast<VororEngine::Canvas*>(ComponentOf(t->get_gameObject(), "VororEngine.Canvas")); canvas && canvas->get_isRootCanvas())
                return canvas->get_scaleFactor();
        return 1;
    }

    // Closes the popup and whatever it opened above itself.
    static void CloseAll(Kavrim::PopupBase* popup)
    {
        Kavrim::UIManager* hub = popup->OwnerHub();
        for (int i = 0; hub && i < 8 && hub->StackCount() > 0; ++i) hub->ClosePopupOnly(hub->StackTop(), ScriptRuntime::NewString(""));
    }

    static void StartGame()
    {
        auto* host = static_cast<Kavrim::PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(ClassNamed("PopupHost")));
        // The menu screen the play menu starts the game on.
        auto* title = host ? static_cast<Kavrim::TitleScreen*>(ScriptRuntime::As(host->get_MenuScreen(), ClassNamed("TitleScreen"))) : nullptr;
        if (host) host->set_PlayMode(1);
        if (title) title->StartGame();
        Say(std::string("game started") + (title ? "" : " without a title screen"));
    }
};

void DefineLayoutProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    using P = LayoutProbe;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<P>("", "LayoutProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("sceneFrames", &P::sceneFrames, kFieldPrivate)
        .Field("lastScene", &P::lastScene, kFieldPrivate)
        .Field("templates", &P::templates, "System.Collections.Generic.List`1[PopupBase]", kFieldPrivate)
        .Field("next", &P::next, kFieldPrivate)
        .Field("openFrames", &P::openFrames, kFieldPrivate)
        .Field("open", &P::open, kFieldPrivate)
        .Field("phase", &P::phase, kFieldPrivate)
        .Field("keys", &P::keys)
        .Field("keyStep", &P::keyStep, kFieldPrivate)
        .Field("keyFrames", &P::keyFrames, kFieldPrivate)
        .Method<&P::Awake>("Awake")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterLayoutProbeModule() { ScriptRuntime::RegisterModule("LayoutProbe.dll", &DefineLayoutProbe); }
