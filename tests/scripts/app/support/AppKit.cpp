/*
 * Backs tests that run app scripts without the real engine: script-facing engine calls are bound
 * to small C++ functions that work on in-memory records and one shared platform object. SetUp
 * resets that state, binds the fakes after the more general engine calls, then creates the script
 * domain and opens the engine and app assemblies. Tests then call script methods by name and drive
 * time through RunFrames, which moves the clock and gives scheduled calls, updates and coroutines
 * their turn. What scripts do to the outside, such as preferences, opened links and resource
 * loads, ends up in the platform object. TearDown stops threads and web requests first, then the
 * runtime, and drops the world last.
 */
#include "tests/scripts/app/support/AppKit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebRequestModule.h"
#include "platform/EmuWrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/support/Player.h"

namespace AppKit
{
using EngineDouble::Add;
using EngineDouble::RecordOf;
using ScriptRuntime::Array;
using ScriptRuntime::Object;
using ScriptRuntime::String;

namespace
{
Platform g_Platform;
// Set in SetUp before the app assembly is opened and cleared in TearDown; DefineKitAppModule reads
// it to let the running test add its own script classes.
AppKitTest* g_Fixture = nullptr;

// A call that InvokeRepeating scheduled: the component's method by name at a clock time.
struct DelayedCall
{
    // The handle is weak, so a pending call does not keep its component alive. RunDelayedCalls and
    // CancelInvoke free it when they drop the entry.
    uint32_t target; // GC handle of the component
    std::string method;
    // Measured on the world's clock, not the platform clock that realtimeSinceStartup uses.
    double due;
    // Zero or less means the call runs once and is then dropped.
    float repeat;
    // Breaks ties between calls due at the same moment: the one scheduled first runs first.
    uint64_t order;
};
std::vector<DelayedCall> g_Delayed;
uint64_t g_DelayedOrder = 0;

// A size of zero gives an empty array, and data is not read then.
Array* NewBytes(const void* data, size_t size)
{
    Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(size));
    if (size) std::memcpy(ScriptRuntime::ArrayData(a), data, size);
    return a;
}

// Raises a script exception, not a C++ one of the tests. The class is looked up in the loaded
// engine assembly, which SetUp opens before any test body runs.
[[noreturn]] void ThrowEngineException(const char* message)
{
    ScriptRuntime::Throw(ScriptRuntime::NewException(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "VororException", message));
}

double Now() { return TimeManager::GetPlatformTime(); }

// ---- textures ------------------------------------------------------------------------

int32_t BytesPerPixel(int32_t format)
{
    // Zero marks a format the fakes do not support; TextureCreate refuses it, so later size sums
    // never use it.
    switch (format)
    {
    case 1: return 1; // Alpha8
    case 3: return 3; // RGB24
    case 4:           // RGBA32
    case 5: return 4; // ARGB32
    default: return 0;
    }
}

// Sums the bytes of the whole mip chain, halving each side down to no less than 1. A 4x2 RGBA32
// texture with mipmaps takes 32 + 8 + 4 = 44 bytes (4x2, 2x1, 1x1); without mipmaps it takes 32.
size_t DataSize(const TextureRecord& t)
{
    size_t size = 0;
    for (int32_t w = t.width, h = t.height;; w = std::max(1, w / 2), h = std::max(1, h / 2))
    {
        size += size_t(w) * size_t(h) * size_t(BytesPerPixel(t.format));
        // Checked after adding, so level 0 is counted even without mipmaps and the 1x1 level is
        // counted exactly once.
        if (!t.mipmap || (w == 1 && h == 1)) break;
    }
    return size;
}

// An object without a texture record raises a null reference in the script, so callers can use the
// result unchecked.
TextureRecord& TextureOf(Object* self)
{
    auto* t = RecordOf<TextureRecord>(self);
    if (!t) ScriptRuntime::ThrowNullReference();
    return *t;
}

void TextureCreate(Object* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool, void*)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || BytesPerPixel(format) == 0)
        ThrowEngineException("Failed to create texture because of invalid parameters.");
    auto t = std::make_unique<TextureRecord>();
    t->width = width;
    t->height = height;
    t->format = format;
    t->mipmap = mipmap;
    t->data.assign(DataSize(*t), 0);
    // The script object keeps a raw pointer to the record. Moving the unique_ptr into the world
    // leaves the record at the same address, so the pointer holds for as long as the world keeps
    // the record.
    EngineDouble::SetCachedPtr(self, t.get());
    EngineDouble::TheWorld().records.push_back(std::move(t));
}

