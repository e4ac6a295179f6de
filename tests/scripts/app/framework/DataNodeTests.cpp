// DataNode: its JSON reader and the typed array reader over one table of
// lists and element types; the small panel popups.
#include "scripts/app/framework/DataNode.h"
#include "scripts/app/menus/PanelPopups.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
using Kavrim::DataNode;

class DataNodes : public PopupSceneTest
{
protected:
    ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }
    ScriptRuntime::Class* Engine(const char* name) { return EngineClass(name); }
    // The array's elements as texts ("none" for a null reference), or the error's class.
    std::string Read(const char* json, ScriptRuntime::Class* t)
    {
        // Outside the try, so only errors from the array reader turn into a result text, not those
        // of the JSON reader.
        DataNode* node = DataNode::FromJson(Text(json));
        try
        {
            // The key is always "k"; the row whose object holds only "j" therefore tests a missing
            // key.
            ScriptRuntime::Array* a = node->GetArray(Text("k"), t);
            std::string out;
            for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(a); ++i)
            {
                if (i) out += ",";
                // The slot must be read as the type the array was made for. Floats are cut to four
                // characters, so 2.500000 becomes "2.50". The last branch reads a reference, which
                // fits DataNode; Int64 and Double would land there too, but their arrays are
                // expected empty, so no element is read.
                if (t == Corlib("String")) out += ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(a, i));
                else if (t == Corlib("Int32")) out += std::to_string(ScriptRuntime::ArrayAt<int32_t>(a, i));
                else if (t == Corlib("Boolean")) out += ScriptRuntime::ArrayAt<bool>(a, i) ? "T" : "F";
                else if (t == Corlib("Single")) out += std::to_string(ScriptRuntime::ArrayAt<float>(a, i)).substr(0, 4);
                else if (t == Engine("Vector3"))
                {
                    // Printed as whole numbers, which is enough for the table's 1, 2, 3 and 0.
                    const VororEngine::Vector3 v = ScriptRuntime::ArrayAt<VororEngine::Vector3>(a, i);
                    out += std::to_string(int(v.x)) + " " + std::to_string(int(v.y)) + " " + std::to_string(int(v.z));
                }
                else out += ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(a, i) ? "node" : "none";
            }
            return "[" + out + "]";
        }
        catch (const ScriptRuntime::ScriptThrow& e)
        {
            // The description starts with the class name and a colon; only the part before the
            // colon is kept, such as "System.FormatException".
            const std::string d = ScriptRuntime::DescribeException(e.exception);
            return d.substr(0, d.find(':'));
        }
    }
};

TEST_F(DataNodes, TheTypedArrayReaderFollowsItsTable)
{
    struct Case
    {
        const char* json;
        const char* type;
        const char* expected;
    };
    // A null element gives zero, false or a null node, but raises for a vector. Int64 and Double
    // are not read at all and give an empty array even for two numbers. A text is walked by its
    // characters, and a lone number counts as no list. Halves round to the even neighbour, so 2.5
    // gives 2 and 3.5 gives 4. 4294967296 is 2 to the 32nd, past the Int32 maximum of 2147483647.
    const Case cases[] = {
        {R"({"k":[]})", "Int32", "[]"},
        {R"({"k":[]})", "String", "[]"},
        {R"({"k":[]})", "Vector3", "[]"},
        {R"({"k":[3,1,2]})", "Int32", "[3,1,2]"},
        {R"({"k":["7","8"]})", "Int32", "[7,8]"},
        {R"({"k":["7","8"]})", "String", "[7,8]"},
        {R"({"k":[null]})", "Int32", "[0]"},
        {R"({"k":[null]})", "Boolean", "[F]"},
        {R"({"k":[null]})", "DataNode", "[none]"},
        {R"({"k":[null]})", "Vector2", "System.NullReferenceException"},
        {R"({"k":[{"x":1,"y":2,"z":3},{}]})", "Vector3", "[1 2 3,0 0 0]"},
        {R"({"k":[5]})", "Vector2", "System.InvalidCastException"},
        {R"({"k":[5]})", "DataNode", "System.InvalidCastException"},
        {R"({"k":[1,2]})", "Int64", "[]"},
        {R"({"k":[1,2]})", "Double", "[]"},
        {R"({"k":"ab"})", "String", "[a,b]"},
        {R"({"k":7})", "Int32", "[]"},
        {R"({"j":[1]})", "Int32", "[]"},
        {R"({"k":[1,0,2.5]})", "Boolean", "[T,F,T]"},
        {R"({"k":["x"]})", "Int32", "System.FormatException"},
        {R"({"k":[[1]]})", "Int32", "System.InvalidCastException"},
        {R"({"k":[2.5,3.5,"1.25"]})", "Single", "[2.50,3.50,1.25]"},
        {R"({"k":[2.5,3.5]})", "Int32", "[2,4]"},
        {R"({"k":[4294967296]})", "Int32", "System.OverflowException"},
    };
    for (const Case& k : cases)
    {
        // The name decides where the class is looked up: DataNode in the app, the vectors in the
        // engine, the rest in the core library's System namespace.
        ScriptRuntime::Class* t = std::string(k.type) == "DataNode" ? AppClass("DataNode")
                                  : std::string(k.type).starts_with("Vector") ? Engine(k.type)
                                                                               : Corlib(k.type);
        ASSERT_NE(t, nullptr) << k.type;
        EXPECT_EQ(Read(k.json, t), k.expected) << k.json << " as " << k.type;
    }
}

