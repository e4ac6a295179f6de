// The cloud save sync as a person's own scene would use it (the app places
// none), with a running game and the reference server's web services in this
// process on loopback: the game saved into slot 2 and then slot 0 goes up,
// each copy filed under its own slot (the service lists slot 2 after slot 0,
// with slot 1 empty between); saved into slot 2 again, the copy goes into the
// same record.
#include <chrono>
#include <thread>

#include "scripts/app/menus/CloudSaveSync.h"
#include "scripts/app/menus/SaveFileCompressor.h"
#include "scripts/app/services/WebApiClient.h"
#include "tests/scripts/app/SaveSlotSupport.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace cloud_sync_play_tests
{
class CloudSyncPlay : public savetest::SaveScene
{
protected:
    void SetUp() override
    {
        savetest::SaveScene::SetUp();
        ASSERT_TRUE(services.Running()) << services.Error();
    }
    void TearDown() override
    {
        Kavrim::SaveFileCompressor::WaitForBackgroundWork();
        savetest::SaveScene::TearDown();
    }
    template <class F> bool Until(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // The scene's web client, signed in with the game-services identity the server trusts.
    Kavrim::WebApiClient* SignedInClient()
    {
        ScriptRuntime::RunClassConstructor(AppClass("WebApiClient"));
        auto* client = static_cast<Kavrim::WebApiClient*>(world.AddComponent(world.NewGameObject("Web"), AppClass("WebApiClient")));
        client->baseAddress = ScriptRuntime::NewString(services.Base().c_str());
        Call(AppClass("WebApiClient"), "Awake", client);
        const std::string stamp = std::to_string(services.Now());
        gameservices::SignedIdentity proof;
        EXPECT_TRUE(gameservices::SignIdentity(services.Key(), "G:tess", "com.kavrim.app", stamp, proof));
        auto text = [](const std::string& t) { return ScriptRuntime::NewString(t.c_str()); };
        client->SignInWithDetails(text(proof.keyName), text(stamp), text(proof.signature), text(proof.salt), text("G:tess"), text("com.kavrim.app"),
                                  text("Tess"), nullptr, nullptr);
        EXPECT_TRUE(Until([&] { return client->IsSignedIn() && client->PendingCount() == 0; })) << "signed in";
        return client;
    }
    // SaveSlotToCloud as a script calls it; whether its done callback heard true.
    bool SaveToCloud(Kavrim::CloudSaveSync* sync, int32_t slot)
    {
        savetest::Completion* done = nullptr;
        ScriptRuntime::DelegateObject* callback = Recorder(done);
        Call(AppClass("CloudSaveSync"), "SaveSlotToCloud", sync, {&slot, callback, nullptr});
        EXPECT_TRUE(Until([&] { return done->calls == 1 && sync->webApi->PendingCount() == 0; })) << "slot " << slot << " went up";
        return done->calls == 1 && done->last;
    }
    std::string Uploaded(Kavrim::WebApiClient* client, int slot)
    {
        const std::string packed = services.CloudSlotBytes(ScriptRuntime::StringToUtf8(client->accessToken), slot);
        std::string inflated, error;
        if (packed.empty() || !Kavrim::GunzipBytes(packed.data(), packed.size(), size_t(Kavrim::kStateFileMaxBytes), inflated, error)) return "";
        return inflated;
    }

    servertest::LocalServices services;
};

TEST_F(CloudSyncPlay, EachSlotSavedToTheCloudIsFiledUnderItsOwnSlot)
{
    StartPlaying();
    Kavrim::WebApiClient* client = SignedInClient();
    auto* sync = static_cast<Kavrim::CloudSaveSync*>(world.AddComponent(world.NewGameObject("MyCloudSaves"), AppClass("CloudSaveSync")));
    sync->webApi = client;
    sync->slotStore = store;
    EngineDouble::Send(sync, "Start");

    ASSERT_TRUE(SaveToCloud(sync, 2));
    RunFrames(20);
    ASSERT_TRUE(SaveToCloud(sync, 0));
    const std::string zero = testsupport::readText(SlotFile(0)), two = testsupport::readText(SlotFile(2));
    ASSERT_FALSE(two.empty());
    ASSERT_NE(zero, two) << "two moments of the game";
    EXPECT_EQ(Uploaded(client, 0), zero);
    EXPECT_EQ(Uploaded(client, 1), "");
    EXPECT_EQ(Uploaded(client, 2), two);

    // Slot 2 again, later in the game: into slot 2's record (a second record for it is refused).
    RunFrames(20);
    ASSERT_TRUE(SaveToCloud(sync, 2));
    const std::string again = testsupport::readText(SlotFile(2));
    EXPECT_NE(again, two);
    EXPECT_EQ(Uploaded(client, 2), again);
    EXPECT_EQ(Uploaded(client, 0), zero);
}
} // namespace cloud_sync_play_tests
} // namespace