void TextureLoadRaw(Object* self, Array* bytes)
{
    TextureRecord& t = TextureOf(self);
    // The data must cover every mip level, not just the first. No bytes at all only logs and
    // leaves the pixels as they were, too few throws, and bytes beyond the texture's size are
    // ignored.
    const size_t have = size_t(ScriptRuntime::GetArrayLength(bytes));
    if (have == 0)
    {
        EngineDouble::TheWorld().logs.push_back({0, "No texture data provided to LoadRawTextureData"});
        return;
    }
    if (have < t.data.size()) ThrowEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
    std::memcpy(t.data.data(), ScriptRuntime::ArrayData(bytes), t.data.size());
}

// Pixels live in a single buffer, so there is nothing to upload; the count lets a test see that
// the script applied its changes.
void TextureApply(Object* self, bool, bool) { ++TextureOf(self).applies; }
void TextureSetWrapMode(Object* self, int32_t mode) { TextureOf(self).wrapMode = mode; }
int32_t TextureHeight(Object* self) { return TextureOf(self).height; }

// Level 0 through the engine's encoder (RGB or RGBA; ARGB is turned around first).
Array* TextureEncodeToPNG(Object* self)
{
    // Uses RecordOf directly, so a missing record gives null here instead of the exception
    // TextureOf would raise. Alpha8 also gives null.
    auto* t = RecordOf<TextureRecord>(self);
    if (!t || (t->format != 3 && t->format != 4 && t->format != 5)) return nullptr;
    const int32_t bpp = BytesPerPixel(t->format);
    // Level 0 sits at the front of the data, so its size alone bounds the copy. Working on a copy
    // keeps the reordering below out of the texture itself.
    std::vector<uint8_t> pixels(t->data.begin(), t->data.begin() + ptrdiff_t(t->width) * t->height * bpp);
    // Moves alpha from first to last in each pixel: the bytes 255, 10, 20, 30 become 10, 20, 30,
    // 255.
    if (t->format == 5)
        for (size_t i = 0; i < pixels.size(); i += 4) std::rotate(&pixels[i], &pixels[i + 1], &pixels[i + 4]);
    dynamic_array<uint8_t> png;
    if (!EncodePNG(pixels.data(), t->width, t->height, t->width * bpp, bpp, png)) return nullptr;
    return NewBytes(png.data(), png.size());
}

// ---- player preferences ----------------------------------------------------------------

template <class T> T PrefOr(String* key, T fallback)
{
    // A value comes back only as the type it was stored with; there is no conversion. After SetInt
    // stores 3, GetFloat with a fallback of 1.5 returns 1.5, though HasKey is true.
    const auto it = g_Platform.prefs.find(ScriptRuntime::StringToUtf8(key));
    if (it == g_Platform.prefs.end()) return fallback;
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : fallback;
}
// The assignment also replaces a value of another type under the same key. The comma operator then
// yields true, so setting a preference is reported as a success.
bool PrefsSetInt(String* key, int32_t value) { return g_Platform.prefs[ScriptRuntime::StringToUtf8(key)] = value, true; }
bool PrefsSetFloat(String* key, float value) { return g_Platform.prefs[ScriptRuntime::StringToUtf8(key)] = value, true; }
bool PrefsSetString(String* key, String* value)
{
    g_Platform.prefs[ScriptRuntime::StringToUtf8(key)] = ScriptRuntime::StringToUtf8(value);
    return true;
}
int32_t PrefsGetInt(String* key, int32_t fallback) { return PrefOr(key, fallback); }
float PrefsGetFloat(String* key, float fallback) { return PrefOr(key, fallback); }
String* PrefsGetString(String* key, String* fallback)
{
    // Does not go through PrefOr because the fallback is a script object: it is handed back as it
    // came, null included, without a round trip through UTF-8.
    const auto it = g_Platform.prefs.find(ScriptRuntime::StringToUtf8(key));
    const std::string* v = it == g_Platform.prefs.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? ScriptRuntime::NewString(v->c_str()) : fallback;
}
bool PrefsHasKey(String* key) { return g_Platform.prefs.count(ScriptRuntime::StringToUtf8(key)) != 0; }
void PrefsDeleteKey(String* key) { g_Platform.prefs.erase(ScriptRuntime::StringToUtf8(key)); }
void PrefsDeleteAll() { g_Platform.prefs.clear(); }
// The preferences stay in memory; only the number of saves is kept for tests to check.
void PrefsSave() { ++g_Platform.prefsSaves; }

