// Scene and text utilities: hierarchy searches, file digests, templates, quotes, numbers.
#include <string>
#include <thread>
#include <vector>

#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineMath.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"

namespace
{
using Kavrim::SceneUtils;
using ScriptRuntime::String;

// The length is passed along, so the text need not end at a zero byte and an empty string works
// like any other.
String* Text(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }
std::string Utf8(const String* s) { return ScriptRuntime::StringToUtf8(s); }

class Utils : public PageSceneTest
{
protected:
    // A world record is the double's side of a game object; its script member is the object that
    // the utilities take and return, so results are compared with it.
    static VororEngine::GameObject* Script(EngineDouble::GameObjectRecord* r) { return static_cast<VororEngine::GameObject*>(r->script); }
};

// Two objects share the name "target": one below the first child, one a direct child after it.
// Going down before going on to the next sibling finds the deeper one, while a search level by
// level would return the other.
TEST_F(Utils, VisitChildrenIsDepthFirstAndFindChildLooksOneLevelDown)
{
    auto* root = world.NewGameObject("root");
    auto* first = world.NewGameObject("first", root);
    auto* deep = world.NewGameObject("target", first);
    world.NewGameObject("target", root); // a later sibling of `first`
    EXPECT_EQ(SceneUtils::VisitChildren(Script(root), Text("target")), Script(deep));
    EXPECT_EQ(SceneUtils::FindChild(Script(first), Text("target")), Script(deep));
    // The search starts with the children, so asking for the root's own name finds nothing unless
    // a descendant bears it too.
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
    // Only a child's own flag decides. If the state inherited from the parent counted, switching
    // off the root would empty the result.
    root->active = false; // the parent's state does not count
    ScriptRuntime::Array* active = SceneUtils::GetActiveChildren(Script(root));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(active), 2);
    // The children come back in the order they were created, with the inactive one left out and no
    // gap in its place.
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(active, 0), Script(a));
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(active, 1), Script(c));
    // A null parent yields an empty array rather than null, so a caller can loop over the result
    // without a test.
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
    // The Hex variants give lower-case digits without separators; the others give the same digest
    // as upper-case pairs joined by dashes. An empty file has a digest like any other: the one of
    // zero bytes.
    EXPECT_EQ(Utf8(SceneUtils::Md5HexOfFile(empty)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utf8(SceneUtils::Md5OfFile(empty)), "D4-1D-8C-D9-8F-00-B2-04-E9-80-09-98-EC-F8-42-7E");
    EXPECT_EQ(Utf8(SceneUtils::Sha1HexOfFile(abc)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Utf8(SceneUtils::Sha1OfFile(empty)).substr(0, 8), "DA-39-A3");
    // A file that is not there gives null instead of an exception, and all four functions agree on
    // it, so callers must test the result before using it.
    EXPECT_EQ(SceneUtils::Md5HexOfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Md5OfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Sha1HexOfFile(missing), nullptr);
    EXPECT_EQ(SceneUtils::Sha1OfFile(missing), nullptr);
    // A digest reads its file to the end in steps: only a regular file has one
    // (a pipe would be waited on, a device read without end); any length does.
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::string("abc"), 4097))
    {
        String* path = Text(file.path);
        // The huge file is told apart by name because length alone must not stop a digest. The
        // other entries that carry a reason have to give null, and entries without a reason are
        // not checked here.
        if (std::string(file.what) == "huge")
        {
            EXPECT_EQ(Utf8(SceneUtils::Md5HexOfFile(path)).size(), 32u) << file.what;
        }
        else if (!file.reason.empty())
        {
            EXPECT_EQ(SceneUtils::Md5HexOfFile(path), nullptr) << file.what;
        }
    }

    // A file larger than the read buffer hashes as a whole.
    testsupport::writeFile(folder.path("big"), std::vector<uint8_t>(20000, 'a'));
    // An MD5 digest has 16 bytes, thus 32 hex digits, however long the file was.
    EXPECT_EQ(Utf8(SceneUtils::Md5HexOfFile(Text(folder.path("big")))).size(), 32u);
}

TEST_F(Utils, StripQuotesCases)
{
    // Quotes go only as a pair. A lone quote is one character and cannot be both the opening and
    // the closing one, so it stays, as does a quote at one end only; two quotes alone leave the
    // empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"}, {"\"", "\""}, {"\"\"", ""}, {"abc", "abc"}, {"\"abc", "\"abc"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Utf8(SceneUtils::StripQuotes(Text(in))), out) << in;
}

