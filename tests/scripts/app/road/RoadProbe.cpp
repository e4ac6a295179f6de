#include "tests/scripts/app/road/RoadProbe.h"

#include <cstdio>
#include <string>

#include "Classes/Voror/EngineHost.h"
#include "platform/Wrapper.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/LanguageScreen.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
constexpr int kReturnKey = 13, kRightKey = 275;

void Key(int code, bool down)
{
    if (EngineGetServices().setJoystickButton) EngineGetServices().setJoystickButton(code, down);
}

void Say(const std::string& line)
{
    std::printf("RoadProbe %s\n", line.c_str());
    std::fflush(stdout);
}

struct RoadProbe : VororEngine::ScriptBehaviour
{
    bool pressKeys;     // Return in the title scene, Right in the game
    bool openLanguage;  // instead, in the title: Return (the play menu), Right (its Language button), Return
    bool pixelPerfect;  // the game screen's pixel-perfect preference
    int32_t pauseAfter; // game frames in state 2 before the pause (0: never)
    ScriptRuntime::String* bufferPath;
    int32_t frame;
    int32_t sceneFrames;
    int32_t gameFrames;
    int32_t lastState;
    int32_t lastWord;
    ScriptRuntime::String* lastScene;
    bool languageSeen;

    void Awake()
    {
        VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
        if (pixelPerfect) Kavrim::GameScreenDisplay::SetPixelPerfect(1);
        lastState = lastWord = -1;
    }

    void Update()
    {
        ++frame;
        const std::string scene = ScriptRuntime::StringToUtf8(VororEngine::SceneManagerApi::GetActiveScene().get_name());
        if (!lastScene || ScriptRuntime::StringToUtf8(lastScene) != scene)
        {
            lastScene = ScriptRuntime::NewString(scene.c_str());
            sceneFrames = 0;
            Say("scene " + scene + " at frame " + std::to_string(frame));
        }
        ++sceneFrames;
        // Every 20 frames in the title: Return down for one frame, then up.
        if (pressKeys && scene == "Title" && sceneFrames >= 20) Key(kReturnKey, sceneFrames % 20 == 0);
        if (openLanguage && scene == "Title") Language();
        if (scene == "Game") Game();
    }

    // One key down for a frame every 20 frames, then the shown language
    // screen's items, once.
    void Language()
    {
        const int keys[] = {kReturnKey, kRightKey, kReturnKey};
        for (int i = 0; i < 3; ++i)
            if (sceneFrames == 20 * (i + 1) || sceneFrames == 20 * (i + 1) + 1) Key(keys[i], sceneFrames % 2 == 0);
        if (languageSeen || sceneFrames <= 60) return;
        ScriptRuntime::Class* screenClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "LanguageScreen");
        auto* screen = static_cast<Kavrim::LanguageScreen*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(screenClass));
        if (!screen || screen->ItemCount() == 0) return;
        languageSeen = true;
        Say("language screen items " + std::to_string(screen->ItemCount()) + " selected " + std::to_string(screen->selected) + " at frame " +
            std::to_string(frame));
    }

    void Game()
    {
        ScriptRuntime::Class* driverClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "EmuDriver");
        auto* driver = static_cast<Kavrim::EmuDriver*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(driverClass));
        if (!driver) return;
        const int32_t state = driver->get_State();
        if (state != lastState)
        {
            lastState = state;
            Say("driver state " + std::to_string(state) + " at frame " + std::to_string(frame));
        }
        if (state != Kavrim::kEmuRunning && gameFrames == 0) return;
        ++gameFrames;
        if (pressKeys && gameFrames == 30) Key(kRightKey, true);
        const int32_t word = EmuReadWorkRam(4) << 8 | EmuReadWorkRam(5);
        if (word != lastWord)
        {
            lastWord = word;
            char text[32];
            std::snprintf(text, sizeof text, "word %04x", unsigned(word));
            Say(text);
        }
        if (pauseAfter > 0 && gameFrames == pauseAfter) driver->Pause();
        // A few frames later the screen shows the paused picture: the bridge's buffer is that picture.
        if (pauseAfter > 0 && gameFrames == pauseAfter + 3 && bufferPath && driver->bridge)
        {
            ScriptRuntime::Array* pixels = driver->bridge->pixels;
            const std::string path = ScriptRuntime::StringToUtf8(bufferPath);
            if (std::FILE* f = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(ScriptRuntime::ArrayElementAddress(pixels, 0), 1, size_t(ScriptRuntime::GetArrayLength(pixels)), f);
                std::fclose(f);
                Say("buffer written");
            }
        }
    }
};

void DefineRoadProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    using P = RoadProbe;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<P>("", "RoadProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pressKeys", &P::pressKeys)
        .Field("openLanguage", &P::openLanguage)
        .Field("pixelPerfect", &P::pixelPerfect)
        .Field("pauseAfter", &P::pauseAfter)
        .Field("bufferPath", &P::bufferPath)
        .Field("frame", &P::frame, kFieldPrivate)
        .Field("sceneFrames", &P::sceneFrames, kFieldPrivate)
        .Field("gameFrames", &P::gameFrames, kFieldPrivate)
        .Field("lastState", &P::lastState, kFieldPrivate)
        .Field("lastWord", &P::lastWord, kFieldPrivate)
        .Field("lastScene", &P::lastScene, kFieldPrivate)
        .Field("languageSeen", &P::languageSeen, kFieldPrivate)
        .Method<&P::Awake>("Awake")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterRoadProbeModule() { ScriptRuntime::RegisterModule("RoadProbe.dll", &DefineRoadProbe); }