// ---- resources ---------------------------------------------------------------------------

std::string Lowered(std::string text)
{
    // Touches only A to Z, so the bytes of multi-byte UTF-8 characters pass unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The first file (by name) under the folder whose path without its extension
// is `path`, ASCII case ignored as the engine's resource table ignores it.
std::filesystem::path FindResource(const std::string& path)
{
    namespace fs = std::filesystem;
    // Only the last extension is dropped: "Data/Levels" finds data/levels.txt, while
    // data/levels.en.txt has to be asked for as "data/levels.en".
    const std::string wanted = Lowered(path);
    std::vector<fs::path> found;
    std::error_code ignored;
    // The error_code forms keep the iterator from throwing, so a folder that cannot be read ends
    // the search instead of failing the test with an exception.
    for (fs::recursive_directory_iterator it(g_Platform.resourceFolder, ignored), end; !ignored && it != end; it.increment(ignored))
        if (it->is_regular_file())
        {
            const fs::path relative = it->path().lexically_relative(g_Platform.resourceFolder);
            if (Lowered((relative.parent_path() / relative.stem()).generic_string()) == wanted) found.push_back(it->path());
        }
    // Directory order is unspecified. Sorting makes the choice repeatable when several files
    // differ only in extension, so levels.json wins over levels.txt.
    std::sort(found.begin(), found.end());
    return found.empty() ? fs::path() : found.front();
}

Object* ResourcesLoad(String* path, Object* type)
{
    const std::string name = ScriptRuntime::StringToUtf8(path);
    // Recorded before any check, so a test also sees requests that find nothing.
    g_Platform.resourceLoads.push_back(name);
    // The check below asks whether a text asset would satisfy the requested type, so a null type
    // or a base class of TextAsset is accepted as well.
    ScriptRuntime::Class* textAsset = EngineDouble::EngineClassNamed("TextAsset");
    // Only text resources are faked; a request for another type finds nothing.
    if (type && !ScriptRuntime::IsSubclassOf(textAsset, ScriptRuntime::ClassFromSystemType(type))) return nullptr;
    const std::filesystem::path file = FindResource(name);
    if (file.empty()) return nullptr;
    const std::vector<uint8_t> bytes = testsupport::readFile(file.string());
    // Nothing is cached: loading the same path twice reads the file twice and gives two separate
    // objects.
    auto r = std::make_unique<TextAssetRecord>();
    r->path = name;
    r->bytes.assign(bytes.begin(), bytes.end());
    return EngineDouble::Bind(textAsset, std::move(r));
}

TextAssetRecord& TextOf(Object* self)
{
    auto* r = RecordOf<TextAssetRecord>(self);
    if (!r) ScriptRuntime::ThrowNullReference();
    return *r;
}
// The text ends at the first zero byte, as the engine's does.
String* TextAssetText(Object* self) { return ScriptRuntime::NewString(TextOf(self).bytes.c_str()); }
// Unlike the text, this returns the whole content. For a file holding 'a', 0, 'b' the text is "a"
// but the array has three bytes.
Array* TextAssetBytes(Object* self)
{
    const std::string& bytes = TextOf(self).bytes;
    return NewBytes(bytes.data(), bytes.size());
}

// ---- application, device, time -------------------------------------------------------------

String* PersistentDataPath() { return ScriptRuntime::NewString(g_Platform.persistentDataPath.c_str()); }
void SetTargetFrameRate(int32_t rate) { g_Platform.targetFrameRates.push_back(rate); }
// A null link is still recorded, as an empty string, so the number of entries matches the number
// of calls.
void OpenUrl(String* url) { g_Platform.openedUrls.push_back(url ? ScriptRuntime::StringToUtf8(url) : std::string()); }
int32_t DeviceGeneration() { return g_Platform.deviceGeneration; }
String* LocalAddress() { return ScriptRuntime::NewString(g_Platform.localAddress.c_str()); }
// Subtracts in double and narrows afterwards, so a large platform clock value does not cost
// precision in the small difference.
float RealtimeSinceStartup() { return float(Now() - g_Platform.startTime); }
int32_t FrameCount() { return g_Platform.frameCount; }

void InvokeRepeating(Object* self, String* method, float time, float repeatRate)
{
    if (!VororEngine::ObjectIsAlive(self)) ScriptRuntime::ThrowNullReference();
    // The due time is fixed here from the current world time, so a call scheduled in mid-frame
    // counts from that frame's time.
    g_Delayed.push_back({ScriptRuntime::NewGCHandle(self, ScriptRuntime::kHandleWeak), ScriptRuntime::StringToUtf8(method),
                         EngineDouble::TheWorld().time + time, repeatRate, g_DelayedOrder++});
}

// A repeat of zero makes RunDelayedCalls erase the entry when it comes up.
void Invoke(Object* self, String* method, float time) { InvokeRepeating(self, method, time, 0.0f); }

// A null name cancels every call of the component.
void CancelInvoke(Object* self, String* method)
{
    const std::string name = method ? ScriptRuntime::StringToUtf8(method) : std::string();
    // The predicate frees the handle as it matches. That works because erase_if tests each element
    // exactly once.
    std::erase_if(g_Delayed, [&](const DelayedCall& c) {
        const bool match = ScriptRuntime::GetGCHandleTarget(c.target) == self && (!method || c.method == name);
        if (match) ScriptRuntime::FreeGCHandle(c.target);
        return match;
    });
}

// Due calls in the order they fall due; a repeating one comes back later.
void RunDelayedCalls()
{
    // World time does not move during the pass, so a call that falls behind catches up. Due at 1.0
    // with a repeat of 0.5 and the time now 2.0, it runs for 1.0, 1.5 and 2.0, and stays queued
    // for 2.5.
    const double now = EngineDouble::TheWorld().time;
    for (;;)
    {
        // Searched afresh on each round, because the method just sent may schedule or cancel calls
        // and so invalidate any iterator into the list. A call it schedules with no delay still
        // runs in this pass.
        auto next = std::min_element(g_Delayed.begin(), g_Delayed.end(), [](const DelayedCall& a, const DelayedCall& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == g_Delayed.end() || next->due > now) return;
        // Copied because the entry may be erased below, while its method name is still needed for
        // the send.
        const DelayedCall call = *next;
        Object* target = ScriptRuntime::GetGCHandleTarget(call.target);
        // The next run is queued before the method is sent, so a method that cancels itself finds
        // its entry and stops the repetition. The fresh order number puts it behind calls already
        // waiting for the same moment.
        if (call.repeat > 0 && VororEngine::ObjectIsAlive(target))
            next->due += call.repeat, next->order = g_DelayedOrder++;
        else
        {
            ScriptRuntime::FreeGCHandle(call.target);
            g_Delayed.erase(next);
        }
        // A component that has died since scheduling is dropped without a call or an error.
        if (VororEngine::ObjectIsAlive(target)) EngineDouble::Send(target, call.method.c_str());
    }
}

void DefineKitAppModule(ScriptRuntime::ModuleBuilder& m)
{
    // Test classes join the app's own assembly, so AppClass finds both kinds the same way.
    Kavrim::DefineAppModule(m);
    if (g_Fixture) g_Fixture->DefineTestClasses(m);
}
} // namespace

Platform& ThePlatform() { return g_Platform; }

std::string DemoBlobPath()
{
    std::filesystem::path bin = testsupport::builtCartridge("demo", "demo");
    return bin.replace_extension(".blob").string();
}

// Each name ties a script-side engine method to its fake. Fakes for instance methods take the
// object as their first parameter; those for static ones, such as the preferences, start with the
// script's arguments.
void InstallFakes()
{
    Add<&TextureCreate>("VororEngine.Texture2D::Internal_Create");
    Add<&TextureLoadRaw>("VororEngine.Texture2D::LoadRawTextureData_ImplArray");
    Add<&TextureApply>("VororEngine.Texture2D::Apply");
    Add<&TextureSetWrapMode>("VororEngine.Texture::set_wrapMode");
    Add<&TextureHeight>("VororEngine.Texture::Internal_GetHeight");
    Add<&TextureEncodeToPNG>("VororEngine.Texture2D::EncodeToPNG");
    Add<&PrefsSetInt>("VororEngine.PlayerPrefs::TrySetInt");
    Add<&PrefsSetFloat>("VororEngine.PlayerPrefs::TrySetFloat");
    Add<&PrefsSetString>("VororEngine.PlayerPrefs::TrySetSetString");
    Add<&PrefsGetInt>("VororEngine.PlayerPrefs::GetInt");
    Add<&PrefsGetFloat>("VororEngine.PlayerPrefs::GetFloat");
    Add<&PrefsGetString>("VororEngine.PlayerPrefs::GetString");
    Add<&PrefsHasKey>("VororEngine.PlayerPrefs::HasKey");
    Add<&PrefsDeleteKey>("VororEngine.PlayerPrefs::DeleteKey");
    Add<&PrefsDeleteAll>("VororEngine.PlayerPrefs::DeleteAll");
    Add<&PrefsSave>("VororEngine.PlayerPrefs::Save");
    Add<&ResourcesLoad>("VororEngine.Resources::Load");
    Add<&TextAssetText>("VororEngine.TextAsset::get_text");
    Add<&TextAssetBytes>("VororEngine.TextAsset::get_bytes");
    Add<&PersistentDataPath>("VororEngine.Application::get_persistentDataPath");
    Add<&SetTargetFrameRate>("VororEngine.Application::set_targetFrameRate");
    Add<&OpenUrl>("VororEngine.Application::OpenURL");
    Add<&DeviceGeneration>("VororEngine.iOS.Device::get_generation");
    Add<&LocalAddress>("VororEngine.NetworkPlayer::Internal_GetLocalIP");
    Add<&RealtimeSinceStartup>("VororEngine.Time::get_realtimeSinceStartup");
    Add<&FrameCount>("VororEngine.Time::get_frameCount");
    Add<&Invoke>("VororEngine.ScriptBehaviour::Invoke");
    Add<&InvokeRepeating>("VororEngine.ScriptBehaviour::InvokeRepeating");
    Add<&CancelInvoke>("VororEngine.ScriptBehaviour::CancelInvoke");
}
} // namespace AppKit