class Templates : public Utils
{
protected:
    // Fills one dictionary for all template cases. Its values are general objects, so texts go in
    // as they are and the number has to be boxed first.
    std::string Format(const char* text)
    {
        ScriptRuntime::Class* string = ScriptRuntime::FindCorlibClass("System", "String");
        ScriptRuntime::DictionaryObject* values = ScriptRuntime::NewDictionary(string, ScriptRuntime::FindCorlibClass("System", "Object"));
        // DictionaryAdd takes the addresses of key and value, so both must be variables; the key
        // is therefore stored in a local first.
        auto add = [&](const char* key, ScriptRuntime::Object* value) {
            String* k = Text(key);
            ScriptRuntime::DictionaryAdd(values, &k, &value);
        };
        int32_t age = 25;
        add("name", Text("Ada"));
        add("age", ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &age));
        // This value contains its own placeholder, so each substitution makes another one
        // available and never finishes by itself.
        add("loop", Text("<{loop}>"));
        add("nested", Text("{name}"));
        return Utf8(SceneUtils::FormatTemplate(Text(text), values, u'{', u'}'));
    }
};

TEST_F(Templates, FormatTemplateCases)
{
    // An unknown name is not dropped: it appears in the output between the missing prefix and
    // suffix, so a gap in the data shows in the text.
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
    // The placeholder has 6 characters and its value 8, so every substitution adds 2. "{loop}."
    // has 7 characters, becomes "<{loop}>." with 9 after one step, and has 6 + 2n + 1 after n
    // steps, where n is the bound.
    EXPECT_EQ(out.size(), 6 + 2 * size_t(Kavrim::kTemplateMaxSubstitutions) + 1) << out.substr(0, 40);
}

TEST_F(Utils, NumbersJoinAndParse)
{
    // The blank before the 3 is accepted by the parser and does not come back when the numbers are
    // joined again.
    ScriptRuntime::Array* ints = SceneUtils::ParseInts(Text("1,-2, 3"), u',');
    ASSERT_EQ(ScriptRuntime::GetArrayLength(ints), 3);
    EXPECT_EQ(ScriptRuntime::ArrayAt<int32_t>(ints, 1), -2);
    EXPECT_EQ(Utf8(SceneUtils::JoinInts(ints, u';')), "1;-2;3");
    try
    {
        SceneUtils::ParseInts(Text("1,,2"), u',');
        // Reached only if no exception was raised. An empty part between two separators is an
        // error; it is neither skipped nor read as 0.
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
    // When both references name the same variable its value is lost and 0 remains. Callers that
    // swap array elements must therefore leave out the case of equal positions.
    SceneUtils::Swap(a, a);
    EXPECT_EQ(a, 0) << "exchanged with itself";
}

// The name of the script exception a call raises, or "" when it returns.
template <class F> std::string RaisedBy(F call)
{
    // Only script exceptions are caught; any other C++ exception passes through and fails the
    // test. The name returned is the class name without its namespace.
    try
    {
        call();
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        return ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(t.exception));
    }
    return "";
}

// The last element of a parsed array of any of the number types.
double Last(ScriptRuntime::Array* a)
{
    // The element type is read from the array itself, because reading through the wrong type would
    // take the wrong number of bytes. Every integer type listed fits into a double exactly, so one
    // return type serves them all.
    const std::string type = ScriptRuntime::GetClassName(ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(a)));
    // An empty array would give index -1, so the array must have at least one element.
    const int32_t i = ScriptRuntime::GetArrayLength(a) - 1;
    if (type == "Byte") return ScriptRuntime::ArrayAt<uint8_t>(a, i);
    if (type == "SByte") return ScriptRuntime::ArrayAt<int8_t>(a, i);
    if (type == "Int16") return ScriptRuntime::ArrayAt<int16_t>(a, i);
    if (type == "UInt16") return ScriptRuntime::ArrayAt<uint16_t>(a, i);
    if (type == "Int32") return ScriptRuntime::ArrayAt<int32_t>(a, i);
    if (type == "UInt32") return ScriptRuntime::ArrayAt<uint32_t>(a, i);
    if (type == "Single") return ScriptRuntime::ArrayAt<float>(a, i);
    return ScriptRuntime::ArrayAt<double>(a, i);
}