TEST_F(DataNodes, ANoneElementReadsAsOneEmptyText)
{
    // Kept out of the table because Read would print "[]" both for an empty array and for one
    // holding a single empty text. Here the length and the element are checked directly.
    DataNode* node = DataNode::FromJson(Text(R"({"k":[null]})"));
    ScriptRuntime::Array* a = node->GetArray(Text("k"), Corlib("String"));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(a), 1);
    EXPECT_EQ(ScriptRuntime::GetStringLength(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(a, 0)), 0);
    EXPECT_NE(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(a, 0), nullptr);
    EXPECT_NE(node->GetArray(Text("k"), Corlib("String")), a) << "each call makes its own array";
}

// ---- the small panel popups ----------------------------------------------------------

class PanelPopups : public PopupSceneTest
{
};

TEST_F(PanelPopups, TheDelayedPanelShowsHalfASecondAfterOpeningWhateverItsNumber)
{
    hub->Open(Text(""));
    auto* prefab = static_cast<Kavrim::DelayedPanelPopup*>(NewPrefab("Delayed", "DelayedPanelPopup"));
    EngineDouble::GameObjectRecord* panel = world.NewGameObject("Panel", EngineDouble::OwnerOf(prefab));
    EngineDouble::GameObjectRecord* element = world.NewGameObject("Element", panel);
    // The field gets the child, while the test watches the child's parent: the popup is expected
    // to show the object above its element.
    prefab->panelElement = static_cast<VororEngine::Component*>(element->transform);
    panel->active = false;
    auto* popup = static_cast<Kavrim::DelayedPanelPopup*>(spawner->CreateFrom(prefab, Text("#delay=3")));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(panel->active);
    // Two frames of 0.3 s: the first is short of half a second, the second reaches 0.6 s, past it
    // but far from the 3 s in the text.
    Frames(1, 0.3);
    EXPECT_FALSE(panel->active);
    Frames(1, 0.3);
    EXPECT_TRUE(panel->active) << "0.5 s, not 3 s";

    struct Case
    {
        const char* text;
        const char* error;
    };
    // Without "=" there is no second part to read, and "x" is no number, so both raise. A text
    // without the mark passes.
    for (const Case& k : {Case{"#delay", "IndexOutOfRange"}, Case{"#delay=x", "FormatException"}, Case{"plain", ""}})
    {
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("DelayedPanelPopup"), "Open", popup, {Text(k.text)});
        const std::string d = e ? ScriptRuntime::DescribeException(e) : "";
        // Finding an empty text always succeeds, so for rows without an error it is this line that
        // fails on an unexpected one; the next line checks the kind of the error.
        EXPECT_EQ(d.empty(), std::string(k.error).empty()) << k.text;
        EXPECT_NE(d.find(k.error), std::string::npos) << k.text;
    }
}