void AppKitTest::SetUp()
{
    AppKit::Platform& p = platform;
    // Replaces everything at once, so preferences, recorded calls and counters from the previous
    // test are gone. The folders and start time must therefore be filled in afterwards.
    p = AppKit::Platform{};
    p.resourceFolder = m_Resources.root().string();
    p.persistentDataPath = m_Data.root().string();
    // Makes realtimeSinceStartup count from the start of this test rather than from the clock's
    // own origin.
    p.startTime = TimeManager::GetPlatformTime();
    AppKit::g_Delayed.clear();
    // The engine's own bindings first: the double's and the fakes replace
    // those that need an engine or a device.
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    EngineDouble::UseWorld(world);
    EngineDouble::InstallEngineCalls();
    AppKit::InstallFakes();
    EmuHost().DisableAudioDevice();
    AppKit::g_Fixture = this;
    ScriptRuntime::RegisterModule(Kavrim::kAppAssembly, &AppKit::DefineKitAppModule);
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs.
    ASSERT_NE(ScriptRuntime::CreateRootDomain("AppKit"), nullptr);
    ASSERT_NE(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll"), nullptr);
    m_App = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), Kavrim::kAppAssembly);
    ASSERT_NE(m_App, nullptr);
}

void AppKitTest::TearDown()
{
    // A screen's worker thread may still be logging into the world below.
    EXPECT_TRUE(Kavrim::SceneUtils::WaitForThreads(60)) << "a script thread outlived its test";
    // Requests a test left under way end with it, as at the player's exit: their
    // script handlers leave the pump before the scripts below go.
    if (WebRequestModule::IsInitialized())
    {
        WebRequestModule::Shutdown();
        DownloadHandlerScript::PumpAll();
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }
    ScriptRuntime::Shutdown();
    AppKit::g_Fixture = nullptr;
    AppKit::g_Delayed.clear();
    // Script objects hold raw pointers to records in the world, so it is emptied only after the
    // runtime is down.
    world = EngineDouble::World{};
}

