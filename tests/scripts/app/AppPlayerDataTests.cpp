// The app's player data (scripts/app/data): the cartridge and the text table
// as the player reads them, and the player running data that names the app's module.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Files/File.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
using testsupport::TempFolder;

std::string Description()
{
    std::ifstream in(VR_APP_PLAYER_DESCRIPTION);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << VR_APP_PLAYER_DESCRIPTION;
    return text.str();
}

// The text with its one `from` replaced.
std::string Edited(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

bool Write(const std::string& text, const TempFolder& folder)
{
    PlayerDataDescription description;
    std::string error;
    const bool written = ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder.root().string(), error);
    EXPECT_TRUE(written) << error;
    CopyAppRawFiles(folder.root().string());
    return written;
}

struct PlayerRun
{
    int status;
    std::string output;
};

PlayerRun RunPlayer(const TempFolder& data, const std::vector<std::string>& more)
{
    std::vector<std::string> args = {"--data", data.root().string(), "--headless"};
    args.insert(args.end(), more.begin(), more.end());
    testsupport::Process player(VR_VOROR_PLAYER, args, data.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    const int status = player.wait(60);
    return PlayerRun{status, player.output()};
}

class AppPlayerData : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
    }
    void SetUp() override
    {
        StartPlayerClasses();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        SetCurrentDirectory(core::string());
        DestroyStoredObjectsAndManager();
    }
};

// Read back by the player's reader: the resources table names each text
// resource, and the text asset it leads to holds its source byte for byte:
// the cartridge is cartridge-pack's output, the localisation's text table
// the table in the repository.
TEST_F(AppPlayerData, TheTextResourcesAreTheirSourcesBytes)
{
    TempFolder folder("app-player-data");
    ASSERT_TRUE(Write(Description(), folder));
    // Read where the player reads it: file names relative to the data folder.
    SetCurrentDirectory(core::string(folder.root().string().c_str()));
    PersistentManager& pm = GetPersistentManager();
    auto* table = dynamic_cast<ResourceManager*>(pm.LoadObject(pm.GetInstanceIDForPath("globalgamemanagers", 13)));
    ASSERT_NE(table, nullptr);
    const struct
    {
        const char* path;
        std::string source;
    } cases[] = {
        {"cartridge_EN", VR_DEMO_BLOB},
        {"Localization/Texts", std::string(VR_SOURCE_DIR) + "/scripts/app/data/texts.csv"},
    };
    for (const auto& c : cases)
    {
        const ResourceManager::Range range = table->GetPathRange(c.path);
        ASSERT_NE(range.first, range.second) << c.path << " is not in the resources table";
        auto* asset = dynamic_cast<TextAsset*>(Object::IDToPointerMaybeLoad(range.first->second.GetInstanceID(), false)); // as Resources.Load finds it
        ASSERT_NE(asset, nullptr) << c.path;
        const std::vector<uint8_t> bytes = testsupport::readFile(c.source);
        ASSERT_FALSE(bytes.empty()) << c.source;
        EXPECT_EQ(std::string(asset->GetData().c_str(), asset->GetData().size()), std::string(bytes.begin(), bytes.end())) << c.path;
    }
}

// The player opens the app's module from the data's script manager and finds
// its classes by name: a scene object with the scene installer runs clean.
TEST_F(AppPlayerData, ThePlayerOpensTheAppModule)
{
    std::string text = Description();
    text = Edited(text, "object 1 PreloadData\n",
                  "object 1 PreloadData\nobject 90 ScriptAsset\n  m_Name SceneInstaller\n  m_ClassName SceneInstaller\n  m_AssemblyName KavrimApp.dll\n");
    text = Edited(text, "  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames KavrimApp.dll\n  m_Scripts @globalgamemanagers.assets:90\n");
    text = Edited(text, "file level0\n",
                  "file level0\nobject 90 GameObject\n  m_Name SceneRoot\n  m_IsActive true\n  m_Component @91\n  m_Component @92\n"
                  "object 91 Transform\nobject 92 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:90\n");
    TempFolder folder("app-player");
    ASSERT_TRUE(Write(text, folder));
    const PlayerRun run = RunPlayer(folder, {"--frames", "3"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* fault : {"is missing", "Unable to find", "Script error", "not in this player", "does not have"})
        EXPECT_EQ(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
}

void DefineWriterOnly(ScriptRuntime::ModuleBuilder& m) { m.Reference("VororEngine.dll"); }

// Data naming a script module the player does not have is refused, naming it.
TEST_F(AppPlayerData, DataNamingAModuleThePlayerLacksIsRefused)
{
    ScriptRuntime::RegisterModule("WriterOnly.dll", &DefineWriterOnly);
    const std::string text = Edited(Description(), "  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames KavrimApp.dll\n  m_AssemblyNames WriterOnly.dll\n");
    TempFolder folder("app-player-refused");

    ASSERT_TRUE(Write(text, folder));
    const PlayerRun run = RunPlayer(folder, {"--frames", "2"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the data names the script module 'WriterOnly.dll', which this player does not have"), std::string::npos)
        << run.output;
}
} // namespace