TEST_F(PanelPopups, TheSubMenusModeShowsOneOfItsTwoObjects)
{
    auto* menu = static_cast<Kavrim::SubMenuPopup*>(NewPrefab("SubMenu", "SubMenuPopup"));
    EngineDouble::GameObjectRecord* three = world.NewGameObject("Three");
    EngineDouble::GameObjectRecord* other = world.NewGameObject("Other");
    menu->modeThreeObject = static_cast<VororEngine::GameObject*>(three->script);
    menu->otherModeObject = static_cast<VororEngine::GameObject*>(other->script);
    // Goes from another mode to three and back, so each object is seen both shown and hidden.
    for (int32_t mode : {6, 3, 0})
    {
        menu->SetMode(mode);
        EXPECT_EQ(three->active, mode == 3) << mode;
        EXPECT_EQ(other->active, mode != 3) << mode;
    }
    auto* pair = static_cast<Kavrim::PairSettingsPopup*>(NewPrefab("Pair", "PairSettingsPopup"));
    // No test code has set these fields, so the values come from constructing the popup.
    EXPECT_EQ(pair->first, 2);
    EXPECT_EQ(pair->second, 2);
    EXPECT_TRUE(pair->cancelable) << "the popup base's constructor ran";
    auto* empty = static_cast<Kavrim::PopupBase*>(NewPrefab("Empty", "EmptyPopup"));
    EXPECT_TRUE(empty->cancelable && empty->closeWithChain && empty->closedEvent) << "a plain popup";
}

TEST_F(PanelPopups, AJsonMessageSetsOnlyTheTextsItsObjectNames)
{
    hub->Open(Text(""));
    ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
    struct Case
    {
        const char* json;
        const char* title;
        const char* message;
        const char* error;
    };
    // An empty text is accepted and changes nothing. A list, or text that is not JSON, raises
    // before either text is touched, so both keep their start values.
    const Case cases[] = {
        {R"({"message":"m"})", "T0", "m", ""},
        {R"({"title":"t","message":"m"})", "t", "m", ""},
        {"", "T0", "M0", ""},
        {"[1]", "T0", "M0", "InvalidCastException"},
        {"not json", "T0", "M0", "InvalidCastException"},
    };
    for (const Case& k : cases)
    {
        // A new popup for each row, so the texts set by one row do not reach the next.
        auto* popup = static_cast<Kavrim::JsonMessagePopup*>(NewPrefab("Json", "JsonMessagePopup"));
        popup->titleText = static_cast<VororEngine::UI::Text*>(world.AddComponent(EngineDouble::OwnerOf(popup), text));
        popup->messageText = static_cast<VororEngine::UI::Text*>(world.AddComponent(EngineDouble::OwnerOf(popup), text));
        // Start values that no message in the table uses, so a text left alone can be told from
        // one that was set.
        popup->titleText->set_text(Text("T0"));
        popup->messageText->set_text(Text("M0"));
        // Setup is called directly, so that its error comes back here to be compared.
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("JsonMessagePopup"), "Setup", popup, {Text(k.json)});
        const std::string d = e ? ScriptRuntime::DescribeException(e) : "";
        EXPECT_EQ(d.empty(), std::string(k.error).empty()) << k.json << ": " << d;
        EXPECT_NE(d.find(k.error), std::string::npos) << k.json;
        EXPECT_EQ(ScriptRuntime::StringToUtf8(popup->titleText->get_text()), k.title) << k.json;
        EXPECT_EQ(ScriptRuntime::StringToUtf8(popup->messageText->get_text()), k.message) << k.json;
    }
}

TEST_F(PanelPopups, TheMenusMarksFollowTheirModes)
{
    auto* menu = static_cast<Kavrim::SinglePopupMenu*>(NewPrefab("Single", "SinglePopupMenu"));
    EngineDouble::GameObjectRecord* mark = world.NewGameObject("SixButtons");
    menu->sixButtonMark = static_cast<VororEngine::GameObject*>(mark->script);
    // Back to six at the end, so the mark is seen to return, and is on when HideMark is called.
    for (int32_t mode : {6, 3, 6})
    {
        menu->SetMode(mode);
        EXPECT_EQ(mark->active, mode == 6) << mode;
    }
    menu->HideMark();
    EXPECT_FALSE(mark->active);

    hub->Open(Text(""));
    auto* prefab = static_cast<Kavrim::TwoStatePopup*>(NewPrefab("TwoState", "TwoStatePopup"));
    EngineDouble::GameObjectRecord* before = world.NewGameObject("Before");
    EngineDouble::GameObjectRecord* after = world.NewGameObject("After");
    // Starts hidden, the reverse of what is expected, so only the popup can have turned it on.
    after->active = false;
    // Both objects stand outside the prefab, so the popup made from it acts on these same two and
    // the test can read them directly.
    prefab->hiddenOnShow = static_cast<VororEngine::GameObject*>(before->script);
    prefab->shownOnShow = static_cast<VororEngine::GameObject*>(after->script);
    ASSERT_NE(spawner->CreateFrom(prefab, Text("")), nullptr);
    EXPECT_FALSE(before->active);
    EXPECT_TRUE(after->active);
    EXPECT_EQ(StackCount(), 1) << "shown as a popup";
}
} // namespace