ScriptRuntime::Class* AppKitTest::AppClass(const char* name, const char* ns)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(m_App, ns, name);
    EXPECT_NE(k, nullptr) << name;
    return k;
}

ScriptRuntime::Class* AppKitTest::EngineClass(const char* name) { return EngineDouble::EngineClassNamed(name); }

// The method is chosen by name and argument count. Null means that nothing was thrown, or that no
// such method exists; the latter also records a test failure.
ScriptRuntime::ExceptionObject* AppKitTest::CallRaising(ScriptRuntime::Class* klass, const char* method, void* self,
                                                       std::initializer_list<void*> args)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(klass, method, int(args.size()));
    EXPECT_NE(m, nullptr) << method;
    if (!m) return nullptr;
    // An initializer_list gives only const elements, while Invoke is passed a plain array of
    // pointers.
    std::vector<void*> list(args);
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Invoke(m, self, list.data(), &e);
    return e;
}

// For calls expected to succeed: a script exception fails the test but does not end it, so callers
// should be ready for a null result.
ScriptRuntime::Object* AppKitTest::Call(ScriptRuntime::Class* klass, const char* method, void* self, std::initializer_list<void*> args)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(klass, method, int(args.size()));
    EXPECT_NE(m, nullptr) << method;
    if (!m) return nullptr;
    std::vector<void*> list(args);
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Object* result = ScriptRuntime::Invoke(m, self, list.data(), &e);
    EXPECT_EQ(e, nullptr) << method << ": " << ScriptRuntime::DescribeException(e);
    return result;
}

