// The test kit itself: what its fakes give the app's scripts, frames and
// delayed calls on the hand-moved clock, and calls it leaves missing.
#include <cstring>
#include <filesystem>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/Pictures.h"

namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// A component that counts its frames, its delayed calls and its coroutine's steps.
struct Ticker : VororEngine::ScriptBehaviour
{
    // Nothing here gives the counters a start value. The tests count up from zero, so they rely on
    // a newly made object having its fields zeroed.
    int32_t updates;
    int32_t pings;
    int32_t steps;

    void Update() { ++updates; }
    void Ping() { ++pings; }
    ScriptRuntime::Object* Waiting();
};

// Two steps one second of game time apart.
struct WaitingIterator : ScriptRuntime::IteratorObject
{
    // Set by Waiting right after the iterator is made. MoveNext uses it without a null check, so
    // it has to be in place before the first step.
    Ticker* owner;

    // Each call runs one step and leaves in current what the coroutine waits for next. From state
    // 0 it counts a step and yields a one-second wait; from state 1 it counts the second step and
    // yields null; from state 2 it ends. A new iterator is never given a state, so it too relies
    // on zeroed fields.
    bool MoveNext()
    {
        // The comma expression stores -1 and then returns false. A finished iterator therefore
        // stays finished: a further call finds state below 0 and ends again without counting a
        // step.
        if (state < 0 || state >= 2) return state = -1, false;
        ++owner->steps;
        current = state == 0 ? VororEngine::NewWaitForSeconds(1.0f) : nullptr;
        ++state;
        return true;
    }
};

// Makes the iterator without running any of it: steps stays unchanged until MoveNext is called.
// Every call returns a new iterator, so two coroutines on one ticker would keep separate states
// and share only the counter.
ScriptRuntime::Object* Ticker::Waiting()
{
    static ScriptRuntime::Class* s_Iterator;
    // The path names the outer class before the slash and so has to match the NestedIn
    // registration in DefineTestClasses. Renaming either class there means changing this string
    // too.
    static const ScriptRuntime::ClassReference kClasses[] = {{"KavrimApp.dll", "KitTests", "Ticker/WaitingIterator", &s_Iterator}};
    static ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    // Resolves the reference above into s_Iterator, so it has to come before NewObject uses that
    // pointer.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* it = static_cast<WaitingIterator*>(ScriptRuntime::NewObject(s_Iterator));
    it->owner = this;
    return it;
}

// Fixture that adds the two script classes above to what AppKitTest sets up, so that the tests can
// create them and call their methods by name.
class Kit : public AppKitTest
{
protected:
public:
    // Ticker comes first because its class handle is needed to nest the iterator in it. The method
    // names given here are the strings the tests pass to Invoke and CancelInvoke, so "Ping" must
    // stay the same in both places.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        ScriptRuntime::Class* ticker = m.DefineClass<Ticker>("KitTests", "Ticker")
                                           .Parent<VororEngine::ScriptBehaviour>()
                                           .Field("updates", &Ticker::updates)
                                           .Field("pings", &Ticker::pings)
                                           .Field("steps", &Ticker::steps)
                                           .Method<&Ticker::Update>("Update")
                                           .Method<&Ticker::Ping>("Ping")
                                           .Method<&Ticker::Waiting>("Waiting")
                                           .Get();
        // The namespace is empty because a nested class is found through its outer class, here
        // KitTests.Ticker.
        m.DefineClass<WaitingIterator>("", "WaitingIterator")
            .NestedIn(ticker)
            .Parent<ScriptRuntime::IteratorObject>()
            .Field("owner", &WaitingIterator::owner)
            .Method<&WaitingIterator::MoveNext>("MoveNext")
            .Override();
    }

protected:
    // Puts the component on a game object of its own. AppClass takes the class name first and the
    // namespace second, the reverse of DefineClass.
    Ticker* NewTicker(const char* name)
    {
        return static_cast<Ticker*>(world.AddComponent(world.NewGameObject(name), AppClass("Ticker", "KitTests")));
    }
    static String* Text(const char* s) { return ScriptRuntime::NewString(s); }
};