// Every element type: what parses, and the errors at its limits.
TEST_F(Utils, EveryNumberTypeParsesWithinItsRange)
{
    struct Case
    {
        const char* text;
        // All parsers share this signature, so one table can cover every element type.
        ScriptRuntime::Array* (*parse)(String*, char16_t);
        std::string raised;   // "" when it parses
        double last;          // the last element when it parses
    };
    // Each type is tried at its limit and just beyond it, such as 255 and 256 for bytes. A number
    // that is well formed but out of range raises OverflowException, while a malformed text raises
    // FormatException, including the empty part after a final separator. For unsigned types "-0"
    // is still 0, but "-1" overflows.
    const Case cases[] = {
        {"0;255", &SceneUtils::ParseBytes, "", 255},
        {"256", &SceneUtils::ParseBytes, "OverflowException", 0},
        {"-1", &SceneUtils::ParseBytes, "OverflowException", 0},
        {"-128; 127 ", &SceneUtils::ParseSBytes, "", 127},
        {"128", &SceneUtils::ParseSBytes, "OverflowException", 0},
        {"-32768;32767", &SceneUtils::ParseShorts, "", 32767},
        {"65535", &SceneUtils::ParseUShorts, "", 65535},
        {"-0", &SceneUtils::ParseUShorts, "", 0},
        {"-1", &SceneUtils::ParseUShorts, "OverflowException", 0},
        {"-2147483648", &SceneUtils::ParseInts, "", -2147483648.0},
        {"2147483648", &SceneUtils::ParseInts, "OverflowException", 0},
        {"4294967295", &SceneUtils::ParseUInts, "", 4294967295.0},
        {"99999999999999999999999", &SceneUtils::ParseUInts, "OverflowException", 0},
        {"1e3;-2.5", &SceneUtils::ParseDoubles, "", -2.5},
        {"0x10", &SceneUtils::ParseDoubles, "FormatException", 0},
        {"1.5;", &SceneUtils::ParseFloats, "FormatException", 0},
        {"1 2", &SceneUtils::ParseInts, "FormatException", 0},
        {"+", &SceneUtils::ParseShorts, "FormatException", 0},
    };
    for (const Case& c : cases)
    {
        ScriptRuntime::Array* parsed = nullptr;
        EXPECT_EQ(RaisedBy([&] { parsed = c.parse(Text(c.text), u';'); }), c.raised) << c.text;
        // The array stays null when the parser raised, and there is no last element to compare.
        if (!parsed) continue;
        EXPECT_DOUBLE_EQ(Last(parsed), c.last) << c.text;
    }
}

TEST_F(Utils, VectorsTakeTheirFirstPartsAndFailOnTooFew)
{
    const VororEngine::Vector2 v2 = SceneUtils::ParseVector2(Text("1,2,9"), u',');
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f) << "extra parts are ignored";
    const VororEngine::Vector3 v3 = SceneUtils::ParseVector3(Text("1,-2,0.5"), u',');
    EXPECT_EQ(v3.z, 0.5f);
    // Too few parts show as an index error and not as a format error, since the missing part is
    // read from beyond the end of the split text.
    EXPECT_EQ(RaisedBy([&] { SceneUtils::ParseVector3(Text("1,2"), u','); }), "IndexOutOfRangeException");
    // The first separator divides the items and the second one the numbers within an item;
    // swapping the two arguments would change the result.
    ScriptRuntime::Array* items = SceneUtils::ParseVector2Array(Text("1,2;3,4"), u';', u',');
    ASSERT_EQ(ScriptRuntime::GetArrayLength(items), 2);
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Vector2>(items, 1).x, 3.0f);
    // The first item is complete and the second one lacks its third number: one short item fails
    // the whole call, and no partial array is returned.
    EXPECT_EQ(RaisedBy([&] { SceneUtils::ParseVector3Array(Text("1,2,3;4,5"), u';', u','); }), "IndexOutOfRangeException");
}

