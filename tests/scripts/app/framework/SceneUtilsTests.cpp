// Scene and text utilities: hierarchy searches, file digests, templates, quotes, numbers.
#include <string>

#include "scripts/app/framework/SceneUtils.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"
#include "tests/support/Files.h"

namespace
{
using Kavrim::SceneUtils;
using ScriptRuntime::String;

String* Text(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }
std::string Utf8(const String* s) { return ScriptRuntime::StringToUtf8(s); }

class Utils : public PageSceneTest
{
protected:
    static VororEngine::GameObject* Script(EngineDouble::GameObjectRecord* r) { return static_cast<VororEngine::GameObject*>(r->script); }
};

TEST_F(Utils, VisitChildrenIsDepthFirstAndFindChildLooksOneLevelDown)
{
    auto* root = world.NewGameObject("root");
    auto* first = world.NewGameObject("first", root);
    auto* deep = world.NewGameObject("target", first);
    world.NewGameObject("target", root); // a later sibling of `first`
    EXPECT_EQ(SceneUtils::VisitChildren(Script(root), Text("target")), Script(deep));
    EXPECT_EQ(SceneUtils::FindChild(Script(first), Text("target")), Script(deep));
    EXPECT_EQ(SceneUtils::VisitChildren(Script(root), Text("root")), nullptr) << "the object itself never matches";
    EXPECT_EQ(SceneUtils::VisitChildren(nullptr, Text("target")), nullptr);

    auto* only = world.NewGameObject("only");
    auto* mid = world.NewGameObject("mid", only);
    world.NewGameObject("grand", mid);
    EXPECT_EQ(SceneUtils::FindChild(Script(only), Text("grand")), nullptr) << "no grandchild";
    EXPECT_EQ(SceneUtils::FindChild(Script(only), Text("mid")), Script(mid));
    EXPECT_EQ(SceneUtils::FindChild(Script(only), Text("MID")), nullptr) << "names compare exactly";
    EXPECT_EQ(SceneUtils::FindChild(nullptr, Text("mid")), nullptr);
}

TEST_F(Utils, ActiveChildrenFollowTheirOwnFlag)
{
    auto* root = world.NewGameObject("root");
    auto* a = world.NewGameObject("a", root);
    world.NewGameObject("b", root)->active = false;
    auto* c = world.NewGameObject("c", root);
    root->active = false; // the parent's state does not count
    ScriptRuntime::Array* active = SceneUtils::GetActiveChildren(Script(root));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(active), 2);
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(active, 0), Script(a));
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(active, 1), Script(c));
    EXPECT_EQ(ScriptRuntime::GetArrayLength(SceneUtils::GetActiveChildren(nullptr)), 0);
}

TEST_F(Utils, DigestsOfFiles)
{
    testsupport::TempFolder folder("scene-utils-digests");
    testsupport::writeFile(folder.path("empty"), std::vector<uint8_t>{});
    testsupport::writeFile(folder.path("abc"), std::vector<uint8_t>{'a', 'b', 'c'});
    String* empty = Text(folder.path("empty"));
    String* abc = Text(folder.path("abc"));
    String* missing = Text(folder.path("missing"));
    EXPECT_EQ(Utf8(SceneUtils::Md5HexOfFile(empty)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utf8(SceneUtils::Md5OfFile(empty)), "D4-1D-8C-D9-8F-00-B2-04-E9-80-09-98-EC-F8-42-7E");
    EXPECT_EQ(Utf8(SceneUtils::Sha1HexOfFile(abc)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Utf8(SceneUtils::Sha1OfFile(empty)).substr(0, 8), "DA-39-A3");
    EXPECT_EQ(SceneUtils::Md5HexOfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Md5OfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Sha1HexOfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Sha1OfFile(missing), nullptr);

    // A file larger than the read buffer hashes as a whole.
    testsupport::writeFile(folder.path("big"), std::vector<uint8_t>(20000, 'a'));
    EXPECT_EQ(Utf8(SceneUtils::Md5HexOfFile(Text(folder.path("big")))).size(), 32u);
}

TEST_F(Utils, StripQuotesCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"}, {"\"", "\""}, {"\"\"", ""}, {"abc", "abc"}, {"\"abc", "\"abc"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Utf8(SceneUtils::StripQuotes(Text(in))), out) << in;
}

class Templates : public Utils
{
protected:
    std::string Format(const char* text)
    {
        ScriptRuntime::Class* string = ScriptRuntime::FindCorlibClass("System", "String");
        ScriptRuntime::DictionaryObject* values = ScriptRuntime::NewDictionary(string, ScriptRuntime::FindCorlibClass("System", "Object"));
        auto add = [&](const char* key, ScriptRuntime::Object* value) {
            String* k = Text(key);
            ScriptRuntime::DictionaryAdd(values, &k, &value);
        };
        int32_t age = 25;
        add("name", Text("Ada"));
        add("age", ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &age));
        add("loop", Text("<{loop}>"));
        add("nested", Text("{name}"));
        return Utf8(SceneUtils::FormatTemplate(Text(text), values, u'{', u'}'));
    }
};

TEST_F(Templates, FormatTemplateCases)
{
    const std::pair<const char*, std::string> cases[] = {
        {"Hello {name}, {age}", "Hello Ada, 25"},
        {"no placeholder", "no placeholder"},
        {"ends with {name}", "ends with Ada"},
        {"{name}{name}", "AdaAda"},
        {"who is {nobody}?", std::string("who is ") + Kavrim::kTemplateMissingPrefix + "nobody" + Kavrim::kTemplateMissingSuffix + "?"},
        {"{nested}!", "Ada!"}, // a substitution rescans the new text from its start
        {"{nested}", "{name}"}, // a placeholder at the very end is substituted once
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Format(in), out) << in;
}

// A value holding its own placeholder stops after the bounded number of rescans.
TEST_F(Templates, SelfReferenceStopsAfterTheBound)
{
    const std::string out = Format("{loop}.");
    EXPECT_EQ(out.size(), 6 + 2 * size_t(Kavrim::kTemplateMaxSubstitutions) + 1) << out.substr(0, 40);
}

TEST_F(Utils, NumbersJoinAndParse)
{
    ScriptRuntime::Array* ints = SceneUtils::ParseInts(Text("1,-2, 3"), u',');
    ASSERT_EQ(ScriptRuntime::GetArrayLength(ints), 3);
    EXPECT_EQ(ScriptRuntime::ArrayAt<int32_t>(ints, 1), -2);
    EXPECT_EQ(Utf8(SceneUtils::JoinInts(ints, u';')), "1;-2;3");
    try
    {
        SceneUtils::ParseInts(Text("1,,2"), u',');
        ADD_FAILURE() << "an empty part parsed";
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        EXPECT_NE(ScriptRuntime::DescribeException(t.exception).find("FormatException"), std::string::npos);
    }
    ScriptRuntime::Array* floats = SceneUtils::ParseFloats(Text("0.5|2"), u'|');
    EXPECT_FLOAT_EQ(ScriptRuntime::ArrayAt<float>(floats, 0), 0.5f);
    int32_t a = 5, b = 9;
    SceneUtils::Swap(a, b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 5);
    SceneUtils::Swap(a, a);
    EXPECT_EQ(a, 0) << "exchanged with itself";
}
} // namespace
