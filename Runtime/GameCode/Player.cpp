#include "Runtime/GameCode/Player.h"

#include <algorithm>
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Video/IVideo.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Binding/RectTransformBinding.h"
#include "Runtime/Scripting/ScriptBehaviourAnimationBinding.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/GI/GIManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Files/ApplicationIdentity.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/GameCode/PlayerScriptingHooks.h"
#include "Runtime/GameCode/PlayerSplash.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Rendering/GUIDeviceRenderer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationInfo.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/GraphicsCapsChecks.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/Shaders/TreeWind.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The engine assembly's canvas event; an exception is logged and the canvases update anyway.
    void SendWillRenderCanvasesToScripts()
    {
        if (ScriptingMethodPtr send = GetCoreScriptingClasses().sendWillRenderCanvases)
            ScriptingInvocation(send).Invoke();
    }

    bool s_RuntimeStarted = false;
    bool s_EngineGraphics = false;
    // Whether start-up made the job system (a host that made its own keeps it).
    bool s_OwnsJobSystem = false;
    bool s_ApplicationFocus = true;
    PlayerScriptingRuntime s_ScriptingRuntime;
    bool s_ScriptingStarted = false;
    std::shared_ptr<PreloadManagerOperation> s_FirstScenePreload;
    bool s_FirstSceneFailed = false;
    core::string s_StoredDataError;
    core::string s_GraphicsRefusal;

    void Fire(GlobalCallbackList list) { GlobalCallbacks::Get()[list].Invoke(); }

    // What the director's hooks need to know of a frame.
    DirectorFrameFacts ReadDirectorFrameFacts()
    {
        DirectorFrameFacts facts;
        facts.playingFrame = IsPlayingThisFrame();
        facts.playerUnpaused = IsPlayerUnpaused();
        GfxDevice* device = GetGfxDevice();
        facts.deviceValid = device != nullptr && device->IsValidState();
        if (TimeManager* time = GetTimeManagerPtr())
        {
            facts.timeScale = time->GetTimeScale();
            facts.deltaTime = time->m_FrameClock.m_DeltaTime;
            facts.unscaledDeltaTime = time->m_FrameClock.m_UnscaledDeltaTime;
            facts.fixedDeltaTime = time->GetFixedDeltaTime();
        }
        return facts;
    }

    // Hide flag 4 or the persistent bit: the object belongs to no scene.
    bool IsSceneObject(const Object& object)
    {
        return !object.IsPersistent() && (object.GetHideFlags() & kDontSaveInEditor) == 0;
    }

    bool IsRootGameObject(GameObject& go)
    {
        Transform* t = go.GetTransformPtr();
        return t == nullptr || t->GetParent() == nullptr;
    }

    void CollectAll(dynamic_array<Object*>& out)
    {
        out.clear();
        Object::FindObjectsOfType(TypeOf<Object>(), out, true);
    }

    void InitializeEngineNoGraphics()
    {
        CreateBatchDeleteThread();
        RegisterPlayerClasses();
        TypeRegistry::InitializeAllTypes();
        // Reads the loading paths hand over go through its thread from here on.
        CreateAsyncReadManager();
        GetMessageHandler().Initialize(TypeOf<Object>());
        ClearManagerTable();
        GameManagerTable::InitializeClasses();
        ModuleCallbacks& modules = GetModuleCallbacks();
        if (!modules.registered)
        {
            RegisterAllModules();
            RunStaticInitializers();
            InitializeModules();
        }
        // After the modules: the bindings go to the animation module's cache.
        InitializeRectTransformAnimationBinding();
        RegisterScriptBehaviourAnimationBinding();
        TypeRegistry::CallInitializeClass();
        CreateBehaviourManagers();
        // Before the global managers load: the quality settings hand it their LOD limits.
        CreateLODSelectionManager();
        CreateTempBufferPool();
        InstallPlayerScriptingHooks();
        // The device, made after this, offers deferred lighting by its shader
        // level and the machine's memory.
        SetGraphicsCapsCompletion([](GraphicsCaps& caps) { UpdateDeferredSupport(caps, GetPhysicalMemoryMB()); });
        RegisterPlayerLoopCallbacks();
        SetPreloadWaitSleep(&PlayerSleepBriefly);
        UI::InstallCanvasHooks(GetPlayerLoopCallbacks());
        InstallIMGUIHooks(GetPlayerLoopCallbacks());
        DirectorManager::InstallPlayerLoopHooks(GetPlayerLoopCallbacks(), &ReadDirectorFrameFacts);
        UI::SetWillRenderCanvasesHook(&SendWillRenderCanvasesToScripts);
        // Laid-out texts are kept by frame number and purged once a frame.
        TextRendering::SetTextFrameCountSource([] { return GetTimeManagerPtr() ? GetTimeManager().GetFrameCount() : 0; });
        GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kHookTextGenerators] = &TextRendering::TrimGeneratorCache;
        // The tree-wind unit's step: the local wind zones at the frame's time.
        GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kLocalWindField] = [] {
            if (TimeManager* time = GetTimeManagerPtr())
                UpdateLocalWindZones(float(time->GetCurTime()));
        };
        // After the late updates moved things: the sort groups' records the cameras copy.
        GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kSortGroupUpdateField] = [] { GetSortGroupRegistry().Update(); };
        // The realtime GI step; with the kit not running it has nothing to update.
        GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kGIUpdateField] = [] {
            if (GIManager* gi = GetGIManager())
                gi->Update();
        };
    }

    // After the device's context was reset: every created render texture is made again.
    void RecreateCreatedRenderTextures()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<RenderTexture>(), textures);
        for (Object* o : textures)
            if (RenderTexture* texture = static_cast<RenderTexture*>(o); texture->IsCreated())
            {
                texture->Release();
                texture->Create();
            }
    }

    bool InitializeEngineGraphics()
    {
        if (s_EngineGraphics)
            return true;
        ConsolePrintfDetail("Initialize engine version: %s\n", "5.6.3p4 (fbe8bd37d7fa)");
        // The worker pool for the jobs of particles, animation, physics,
        // geometry and culling; without it they would run on this thread.
        if (GetJobQueue() == nullptr)
        {
            CreateJobSystem();
            s_OwnsJobSystem = true;
        }
        TypeRegistry::CallPostInitializeClass();
        GetMessageHandler().ResolveCallbacks();
        InitializeBuiltinResources();
        GetMeshVertexFormatManager().InitializeStaticFormats();
        // The built-in shaders from the resources file (an error when the
        // error shader is missing), and the shader time values at time 0.
        Shader::LoadBuiltinShaders();
        SetShaderTimeParameters(0.0f);
        // Renderers' empty material slots draw with the built-in default material.
        SetRenderNodeDefaultMaterial(
            dynamic_object_cast<Material>(GetBuiltinResourceManager().GetResource(TypeOf<Material>(), "Default-Material")));
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->ApplySettings();
        // Variants the data asks to have ready build now, not on their first frame.
        if (const GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        {
            graphics->PrepareAlwaysIncludedShaders();
            graphics->WarmUpPreloadedShaders();
        }
        if (TempBufferPool* pool = GetTempBufferPool())
            pool->GarbageCollect(0);
        s_EngineGraphics = true;
        SetResourceReloadHooks([] { ReloadAllTextures(true, true, false); }, &RecreateCreatedRenderTextures);
        SetGUIRenderer(&GetGUIDeviceRenderer());
        Fire(kInitializedEngineGraphicsList);
        return true;
    }

    void CleanupAllObjects()
    {
        Fire(kWillCleanupAllObjectsList);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids, true);
        for (int32_t id : ids)
        {
            GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(id));
            if (go != nullptr && IsSceneObject(*go) && IsRootGameObject(*go))
                DestroyObjectChecked(go);
        }
        ids.clear();
        Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids, true);
        for (int32_t id : ids)
        {
            GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(id));
            if (go != nullptr && !go->IsPersistent() && go->GetTransformPtr() != nullptr && go->GetTransformPtr()->GetParent() == nullptr)
                DestroyObjectChecked(go);
        }
        // Script behaviours' disable methods belong to the script runtime.
        // The destructors still queued must run before the classes clean up.
        WaitForBatchDeletes();
        // Scriptable objects that outlived the scenes hear that they go
        // (their disable methods) before the deletes below, which call none.
        ids.clear();
        Object::FindInstanceIDsOfType(TypeOf<ScriptBehaviour>(), ids, true);
        for (int32_t id : ids)
            if (ScriptBehaviour* script = dynamic_object_cast<ScriptBehaviour>(Object::IDToPointer(id));
                script != nullptr && script->GetScriptType() == kScriptTypeScriptableObject)
                script->WillUnloadScriptableObject();

        // Only now that every component holding a temporary buffer (a video
        // player's picture) has handed it back may the pool's textures go.
        if (TempBufferPool* pool = GetTempBufferPool())
            pool->ReleaseAll();
        Object::LockRegistry();
        dynamic_array<Object*> objects(kMemTempAlloc);
        CollectAll(objects);
        for (Object* o : objects)
            if ((o->GetHideFlags() & kDontSaveInEditor) == 0 && !o->Is<GameManager>())
                Object::DeleteRegisteredNoLock(o);
        Fire(kWillDeleteRemainingObjectsList);
        CollectAll(objects);
        for (Object* o : objects)
            if (!o->Is<GameManager>())
                Object::DeleteRegisteredNoLock(o);
        for (int i = kManagerTableCount - 1; i >= 1; --i)
        {
            GameManager* manager = GetManagerFromTable(ManagerTableIndex(i));
            if (manager == nullptr)
                continue;
            if (PersistentManager* pm = GetPersistentManagerPtr())
                pm->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
            SetManagerInTable(ManagerTableIndex(i), nullptr);
            Object::DeleteRegisteredNoLock(manager);
        }
        CollectAll(objects);
        for (Object* o : objects)
            Object::DeleteRegisteredNoLock(o);
        // The player settings went with the rest; their slot must not outlive them.
        SetManagerInTable(kPlayerSettingsIndex, nullptr);
        Object::UnlockRegistry();
    }

    void CleanupEngine()
    {
        // Nothing is freed under work the GPU still has queued.
        if (GfxDevice* device = GetGfxDevice())
            device->FinishCommands();
        CleanupSplashScreen();
        ForgetGrabPassTextures();
        CleanupAllObjects();
        GetMessageHandler().Cleanup();
        TypeRegistry::CallCleanupClass();
        RemovePlayerScriptingHooks();
        DestroyBehaviourManagers();
        DestroyLODSelectionManager();
        DestroyTempBufferPool();
        UnregisterScriptBehaviourAnimationBinding();
        CleanupRectTransformAnimationBinding();
        CleanupModules();
        if (s_EngineGraphics)
        {
            SetResourceReloadHooks(nullptr, nullptr);
            Shader::ReleaseDefaultRuntimeShader();
            SetRenderNodeDefaultMaterial(nullptr);
            GetBuiltinResourceManager().DestroyAllResources();
            s_EngineGraphics = false;
        }
        DestroyBatchDeleteThread();
        SetPreloadWaitSleep(nullptr);
        ClearPlayerLoopCallbacks();
    }

    // Fully paused or quitting, the cursor may neither stay locked nor be locked again.
    void ForbidCursorLock()
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetPointerFlag(false);
            screen->SetFocusFlag(false);
        }
    }

    void Quit()
    {
        if (!HasManagerInTable(kPlayerSettingsIndex))
            return;
        // A quit the host asked for reads as one the scripts asked for, already
        // in their "OnApplicationQuit".
        if (InputManager* input = GetInputManagerPtr())
            input->RequestQuit();
        SendMessageToAllGameObjects(kOnApplicationQuit);
        if (IAudio* audio = GetAudioInterface())
            audio->StopVideoAudio();
        for (ManagerTableIndex index : { kNetworkManagerIndex, kMasterServerInterfaceIndex })
            if (GameManager* manager = GetManagerFromTable(index))
                GameManagerNetworkOnApplicationQuit(*manager);
        ForbidCursorLock();
        // Loads the loading thread took are finished (activation holds no
        // longer apply); those it never took are dropped, and their scenes with them.
        GetPreloadManager().Shutdown();
        GetSceneManager().UnloadLoadingScenes();
    }
}