// Runs each frame in a fixed order: clock, web requests, delayed calls, Update, coroutines. A
// delayed call therefore takes effect before the same frame's Update.
void AppKitTest::RunFrames(int count, double secondsPerFrame)
{
    for (int i = 0; i < count; ++i)
    {
        const double before = TimeManager::GetPlatformTime();
        clock.Advance(secondsPerFrame);
        // Measured from the clock rather than taken from the argument, so world time moves by
        // exactly what the platform clock did.
        const double step = TimeManager::GetPlatformTime() - before;
        world.deltaTime = world.unscaledDeltaTime = float(step);
        world.time += step;
        ++platform.frameCount;
        // As the player loop does once the web requests are up: bodies to their script handlers, finished requests told.
        if (WebRequestModule::IsInitialized())
        {
            DownloadHandlerScript::PumpAll();
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        }
        AppKit::RunDelayedCalls();
        // A snapshot, because an Update may create objects and grow the record list during the
        // walk. Objects made that way get their first Update in the next frame.
        std::vector<EngineDouble::GameObjectRecord*> objects;
        for (const std::unique_ptr<EngineDouble::NativeRecord>& r : world.records)
            if (auto* go = dynamic_cast<EngineDouble::GameObjectRecord*>(r.get())) objects.push_back(go);
        for (EngineDouble::GameObjectRecord* go : objects)
        {
            // Tested when the object's turn comes, so one that an earlier Update deactivated is
            // skipped in this same frame.
            if (!EngineDouble::ActiveInHierarchy(go)) continue;
            // Copied so that an Update can add or remove components without disturbing the loop;
            // an added one waits for the next frame.
            const std::vector<ScriptRuntime::Object*> components = go->components;
            for (ScriptRuntime::Object* c : components)
            {
                // The record is looked up just before the send, so a component that lost its
                // record or was disabled earlier in the frame gets no Update.
                EngineDouble::NativeRecord* r = EngineDouble::RecordOf(c);
                if (r && r->enabled && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(c), "Update", 0))
                    EngineDouble::Send(c, "Update");
            }
        }
        EngineDouble::StepCoroutines();
    }
}

// The path includes the extension, which scripts leave out when loading. Parent folders are
// created as needed, and since FindResource reads the folder on each load, files may be added in
// mid-test.
void AppKitTest::AddResource(const std::string& relativePath, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path file = m_Resources.root() / relativePath;
    std::filesystem::create_directories(file.parent_path());
    testsupport::writeFile(file.string(), bytes);
}

void AppKitTest::AddTextResource(const std::string& relativePath, const std::string& text)
{
    AddResource(relativePath, std::vector<uint8_t>(text.begin(), text.end()));
}