TEST_F(Utils, JoinsPatternsAndTextForms)
{
    const float values[] = {0.5f, -2.0f, 3.25f};
    ScriptRuntime::Array* floats = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Single"), 3);
    for (int i = 0; i < 3; ++i)
        ScriptRuntime::ArrayAt<float>(floats, i) = values[i];
    // Whole numbers are written without a decimal point, so -2.0 becomes "-2".
    EXPECT_EQ(Utf8(SceneUtils::JoinFloats(floats, u'|')), "0.5|-2|3.25");
    EXPECT_EQ(Utf8(SceneUtils::JoinFloats(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Single"), 0), u'|')), "");
    // Each run of blanks, tabs or line breaks becomes one space. The run at the end is shortened
    // too, but not trimmed away, so the result still ends in a space.
    EXPECT_EQ(Utf8(SceneUtils::ReplacePattern(Text("a \t b\n\nc  "))), "a b c ");

    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Object"));
    // The list mixes a text and a boxed number to show that each element is turned into its own
    // text form, here "7".
    const int32_t seven = 7;
    for (ScriptRuntime::Object* o : {static_cast<ScriptRuntime::Object*>(Text("x")), ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &seven)})
        ScriptRuntime::ListAdd(list, &o);
    ScriptRuntime::Array* texts = SceneUtils::ToStringArray(list);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(texts), 2);
    EXPECT_EQ(Utf8(ScriptRuntime::ArrayAt<String*>(texts, 1)), "7");
    ScriptRuntime::Object* none = nullptr;
    // A null element has no text form to ask for, so the conversion raises an exception instead of
    // leaving a null or an empty string in the array.
    ScriptRuntime::ListAdd(list, &none);
    EXPECT_EQ(RaisedBy([&] { SceneUtils::ToStringArray(list); }), "NullReferenceException");
}

// Work and completion run in that order on one thread that is not the caller's.
std::vector<std::string> g_Steps;
// The worker thread writes both vectors without a lock. This works because the tests read or clear
// them only after WaitForThreads has returned or before a thread is started.
std::vector<std::thread::id> g_StepThreads;

// The methods are static, so no Job object has to be created or kept alive for the thread.
struct Job : ScriptRuntime::Object
{
    static void Work()
    {
        g_Steps.push_back("work");
        g_StepThreads.push_back(std::this_thread::get_id());
    }
    static void Done()
    {
        g_Steps.push_back("done");
        g_StepThreads.push_back(std::this_thread::get_id());
    }
    static void Fail() { ScriptRuntime::ThrowSystemException("InvalidOperationException", "background failure"); }
};

class Threads : public Utils
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<Job>("UtilsTests", "Job").Method<&Job::Work>("Work").Method<&Job::Done>("Done").Method<&Job::Fail>("Fail");
    }

protected:
    ScriptRuntime::DelegateObject* Action(const char* method)
    {
        ScriptRuntime::Class* k = AppClass("Job", "UtilsTests");
        // The target is null because the methods are static, and the lookup asks for zero
        // parameters to match System.Action.
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "Action"), nullptr, ScriptRuntime::FindMethod(k, method, 0));
    }
};

TEST_F(Threads, RunInThreadCallsWorkThenCompletionOnAnotherThread)
{
    g_Steps.clear();
    g_StepThreads.clear();
    SceneUtils::RunInThread(Action("Work"), Action("Done"));
    // The test keeps no reference to the two delegates, so a collection at this point would free
    // them if the running thread did not hold on to them.
    ScriptRuntime::CollectGarbage(); // the thread keeps its delegates
    ASSERT_TRUE(SceneUtils::WaitForThreads(60));
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"work", "done"}));
    // Both entries are read below, so the size is asserted first. Equal ids show that work and
    // completion shared one thread, and the last check that it was not the test's own.
    ASSERT_EQ(g_StepThreads.size(), 2u);
    EXPECT_EQ(g_StepThreads[0], g_StepThreads[1]);
    EXPECT_NE(g_StepThreads[0], std::this_thread::get_id());

    g_Steps.clear();
    SceneUtils::RunInThread(Action("Work"), nullptr);
    ASSERT_TRUE(SceneUtils::WaitForThreads(60));
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"work"})) << "no completion";
    // A missing work delegate is refused in the calling thread, before any thread runs, whereas a
    // missing completion is allowed.
    EXPECT_EQ(RaisedBy([&] { SceneUtils::RunInThread(nullptr, Action("Done")); }), "ArgumentNullException");
}

// A failing work is the domain's unhandled exception; the completion does not run.
TEST_F(Threads, AFailureOnTheThreadIsReportedNotFatal)
{
    g_Steps.clear();
    SceneUtils::RunInThread(Action("Fail"), Action("Done"));
    // The wait still succeeds after a failure, so a thread whose work raised an exception is
    // counted as finished and does not block the callers of WaitForThreads.
    ASSERT_TRUE(SceneUtils::WaitForThreads(60));
    EXPECT_TRUE(g_Steps.empty());
}
} // namespace
