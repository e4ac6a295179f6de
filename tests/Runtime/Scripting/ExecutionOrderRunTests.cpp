// Scripts that say where their updates run, in a scene the player's test build
// runs headless. Each object carries one OrderProbe kind (ProbeScripts.dll),
// which prints "OrderProbe <class>" in every Update. The objects stand in the
// scene in an order where none would run in its place without its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/PlayerScene.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace execution_order_run
{
struct Row
{
    const char* script;
    int assetOrder; // the script asset's own order; 0 leaves the class's
    int runsAt;     // where its Update belongs among the others
};

std::string Scene(const std::vector<Row>& rows)
{
    std::vector<std::string> scripts;
    for (const Row& r : rows)
        scripts.push_back(r.script);
    std::string text = testsupport::SceneManagers("Order", scripts);
    for (const Row& r : rows)
    {
        const std::string name = "  m_Name " + std::string(r.script) + "\n";
        text.insert(text.find(name) + name.size(), "  m_ExecutionOrder " + std::to_string(r.assetOrder) + "\n");
    }
    text += "\nfile level0\n";
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const std::string id = std::to_string(10 * (i + 1));
        const std::string transform = std::to_string(10 * (i + 1) + 1), script = std::to_string(10 * (i + 1) + 2);
        text += "object " + id + " GameObject\n  m_Name " + rows[i].script + "\n  m_IsActive true\n  m_Component @" + transform +
                "\n  m_Component @" + script + "\nobject " + transform + " Transform\nobject " + script +
                " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:" + std::to_string(i + 2) + "\n";
    }
    return text;
}

// The classes in the order their Updates printed.
std::vector<std::string> Updates(const std::string& output)
{
    std::vector<std::string> names;
    const std::string mark = "OrderProbe ";
    for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
    {
        const size_t from = at + mark.size();
        names.push_back(output.substr(from, output.find_first_of(" \n", from) - from));
    }
    return names;
}
} // namespace execution_order_run
} // namespace

TEST(ExecutionOrderRun, UpdatesRunInTheOrderTheirClassesAskFor)
{
    using namespace execution_order_run;
    const std::vector<Row> rows = {
        {"OrderedEarliest", 100, 100}, // the class asks for -200; its script asset's order wins
        {"OrderedOwnChild", 0, -10},   // its own, not its parent's 30
        {"OrderedFirst", 0, -100},
        {"OrderedChild", 0, 30},       // its parent's
        {"OrderedLast", 0, 60},
        {"OrderProbe", 0, 0},          // no order anywhere
        {"OrderedZero", 0, 0},         // stated 0: among the scripts without an order
    };
    testsupport::TempFolder folder("execution-order-run");
    RegisterProbeScriptModule();
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(Scene(rows), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;

    testsupport::Process player(VR_VOROR_PLAYER_PROBES, {"--data", folder.path("Data"), "--headless", "--frames", "3", "--frame-time", "0.02"},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 0) << player.output();
    const std::string output = player.output();
    const std::vector<std::string> updates = Updates(output);
    ASSERT_EQ(updates.size(), 3 * rows.size()) << output;

    std::vector<int> expected;
    for (const Row& r : rows)
        expected.push_back(r.runsAt);
    std::sort(expected.begin(), expected.end());
    for (size_t frame = 0; frame < 3; ++frame)
    {
        std::vector<int> ran;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const std::string& name = updates[frame * rows.size() + i];
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return name == r.script; });
            ASSERT_NE(row, rows.end()) << name << "\n" << output;
            ran.push_back(row->runsAt);
        }
        EXPECT_EQ(ran, expected) << "frame " << frame + 1 << "\n" << output;
    }
}
