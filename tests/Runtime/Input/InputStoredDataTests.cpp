/*
 * Checks that input axes survive being stored and loaded, once through a complete set of player
 * data on disk and once through bytes in memory that are damaged on purpose. In the first path a
 * text description is parsed, written to a temporary folder and loaded through the persistent
 * manager, after which injected keys must move the loaded axes. In the second, one manager is fed
 * each damaged copy and then the intact bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/DamagedBytes.h"

namespace
{
// Stored input data keeps only the default axes with the given name (an extra of this test's own).
bool KeepAxes(Object& object, const std::string& value, std::string&)
{
    std::vector<InputAxis>& axes = static_cast<InputManagerImpl&>(object).m_Axes;
    // Every axis with the name stays, in its original order, so a name shared by two axes leaves
    // both. A name that matches none leaves an empty list and still reports success.
    axes.erase(std::remove_if(axes.begin(), axes.end(), [&](const InputAxis& a) { return value != a.GetName().c_str(); }), axes.end());
    return true;
}

// The keep line under InputManager is what leads to KeepAxes, with Vertical as its value.
const char kData[] = R"(
file globalgamemanagers
object 1 PlayerSettings
object 2 InputManager
  keep Vertical
object 3 TagManager
object 11 BuildSettings
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager
object 7 GraphicsSettings
)";

TEST(InputStoredData, StoredAxesRespondToInjectedKeys)
{
    StartPlayerClasses();
    // The extra is registered before the description that uses its name is parsed and written.
    RegisterPlayerDataExtra("InputManager", "keep", &KeepAxes);
    testsupport::TempFolder folder("input-data");
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;

    CreatePersistentManager();
    // An empty string means the load succeeded; otherwise the text appears in the failure output.
    ASSERT_STREQ("", LoadGlobalManagersNoGraphics(core::string((folder.root().string() + "/globalgamemanagers").c_str())).c_str());
    InputManagerImpl* input = GetInputManagerPtr();
    ASSERT_NE(nullptr, input);
    ASSERT_EQ(2u, input->m_Axes.size()); // the keyboard and the joystick "Vertical"
    EXPECT_EQ(KeyNameToCode("w"), input->m_Axes[0].altPositiveButton);

    input->SetKeyState(KeyNameToCode("w"), true);
    // Pressed to show that a key has no effect once its axis has been left out of the stored data.
    input->SetKeyState(KeyNameToCode("d"), true);
    for (int frame = 0; frame < 10; ++frame)
    {
        input->UpdateAxes(1.f / 60.f);
        input->ClearFrameState();
    }
    // Ten frames at 0.05 each.
    EXPECT_NEAR(0.5f, input->GetAxis("Vertical"), 1e-5f);
    EXPECT_EQ(1.f, input->GetAxisRaw("Vertical"));
    EXPECT_EQ(0.f, input->GetAxis("Horizontal")); // not in the stored data

    // The loaded objects go first, while the persistent manager still exists.
    DestroyLoadedObjects();
    DestroyPersistentManager();
}

// Damaged stored input data is read without harm: cut short or with bytes
// changed, the manager keeps working on what it read.
TEST(InputStoredData, DamagedStoredDataIsReadWithoutHarm)
{
    StartPlayerClasses();
    auto make = [] { return static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault)); };
    InputManagerImpl* written = make();
    ASSERT_NE(nullptr, written);
    // Fills in the default axes, so the serialized bytes have real content to damage.
    written->Reset();
    ASSERT_FALSE(written->m_Axes.empty());
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(*written, bytes, 0);
    ASSERT_FALSE(bytes.empty());

    // One manager takes every copy in turn, so whatever a damaged read leaves behind is also the
    // starting state for the next.
    InputManagerImpl* read = make();
    testsupport::ForEachDamagedCopy(bytes, "VR_INPUT_FUZZ_RUNS", 300, 13, [&](const dynamic_array<uint8_t>& damaged) {
        DeserializeObjectFromBytes(*read, damaged, 0); // must neither crash nor run away with memory
        // A whole frame is run on the axes that were read, since bad values may only show when
        // they are used.
        read->SetKeyState(KeyNameToCode("w"), true);
        read->UpdateAxes(1.f / 60.f);
        read->ClearFrameState();
        (void)read->GetAxis("Vertical");
    });
    // After all the damage, the intact bytes must still bring back the full number of axes.
    DeserializeObjectFromBytes(*read, bytes, 0);
    EXPECT_EQ(written->m_Axes.size(), read->m_Axes.size());
    Object::DestroySingle(written);
    Object::DestroySingle(read);
}
}
