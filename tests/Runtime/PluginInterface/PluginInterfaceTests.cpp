/*
 * Exercises the plug-in interface registry, the graphics interface found through it, and the list
 * of native plug-ins. The fixture runs the static initialisers once before its tests, so that the
 * graphics interface can be looked up by its identifier. Renderer kind, device callbacks and
 * native plug-ins are process-wide state, so the tests that register callbacks or plug-ins take
 * them out again and check that none are left.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/PluginInterface/PluginInterface.h"

namespace
{
class PluginInterfaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RunStaticInitializers(); }
};

TEST_F(PluginInterfaceTest, FindsByGuidAndFirstRegistrationWins)
{
    IPluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_EQ(registry, GetPluginInterfaceRegistry());
    int first = 0, second = 0;
    const PluginInterfaceGUID guid = { 0x1111222233334444ULL, 0x5555666677778888ULL };
    EXPECT_EQ(nullptr, registry->FindInterface(guid));
    registry->AddInterface(guid, &first);
    // The same identifier passed as two halves reaches the same entry, so this second pointer is
    // dropped and both lookups below give &first.
    registry->AddInterfaceByParts(guid.high, guid.low, &second);
    EXPECT_EQ(&first, registry->FindInterface(guid));
    EXPECT_EQ(&first, registry->FindInterfaceByParts(guid.high, guid.low));

    // Identifiers differing only in the low half, or with the top bit set, are distinct.
    struct { uint64_t high, low; } neighbours[] = {
        { guid.high, guid.low + 1 }, { guid.high, 0 }, { guid.high + 1, guid.low }, { 0x8000000000000000ULL | guid.high, guid.low } };
    for (const auto& n : neighbours)
        EXPECT_EQ(nullptr, registry->FindInterfaceByParts(n.high, n.low));

    // A null interface is stored and still blocks later registrations.
    const PluginInterfaceGUID nullGuid = { 7, 7 };
    registry->AddInterface(nullGuid, nullptr);
    registry->AddInterface(nullGuid, &second);
    EXPECT_EQ(nullptr, registry->FindInterface(nullGuid));
}

// The callbacks take nothing but the event, so they reach the test's vector through this pointer.
// It must be set before an event is sent, and the callbacks must be unregistered before that
// vector goes out of scope.
std::vector<int>* s_Events;
// The tens tell which callback ran and the units which event it got: 21 is RecordB receiving event
// 1.
void RecordA(int e) { s_Events->push_back(10 + e); }
void RecordB(int e) { s_Events->push_back(20 + e); }

TEST_F(PluginInterfaceTest, GraphicsInterfaceReportsKindAndDeviceEvents)
{
    auto* gfx = static_cast<IPluginGraphics*>(GetPluginInterfaceRegistry()->FindInterface(kPluginGraphicsGUID));
    ASSERT_NE(nullptr, gfx);
    // The kind reported before a device is set, so this check has to come before the first
    // PluginsSetGraphicsDevice.
    EXPECT_EQ(4, gfx->GetRendererKind());

    std::vector<int> events;
    s_Events = &events;
    gfx->UnregisterDeviceEventCallback(&RecordA); // never registered: no change
    gfx->RegisterDeviceEventCallback(&RecordA);
    gfx->RegisterDeviceEventCallback(&RecordB);
    PluginsSetGraphicsDevice(nullptr, 11, kPluginGfxDeviceEventInitialize);
    EXPECT_EQ(11, gfx->GetRendererKind());
    // Passes 16 rather than 11, so that a shutdown which did store its kind would show in the next
    // check.
    PluginsSetGraphicsDevice(nullptr, 16, kPluginGfxDeviceEventShutdown);
    EXPECT_EQ(11, gfx->GetRendererKind()); // shutdown keeps the kind
    gfx->UnregisterDeviceEventCallback(&RecordA);
    PluginsSetGraphicsDevice(nullptr, 16, kPluginGfxDeviceEventInitialize);
    EXPECT_EQ(16, gfx->GetRendererKind());
    // Initialise gives 10 and 20, shutdown 11 and 21; the second initialise gives 20 alone because
    // RecordA had left.
    EXPECT_EQ((std::vector<int>{ 10, 20, 11, 21, 20 }), events);
    gfx->UnregisterDeviceEventCallback(&RecordB);
    EXPECT_EQ(0u, GlobalCallbacks::Get().graphicsDeviceEvent.GetNumRegistered());
    EXPECT_EQ(0, GetNativePluginCount());
}

int ListTwo(void** definitions)
{
    // Static, so the pointer handed out still points to live storage after the return.
    static int s_Two[2];
    *definitions = s_Two;
    return 2;
}

int ListNone(void** definitions)
{
    *definitions = nullptr;
    return 0;
}

TEST(PluginInterface, NativePluginsListTheirAudioEffectsInRegistrationOrder)
{
    RegisterNativePlugin(&ListNone);
    RegisterNativePlugin(&ListTwo);
    RegisterNativePlugin(&ListTwo); // once only
    ASSERT_EQ(2, GetNativePluginCount());
    // Starts non-null, so finding null after the first call proves that the output was written.
    void* definitions = &definitions;
    EXPECT_EQ(0, GetNativePluginAudioEffectDefinitions(0, &definitions));
    EXPECT_EQ(nullptr, definitions);
    EXPECT_EQ(2, GetNativePluginAudioEffectDefinitions(1, &definitions));
    EXPECT_NE(nullptr, definitions);
    // Index 2 is one past the two plug-ins: the count is 0 and the pointer left by the call before
    // is cleared.
    EXPECT_EQ(0, GetNativePluginAudioEffectDefinitions(2, &definitions));
    EXPECT_EQ(nullptr, definitions);
    UnregisterNativePlugin(&ListNone);
    // One call is enough, since the repeated registration added no second entry.
    UnregisterNativePlugin(&ListTwo);
    EXPECT_EQ(0, GetNativePluginCount());
}
}