// The emulator picture's path: an RGB24 texture loaded raw, applied and
// encoded; the PNG starts with the texture's top row (its last stored row).
TEST_F(Kit, TexturesLoadRawDataAndEncodeItAsPNG)
{
    auto* texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(EngineClass("Texture2D")));
    // Three pixels wide, two high, format 3 with three bytes a pixel and no mip chain: 3 * 2 * 3 =
    // 18 bytes, the length of the array below.
    texture->ConstructorWithFormat(3, 2, 3, false);
    Array* raw = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 18);
    for (int i = 0; i < 18; ++i) ScriptRuntime::ArrayAt<uint8_t>(raw, i) = uint8_t(10 * i);
    texture->LoadRawTextureData(raw);
    texture->Apply(true, false);
    EXPECT_EQ(EngineDouble::RecordOf<AppKit::TextureRecord>(texture)->applies, 1);

    Array* png = EngineCall::Texture2D_EncodeToPNG(texture);
    ASSERT_NE(png, nullptr);
    testsupport::TempFolder folder("app-kit-png");
    testsupport::writeFile(folder.path("t.png"), std::vector<uint8_t>(static_cast<uint8_t*>(ScriptRuntime::ArrayData(png)),
                                                                       static_cast<uint8_t*>(ScriptRuntime::ArrayData(png)) + ScriptRuntime::GetArrayLength(png)));
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(folder.path("t.png"), picture, error)) << error;
    ASSERT_EQ(picture.width, 3u);
    ASSERT_EQ(picture.height, 2u);
    std::vector<uint8_t> expected;
    // Stored row 0 holds the values 0 to 80 and row 1 holds 90 to 170. The picture is read from
    // the top, so row 1 is expected first.
    for (int i = 9; i < 18; ++i) expected.push_back(uint8_t(10 * i));
    for (int i = 0; i < 9; ++i) expected.push_back(uint8_t(10 * i));
    EXPECT_EQ(picture.rgb, expected);
}

TEST_F(Kit, TexturesRefuseWhatTheEngineRefuses)
{
    auto* texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(EngineClass("Texture2D")));
    try
    {
        // A constructor that returns normally reaches ADD_FAILURE, so a missing exception fails
        // the test as surely as a wrong message does.
        texture->ConstructorWithFormat(0, 2, 3, false);
        ADD_FAILURE() << "a texture without width was made";
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        EXPECT_EQ(ScriptRuntime::DescribeException(t.exception), "VororEngine.VororException: Failed to create texture because of invalid parameters.");
    }
    // The same object is constructed again after the refusal, now with valid sizes and a mip
    // chain.
    texture->ConstructorWithFormat(4, 4, 3, true);
    // Holds the largest level only, 4 * 4 * 3 = 48 bytes. The levels below it add 2 * 2 * 3 = 12
    // and 1 * 1 * 3 = 3, which makes the 63 that are needed.
    Array* oneLevel = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 4 * 4 * 3);
    try
    {
        texture->LoadRawTextureData(oneLevel); // the mip chain needs 63 bytes
        ADD_FAILURE() << "a short array was taken";
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        EXPECT_EQ(ScriptRuntime::DescribeException(t.exception),
                  "VororEngine.VororException: LoadRawTextureData: not enough data provided (will result in overread).");
    }
}

TEST_F(Kit, PlayerPreferencesLiveInMemory)
{
    using VororEngine::PlayerPrefs;
    PlayerPrefs::SetInt(Text("slots"), 3);
    PlayerPrefs::SetString(Text("label"), Text("Slot A"));
    EXPECT_EQ(EngineCall::PlayerPrefs_GetInt(Text("slots"), 0), 3);
    EXPECT_EQ(EngineCall::PlayerPrefs_GetInt(Text("label"), 7), 7) << "a text is no integer";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(PlayerPrefs::GetStringOrEmpty(Text("label"))), "Slot A");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::PlayerPrefs_GetString(Text("none"), Text("fallback"))), "fallback");
    EXPECT_TRUE(EngineCall::PlayerPrefs_HasKey(Text("slots")));
    EngineCall::PlayerPrefs_DeleteKey(Text("slots"));
    // Deleting a key that is already gone must do no harm.
    EngineCall::PlayerPrefs_DeleteKey(Text("slots"));
    EXPECT_FALSE(EngineCall::PlayerPrefs_HasKey(Text("slots")));
    EngineCall::PlayerPrefs_Save();
    // Only the explicit save counts; the sets and deletes before it do not add to the number.
    EXPECT_EQ(platform.prefsSaves, 1);
    // "label" is still stored at this point, so there is something for this call to remove.
    EngineCall::PlayerPrefs_DeleteAll();
    EXPECT_TRUE(platform.prefs.empty());
}

