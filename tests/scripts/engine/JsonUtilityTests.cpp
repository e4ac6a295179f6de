/*
 * Reads JSON text into a script class defined here and checks the filled fields, then the inputs
 * that give null or raise. The script class Loadout is registered as a module of its own, and the
 * fixture hands its runtime type to JsonUtility_FromJson. Refusals are compared by the start of
 * the exception's text.
 */
#include <string>

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
// Native layout of the script class. The module definition binds its fields by member pointer,
// under the names that the JSON keys use.
struct Loadout : ScriptRuntime::Object
{
    int32_t ammo;
    float weight;
    ScriptRuntime::String* name;
};

void DefineJsonTestScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Loadout>("JsonTests", "Loadout").Field("ammo", &Loadout::ammo).Field("weight", &Loadout::weight).Field("name", &Loadout::name);
}

class JsonUtilityTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Registered before the base set-up and opened by the same file name after it, once there
        // is a domain to open it in.
        ScriptRuntime::RegisterModule("JsonTests.dll", &DefineJsonTestScripts);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "JsonTests.dll");
        ASSERT_NE(m_Tests, nullptr);
    }

    ScriptRuntime::Object* Type(ScriptRuntime::Image* image, const char* nameSpace, const char* name)
    {
        return ScriptRuntime::SystemTypeFromClass(ScriptRuntime::FindClass(image, nameSpace, name));
    }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(JsonUtilityTest, ReadsANewInstance)
{
    auto* loadout = static_cast<Loadout*>(EngineCall::JsonUtility_FromJson(ScriptRuntime::NewString(R"({"ammo": 30, "weight": 2.5, "name": "rifle"})"),
                                                                            Type(m_Tests, "JsonTests", "Loadout")));
    ASSERT_NE(loadout, nullptr);
    EXPECT_EQ(loadout->ammo, 30);
    EXPECT_EQ(loadout->weight, 2.5f);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(loadout->name), "rifle");
}

TEST_F(JsonUtilityTest, EntryChecksAndErrorsComeBackAsExceptions)
{
    ScriptRuntime::Object* loadout = Type(m_Tests, "JsonTests", "Loadout");
    // The text is looked at before the type: empty text with a null type gives null, while "{}"
    // with a null type raises ArgumentNullException below.
    EXPECT_EQ(EngineCall::JsonUtility_FromJson(ScriptRuntime::NewString(""), nullptr), nullptr) << "an empty text is never checked";
    EXPECT_EQ(EngineCall::JsonUtility_FromJson(nullptr, loadout), nullptr);

    struct Case
    {
        const char* json;
        ScriptRuntime::Object* type;
        // Parse errors go on with details after this prefix, which are left unchecked.
        const char* raised; // the start of the exception's text
    };
    const Case cases[] = {
        {"{}", nullptr, "System.ArgumentNullException"},
        {"{}", Type(m_Image, "VororEngine", "ScriptBehaviour"), "System.ArgumentException: Cannot deserialize JSON to new instances of type 'ScriptBehaviour.'"},
        {"{}", Type(m_Image, "VororEngine", "Object"), "System.ArgumentException: Cannot deserialize JSON to new instances of type 'Object.'"},
        {"{}", Type(m_Image, "VororEngine.Events", "BaseInvokableCall"),
         "System.ArgumentException: Cannot deserialize JSON to new instances of type 'BaseInvokableCall.'"},
        {"[1, 2]", loadout, "System.ArgumentException: JSON must represent an object type."},
        {"{\"ammo\": ", loadout, "System.ArgumentException: JSON parse error: "},
        {"{} {}", loadout, "System.ArgumentException: JSON parse error: The document root must not follow by other values."},
    };
    for (const Case& c : cases)
    {
        const std::string raised = RaisedBy([&] { EngineCall::JsonUtility_FromJson(ScriptRuntime::NewString(c.json), c.type); });
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(raised.rfind(c.raised, 0), 0u) << c.json << " gave " << raised;
    }
}
