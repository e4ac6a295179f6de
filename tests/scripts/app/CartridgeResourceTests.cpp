// The cartridge as a text resource: its bytes are the blob cartridge-pack
// made, and loaded from them the real emulator shows the same picture as the
// headless player does on the blob.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/Hashes.h"
#include "tests/support/Player.h"

namespace
{
// The fixture adds nothing to the kit; it only gives the test its own suite name.
class CartridgeResource : public AppKitTest
{
};

TEST_F(CartridgeResource, ItsBytesPlayLikeTheBlobInTheHeadlessPlayer)
{
    const std::string blobPath = AppKit::DemoBlobPath();
    const std::vector<uint8_t> blob = testsupport::readFile(blobPath);
    ASSERT_FALSE(blob.empty()) << blobPath;
    // The resource is stored under its file name with the extension, while the load below asks for
    // the bare name, as a Resources path leaves the extension out.
    AddResource(std::string(AppKit::kCartridgeResource) + ".bytes", blob);

    auto* asset = static_cast<VororEngine::TextAsset*>(VororEngine::Resources::Load(
        ScriptRuntime::NewString(AppKit::kCartridgeResource), VororEngine::TypeOf(EngineClass("TextAsset"))));
    ASSERT_NE(asset, nullptr);
    ScriptRuntime::Array* bytes = asset->get_bytes();
    ASSERT_EQ(size_t(ScriptRuntime::GetArrayLength(bytes)), blob.size());
    EXPECT_EQ(std::memcmp(ScriptRuntime::ArrayData(bytes), blob.data(), blob.size()), 0);

    EmuConfigure();
    // The emulator is loaded from the managed array itself, not from the blob read off disk, so
    // the picture depends on the bytes the text asset hands out.
    ASSERT_EQ(EmuLoadGame(static_cast<uint8_t*>(ScriptRuntime::ArrayData(bytes)), ScriptRuntime::GetArrayLength(bytes)), 1);
    for (int frame = 0; frame < 60; ++frame) EmuRunFrameUnpaced();
    // Sixteen hex digits and the terminating zero. The hash has to be taken before EmuShutdown,
    // while the frame buffer still holds frame 60.
    char ours[17];
    std::snprintf(ours, sizeof(ours), "%016llx",
                  static_cast<unsigned long long>(testsupport::fnv1a(EmuHost().GetFrameBuffer(), sizeof(uint32_t) * kFramePixels)));
    EmuShutdown();

    const testsupport::RunResult run = testsupport::runPlayer({blobPath, "--frames", "60", "--hash"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const size_t at = run.output.find(" picture ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // The marker " picture " is 9 characters long, so the player's 16 digits start at at + 9. Both
    // sides must run the same 60 frames for the hashes to agree.
    EXPECT_EQ(run.output.substr(at + 9, 16), ours);
}
} // namespace