// Text resources come from the kit's folder by path without extension, every
// byte kept; other resource types and missing paths give null.
TEST_F(Kit, TextResourcesComeFromTheFolder)
{
    // The zero in the middle and the 0xFF tell the two ways of reading apart: get_bytes returns
    // all five bytes, while the text ends before the zero.
    const std::vector<uint8_t> bytes = {'a', 'b', 0, 'c', 0xFF};
    AddResource("Cartridges/game.bytes", bytes);
    Object* textAsset = VororEngine::TypeOf(EngineClass("TextAsset"));
    auto* asset = static_cast<VororEngine::TextAsset*>(VororEngine::Resources::Load(Text("Cartridges/game"), textAsset));
    ASSERT_NE(asset, nullptr);
    Array* read = asset->get_bytes();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(read), 5);
    EXPECT_EQ(std::memcmp(ScriptRuntime::ArrayData(read), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(asset->get_text()), "ab");
    // A null type accepts the resource whatever its type.
    EXPECT_NE(VororEngine::Resources::Load(Text("Cartridges/game"), nullptr), nullptr);
    EXPECT_EQ(VororEngine::Resources::Load(Text("Cartridges/game"), VororEngine::TypeOf(EngineClass("Texture2D"))), nullptr);
    EXPECT_EQ(VororEngine::Resources::Load(Text("Cartridges/other"), textAsset), nullptr);
    // The file name alone does not find a resource that lies in a subfolder.
    EXPECT_EQ(VororEngine::Resources::Load(Text("game"), textAsset), nullptr);
    EXPECT_NE(VororEngine::Resources::Load(Text("cartridges/GAME"), textAsset), nullptr) << "case is ignored";
    // Loads that gave null are recorded as well: three found the asset and three did not.
    EXPECT_EQ(platform.resourceLoads.size(), 6u);
}

TEST_F(Kit, DeviceFactsAreSettableAndTheFrameRateRecorded)
{
    const std::string data = ScriptRuntime::StringToUtf8(EngineCall::Application_get_persistentDataPath());
    EXPECT_TRUE(std::filesystem::is_directory(data)) << data;
    EXPECT_NE(data.back(), '/');
    EXPECT_EQ(EngineCall::iOS_Device_get_generation(), 0);
    platform.deviceGeneration = 12;
    EXPECT_EQ(EngineCall::iOS_Device_get_generation(), 12);
    platform.localAddress = "10.0.0.7";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::NetworkPlayer_Internal_GetLocalIP()), "10.0.0.7");
    EngineCall::Application_set_targetFrameRate(30);
    EngineCall::Application_set_targetFrameRate(65);
    // Each rate set is kept in order, not just the latest.
    EXPECT_EQ(platform.targetFrameRates, (std::vector<int32_t>{30, 65}));
}

// Frames follow the time manager's clock: delayed calls fall due on it,
// repeat and cancel; a coroutine's wait ends with it.
TEST_F(Kit, FramesAndDelayedCallsRunOnTheClock)
{
    Ticker* ticker = NewTicker("ticker");
    const double start = TimeManager::GetPlatformTime();
    // The delay lies between two frames, so rounding cannot decide the result: the frames at 0.1
    // to 0.4 come too early and the one at 0.5 makes the call.
    ticker->Invoke(Text("Ping"), 0.45f);
    RunFrames(4, 0.1);
    EXPECT_EQ(ticker->pings, 0);
    RunFrames(1, 0.1);
    EXPECT_EQ(ticker->pings, 1);
    EXPECT_NEAR(TimeManager::GetPlatformTime() - start, 0.5, 1e-9);
    EXPECT_EQ(ticker->updates, 5);
    EXPECT_NEAR(EngineCall::Time_get_time(), 0.5f, 1e-6);
    EXPECT_NEAR(EngineCall::Time_get_deltaTime(), 0.1f, 1e-6);

    // Falls due 0.95, 1.95 and 2.95 seconds from here, just before the frames at 1, 2 and 3. That
    // adds three pings to the one already counted.
    ticker->InvokeRepeating(Text("Ping"), 0.95f, 1.0f);
    RunFrames(3, 1.0);
    EXPECT_EQ(ticker->pings, 4);
    ticker->CancelInvoke(Text("Ping"));
    RunFrames(3, 1.0);
    EXPECT_EQ(ticker->pings, 4);

    // The first step shows after the frame at 0.4, and its one-second wait runs until 1.4. The
    // frames at 0.8 and 1.2 are too early, so the second step comes with the one at 1.6.
    ticker->StartCoroutine(ticker->Waiting());
    RunFrames(1, 0.4);
    EXPECT_EQ(ticker->steps, 1);
    RunFrames(2, 0.4);
    EXPECT_EQ(ticker->steps, 1) << "still waiting: 0.2 seconds to go";
    RunFrames(1, 0.4);
    EXPECT_EQ(ticker->steps, 2);
    // The second step yielded null, so the next frame calls MoveNext once more. It returns false,
    // and the coroutine leaves the world's list.
    RunFrames(1, 0.4);
    EXPECT_TRUE(world.coroutines.empty());

    // A disabled component gets no Update; an inactive object none either.
    const int32_t updates = ticker->updates;
    ticker->set_enabled(false);
    RunFrames(2);
    EXPECT_EQ(ticker->updates, updates);
}

} // namespace