// Naming the registrars keeps their classes linked into every program of the player.
[[gnu::used]] static ModuleClassRegistrar* const kClassRegistrars[] = { &gTimeManagerClass, &gBuildSettingsClass,
    &gDelayedCallManagerClass, &gScriptRuntimeManagerClass, &gScriptAssetClass, &gScriptBehaviourClass, &gMeshClass, &gTextureClasses,
    &gRenderTargetClasses, &gResourceManagerClass, &gInputManagerClass, &gRuntimeInitializeOnLoadManagerClass, &gPlayerSettingsClass,
    &gShaderObjectClasses, &gRendererClasses, &gSkinnedMeshRendererClass, &gSpriteClasses, &TextRendering::gFontClass, &gCameraClasses,
    &gQualitySettingsClass, &gLightClasses, &gUIClasses, &gRenderSettingsClass, &gIMGUIModuleRegistrar,
    &gLightmapSettingsClass, &gCustomRenderTextureClasses, &gAnimationClasses, &gAnimatorClasses };

void RegisterPlayerClasses()
{
    RegisterAllClasses();
    TrailRenderer::SetAutodestructHandler([](GameObject& gameObject) { DestroyObjectDelayed(&gameObject, -100.0f); });
}

void PlayerInitRuntime()
{
    if (s_RuntimeStarted)
        return;
    s_RuntimeStarted = true;
    GetMemoryManager().InitializeIfNeeded();
    RunStaticInitializers();
    // The shader tables' own static registration sits in a file no player
    // code refers to, which the linker leaves out: without the tag table every
    // pass reads as "Always" and no lit pass ever sees a light.
    InitializeShaderData();
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& bundleFolder)
{
    SetCurrentDirectory(dataFolder);
    LocalFileSystemPosix::SetDataFolder(dataFolder.c_str());
    PersistentManager& manager = CreatePersistentManager();
    manager.AddPathRedirect("library/voror default resources", AppendPathName(bundleFolder, "Data/voror default resources"));
    manager.AddPathRedirect("resources/voror_builtin_extra", "Resources/voror_builtin_extra");
    InitializeEngineNoGraphics();
    if (s_ScriptingRuntime.start != nullptr && !s_ScriptingStarted)
    {
        if (!s_ScriptingRuntime.start(AppendPathName(dataFolder, "Managed").c_str()))
            return false;
        s_ScriptingStarted = true;
    }
    core::string archive = AppendPathName(dataFolder, "data.voror3d");
    if (!IsFileCreated(archive))
        ConsolePrintfDetail("Player data archive not found at `%s`, using local filesystem\n", archive.c_str());
    else
        MountPlayerDataArchive(dataFolder);
    s_StoredDataError.clear();
    if (!IsFileCreated(AppendPathName(dataFolder, "globalgamemanagers")))
    {
        ConsolePrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    // Damaged settings are told as damaged scenes are (below), in one
    // sentence; the graphics settings' file is read at the graphics start.
    for (const char* settingsFile : { "globalgamemanagers", "globalgamemanagers.assets" })
        if (s_StoredDataError = manager.CheckStoredFiles(settingsFile); !s_StoredDataError.empty())
            return false;
    core::string error = LoadGlobalManagersNoGraphics("globalgamemanagers");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    // An older build's data is refused here rather than from inside its read.
    if (GetBuildSettingsPtr() != nullptr && GetBuildSettings().IsIncompatibleVersion())
        return false;
    // Data that cannot load is refused now, in one sentence, rather than as
    // an empty window when a scene's turn comes: every scene's file and the
    // files it names must open, and its shared assets when it has them.
    std::vector<core::string> stored;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
        for (int i = 0; i < settings->GetSceneCount(); ++i)
        {
            stored.push_back(FormatString("level%d", i));
            if (const core::string shared = FormatString("sharedassets%d.assets", i); IsFileCreated(PathToAbsolutePath(shared)))
                stored.push_back(shared);
        }
    for (const core::string& name : stored)
        if (s_StoredDataError = manager.CheckStoredFiles(name); !s_StoredDataError.empty())
            return false;
    // The application's identity names its folders: preferences and saves of
    // one application never meet another's.
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        SetApplicationIdentity(settings->companyName.c_str(), settings->productName.c_str());
    Fire(kAfterEngineInitNoGraphicsList);
    return true;
}

bool PlayerInitEngineGraphics()
{
    // The device's capabilities are known once it is made: a GPU the player
    // refuses is told before the built-in shaders would each say they do not run on it.
    s_GraphicsRefusal = CheckGraphicsCapsAtStartup(GetGraphicsCaps());
    if (!s_GraphicsRefusal.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", s_GraphicsRefusal.c_str());
        return false;
    }
    InitializeEngineGraphics();
    core::string error = LoadGlobalManagersGraphics("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Data naming a script module this player does not have would run with
    // its scripts missing: refused, naming the module.
    if (ScriptRuntimeManager* scripts = GetScriptRuntimeManagerPtr(); scripts != nullptr && s_ScriptingStarted)
        for (size_t i = 0; i < scripts->GetAssemblyNames().size(); ++i)
            if (!scripts->GetAssemblyNames()[i].empty() && scripts->GetImage(int(i)) == nullptr)
            {
                ConsolePrintf("PlayerInitEngineGraphics: the data names the script module '%s', which this player does not have.\n",
                    scripts->GetAssemblyNames()[i].c_str());
                return false;
            }
    Fire(kAfterEngineInitGraphicsList);
    return true;
}

std::shared_ptr<PreloadManagerOperation> GetFirstScenePreloadOperation()
{
    return s_FirstScenePreload;
}

const core::string& PlayerStoredDataError()
{
    return s_StoredDataError;
}

const core::string& PlayerGraphicsRefusal()
{
    return s_GraphicsRefusal;
}

bool PlayerFirstSceneLoadFailed()
{
    if (s_FirstSceneFailed)
        return true;
    const LoadSceneOperation* load = dynamic_cast<const LoadSceneOperation*>(s_FirstScenePreload.get());
    return load != nullptr && load->IsDone() && !load->GetLevelError().empty();
}

bool PlayerLoadFirstScene(bool asynchronous)
{
    Fire(kBeforeLoadFirstSceneList);
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();
    // Objects made before the first scene is in (by start-up scripts) have a scene to go to.
    GetSceneManager().CreateAndActivateEmptyScene();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.playerAfterSceneLoad.Unregister(&PlayerAfterSceneLoad);
    callbacks.playerAfterSceneLoad.Register(&PlayerAfterSceneLoad);
    s_FirstSceneFailed = false;
    if (!asynchronous)
    {
        // The scene comes from the loading thread; a level that cannot be read
        // still gives an (empty) scene, and the start-up hears of it.
        std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneFileAsync("level0", "sharedassets0.assets", 0, kLoadSceneFirst);
        GetPreloadManager().WaitForAllOperations();
        s_FirstSceneFailed = op == nullptr || !op->IsDone() || !op->GetLevelError().empty();
        return !s_FirstSceneFailed;
    }
    std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneFileAsync("level0", "sharedassets0.assets", 0, kLoadSceneFirst);
    if (op == nullptr)
        return false;
    op->SetAllowSceneActivation(false);
    s_FirstScenePreload = op;
    return true;
}

void SetPlayerPause(int32_t state, bool sendEvents)
{
    int32_t current = GetPlayerPauseState();
    if (state == current || (state == 1 && current == 2) || !HasManagerInTable(kBuildSettingsIndex))
        return;
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state != 0);
    SetPlayerPauseState(state);
    if (IAudio* audio = GetAudioInterface())
        audio->SetPlayerPause(state != 0);
    if (IVideo* video = GetVideoInterface())
        video->SetPaused(state != 0);
    if (state == 2)
        ForbidCursorLock();
    Fire(state != 0 ? kPlayerSuspendList : kPlayerResumeList);
    if ((state == 0 || state == 2) && sendEvents)
        Fire(kPlayerPauseChangedList);
}

void SetApplicationFocus(bool focused)
{
    if (!HasManagerInTable(kBuildSettingsIndex))
        return;
    s_ApplicationFocus = focused;
    MessageData data;
    data.type = TypeOf<bool>();
    data.value.bits = 0;
    data.value.boolValue = focused;
    SendMessageToAllGameObjects(kOnApplicationFocus, data);
}

void SetPlayerScriptingRuntime(const PlayerScriptingRuntime& runtime)
{
    s_ScriptingRuntime = runtime;
}

bool GetApplicationFocus()
{
    return s_ApplicationFocus;
}

void PlayerLowMemory()
{
    Fire(kLowMemoryList);
}

bool PlayerCleanup(bool)
{
    SetPlayerPauseState(2);
    Quit();
    Fire(kPlayerQuitList);
    // A quit before the player settings loaded stopped no loading thread.
    GetPreloadManager().Shutdown();
    // After "OnApplicationQuit": what the scripts set on their way out is kept.
    PlayerPrefs::Sync();
    s_FirstScenePreload.reset();
    s_FirstSceneFailed = false;
    GetSceneLoadCallbacks().playerAfterSceneLoad.Unregister(&PlayerAfterSceneLoad);
    CleanupEngine();
    // The next player data may name another application.
    Application::ResetIdentity();
    if (s_OwnsJobSystem)
    {
        DestroyJobSystem();
        s_OwnsJobSystem = false;
    }
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    if (s_ScriptingStarted && s_ScriptingRuntime.cleanup != nullptr)
        s_ScriptingRuntime.cleanup();
    s_ScriptingStarted = false;
    return true;
}

void PlayerCleanupRuntime()
{
    if (!s_RuntimeStarted)
        return;
    s_RuntimeStarted = false;
    RunStaticCleanups();
    // The data archive's file is held no longer than the runtime that read it.
    UnmountPlayerDataArchive();
    ResetCurrentDirectory();
    // The allocators' last maintenance: a job's temporary memory still held now is told as a leak.
    GetMemoryManager().FrameMaintenance(true);
}

void PlayerAfterSceneLoad()
{
    Fire(kAfterSceneLoadPlayerStepList);
    // The old scene's temporary buffers go now, not fifteen frames on.
    if (TempBufferPool* pool = GetTempBufferPool())
        pool->GarbageCollect(0);
    // The scene's first draws set every state again rather than trust a cache.
    if (GfxDevice* device = GetGfxDevice())
        device->InvalidateState();
    ClearLogMessageOnceSet();
    // What the old scene's scripts held is freed before the new scene's first frame.
    Scripting::CollectAllGarbage();
    PrepareRenderingModules();
    if (GameManager* physics = GetManagerFromTable(kPhysicsManagerIndex))
        physics->Awake(kAwakeInactive);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(kAfterLoadingCompleted);
    // A level's texture limit, filtering and LOD settings hold again whatever a script changed.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

