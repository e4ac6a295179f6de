// Script fields whose objects own an engine record (curves, gradients,
// rectangle offsets, GUI styles) and property names, through the stream,
// type-tree and remap kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/JsonSerialization.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Scripting/Serialization/WrappedRecords.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Scripting/Serialization/SerializationScripts.h"
#include "tests/support/ConsoleCapture.h"

using namespace ManagedSerialization;
using SerializationScripts::Records;
namespace SR = ScriptRuntime;

namespace
{
ScriptingClassPtr RecordClass(const char* name) { return Scripting::FindClass("SerializationTests.dll", "SerTests", name); }
ScriptingClassPtr EngineClass(const char* name) { return Scripting::FindClass("VororEngine.dll", "VororEngine", name); }

// The reference leads into the holder's own engine record, so a write through it changes what the
// script object stores. The caller names the record type and must pick the one that belongs to the
// holder's class.
template<class T>
T& Record(SR::Object* holder)
{
    T* record = RecordOf<T>(holder);
    EXPECT_NE(record, nullptr);
    return *record;
}

class RecordFields : public ::testing::Test
{
protected:
    void SetUp() override { SerializationScripts::StartSerializationScripting(); }

    // The record fields of a new object are null. The tests of null records rely on that, so they
    // use this object as it comes.
    static Records* NewRecords() { return reinterpret_cast<Records*>(SR::NewObject(RecordClass("Records"))); }
    // An object made this way already has its engine record, so Record can be used on it at once.
    static SR::Object* NewHolder(const char* name) { return NewConstructedObject(EngineClass(name)).Get(); }

    // Values differ from a new record's defaults where that matters, so a member lost on the way
    // shows up: rich text is on in a new style and is turned off here. ExpectSame repeats these
    // values as literals, so the two must be changed together.
    static Records* Filled()
    {
        Records* r = NewRecords();
        r->name.id = 1234;
        r->curve = NewHolder("AnimationCurve");
        Record<AnimationCurve>(r->curve).AddKey(Keyframe(0, 1));
        Record<AnimationCurve>(r->curve).AddKey(Keyframe(1, 3));
        Record<AnimationCurve>(r->curve).SetPostInfinity(kWrapPingPong);
        r->gradient = NewHolder("Gradient");
        Record<Gradient>(r->gradient).SetMode(Gradient::kFixed);
        r->offset = NewHolder("RectOffset");
        Record<RectOffset>(r->offset) = RectOffset{1, 2, 3, 4};
        r->style = NewHolder("GUIStyle");
        GUIStyle& style = Record<GUIStyle>(r->style);
        style.name = "label";
        style.fontSize = 17;
        style.richText = false;
        style.states[GUIStyle::kHover].textColor = ColorRGBAf(1, 0, 0, 1);
        style.padding = RectOffset{5, 6, 7, 8};
        // Only the first of the two elements gets an object. The second stays null on purpose, to
        // show what a null array element turns into.
        r->offsets = SR::NewArray(EngineClass("RectOffset"), 2);
        SR::ArraySetRef(r->offsets, 0, NewHolder("RectOffset"));
        Record<RectOffset>(SR::ArrayGetRef(r->offsets, 0)).bottom = 9;
        r->styles = SR::NewArray(EngineClass("GUIStyle"), 1);
        SR::ArraySetRef(r->styles, 0, NewHolder("GUIStyle"));
        Record<GUIStyle>(SR::ArrayGetRef(r->styles, 0)).name = "button";
        // Property names are plain values inside the array, four bytes each, so the elements are
        // reached as integers and not as references. Element 0 stays zero.
        r->names = SR::NewArray(EngineClass("PropertyName"), 2);
        SR::ArrayAt<int32_t>(r->names, 1) = 77;
        return r;
    }

    // Only the property name is compared with `a`; everything else in `b` is checked against the
    // literals of Filled. `b` must therefore hold data that came from a filled object. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    static void ExpectSame(Records* a, Records* b)
    {
        EXPECT_EQ(a->name.id, b->name.id);
        const AnimationCurve& curve = Record<AnimationCurve>(b->curve);
        ASSERT_EQ(2u, curve.GetKeyCount());
        EXPECT_EQ(3.f, curve.GetKey(1).value);
        EXPECT_EQ(kWrapPingPong, curve.GetPostInfinity());
        EXPECT_EQ(Gradient::kFixed, Record<Gradient>(b->gradient).GetMode());
        EXPECT_EQ(4, Record<RectOffset>(b->offset).bottom);
        const GUIStyle& style = Record<GUIStyle>(b->style);
        EXPECT_STREQ("label", style.name.c_str());
        EXPECT_EQ(17, style.fontSize);
        EXPECT_FALSE(style.richText);
        EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), style.states[GUIStyle::kHover].textColor);
        EXPECT_EQ(8, style.padding.bottom);
        ASSERT_EQ(2, SR::GetArrayLength(b->offsets));
        EXPECT_EQ(9, Record<RectOffset>(SR::ArrayGetRef(b->offsets, 0)).bottom);
        EXPECT_EQ(0, Record<RectOffset>(SR::ArrayGetRef(b->offsets, 1)).left) << "a null element reads as a new default record";
        ASSERT_EQ(1, SR::GetArrayLength(b->styles));
        EXPECT_STREQ("button", Record<GUIStyle>(SR::ArrayGetRef(b->styles, 0)).name.c_str());
        ASSERT_EQ(2, SR::GetArrayLength(b->names));
        EXPECT_EQ(77, SR::ArrayAt<int32_t>(b->names, 1));
    }
};

TEST_F(RecordFields, StreamsInBothByteOrdersGiveTheRecordsBack)
{
    Records* source = Filled();
    // The same flag goes to the writer and the reader. The second round stores each number with
    // its bytes reversed, and the values must still come out equal.
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        ScriptInstanceData data{source, RecordClass("Records"), nullptr};
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(data, bytes, flags));
        // A new target in each round keeps the hook counters below at one; a target read twice
        // would count both reads.
        Records* back = NewRecords();
        ScriptInstanceData into{back, RecordClass("Records"), nullptr};
        ASSERT_TRUE(ReadValueFromBytes(into, bytes, flags));
        ExpectSame(source, back);
        // This type lays the style's script object out in C++ so that its counter field can be
        // read directly.
        typedef SerializationScripts::RecordHolder<GUIStyle> StyleObject;
        EXPECT_EQ(1, reinterpret_cast<StyleObject*>(back->style)->afterReads) << "the style's hook, once per style read";
        EXPECT_EQ(1, reinterpret_cast<StyleObject*>(SR::ArrayGetRef(back->styles, 0))->afterReads);
        EXPECT_EQ(0, reinterpret_cast<StyleObject*>(source->style)->afterReads) << "never on writing";
    }
}

TEST_F(RecordFields, AWriterLeavesNullRecordsNullAndWritesDefaults)
{
    Records* empty = NewRecords();
    ScriptInstanceData data{empty, RecordClass("Records"), nullptr};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, 0));
    // The writer needs a record to write from, but must not store one in the object it writes.
    // Saving would otherwise change the object saved.
    EXPECT_EQ(nullptr, empty->curve);
    EXPECT_EQ(nullptr, empty->style);
    Records* back = NewRecords();
    ScriptInstanceData into{back, RecordClass("Records"), nullptr};
    ASSERT_TRUE(ReadValueFromBytes(into, bytes, 0));
    ASSERT_NE(nullptr, back->style) << "a reader makes the object";
    // Rich text on and two colour keys are what a new style and a new gradient hold, so the null
    // fields were written as real default records and not as zeros.
    EXPECT_TRUE(Record<GUIStyle>(back->style).richText);
    EXPECT_EQ(2, Record<Gradient>(back->gradient).GetColorKeyCount());
}

TEST_F(RecordFields, TypeTreeNodesAndReads)
{
    Records* source = Filled();
    ScriptInstanceData data{source, RecordClass("Records"), nullptr};
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(data, tree, 0);
    const TypeTreeIterator root = tree.Root();
    // The node of a property name has the type "string", yet its one child is an integer called
    // "id". The stored value is the number and not a text.
    EXPECT_STREQ("string", root.FindByPath("name").Type());
    EXPECT_STREQ("int", root.FindByPath("name.id").Type());
    EXPECT_NE(0u, root.FindByPath("name.id").GetNode().metaFlag & kMetaFlagAlign);
    EXPECT_STREQ("AnimationCurve", root.FindByPath("curve").Type());
    // Array elements sit below two extra nodes, "Array" and "data", so a path to an element type
    // has to name both.
    EXPECT_STREQ("Keyframe", root.FindByPath("curve.m_Curve.Array.data").Type());
    EXPECT_STREQ("Gradient", root.FindByPath("gradient").Type());
    EXPECT_STREQ("int", root.FindByPath("offset.m_Top").Type());
    EXPECT_STREQ("GUIStyleState", root.FindByPath("style.m_OnFocused").Type());
    EXPECT_STREQ("GUIStyle", root.FindByPath("styles.Array.data").Type());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, 0));
    Records* back = NewRecords();
    ScriptInstanceData into{back, RecordClass("Records"), nullptr};
    MemoryCacheReader cache(bytes);
    // The reader gets the whole byte range and walks it by the stored tree. Members are matched by
    // name here, unlike in the plain stream, where their order alone decides.
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    TransferRoot(into, reader);
    ExpectSame(source, back);
}

TEST_F(RecordFields, JsonGivesTheRecordsBackAndNamesTheirMembers)
{
    Records* source = Filled();
    // Filled sets no font and ExpectSame does not look at it, so the font reference is set here
    // and checked separately after the read.
    Record<GUIStyle>(source->style).font.instanceID = 31;
    std::string json;
    ASSERT_TRUE(ToJson(source, RecordClass("Records"), nullptr, false, json));
    // The fragments cover one form each: a property name as an object with its number, a curve key
    // with its version, a font reference by instance ID. "ctime7" is written although the gradient
    // uses only two colour keys, so unused keys are stored too.
    for (const char* member : {"\"name\":{\"id\":1234}", "\"m_Curve\":[{\"serializedVersion\":\"2\",\"time\":0.0", "\"m_Font\":{\"instanceID\":31}",
                               "\"m_Bottom\":4", "\"ctime7\":0", "\"m_RichText\":false"})
        EXPECT_NE(std::string::npos, json.find(member)) << member << " in " << json;
    Records* back = NewRecords();
    ASSERT_TRUE(FromJsonOverwrite(json.data(), json.size(), back, RecordClass("Records"), nullptr));
    ExpectSame(source, back);
    EXPECT_EQ(31, Record<GUIStyle>(back->style).font.instanceID);

    // Members the text lacks take a new style's values, not what the field held.
    const std::string partial = "{\"style\":{\"m_FontSize\":9}}";
    ASSERT_TRUE(FromJsonOverwrite(partial.data(), partial.size(), back, RecordClass("Records"), nullptr));
    // Before this read the style had font size 17 and rich text off. The text gives only the size,
    // so 9 comes from the text and rich text goes back on.
    EXPECT_EQ(9, Record<GUIStyle>(back->style).fontSize);
    EXPECT_TRUE(Record<GUIStyle>(back->style).richText);
    EXPECT_STREQ("", Record<GUIStyle>(back->style).name.c_str());
    EXPECT_EQ(4, Record<RectOffset>(back->offset).bottom) << "a field the text lacks is left alone";

    // A gradient without its version is of the first form: byte colours.
    const std::string older = "{\"gradient\":{\"key1\":{\"r\":255,\"g\":51,\"b\":0,\"a\":255},\"m_NumColorKeys\":2}}";
    ASSERT_TRUE(FromJsonOverwrite(older.data(), older.size(), back, RecordClass("Records"), nullptr));
    // Byte colours are divided by 255: 255 gives 1, 51 gives 0.2 and 0 stays 0.
    EXPECT_EQ(ColorRGBAf(1, 0.2f, 0, 1), Record<Gradient>(back->gradient).GetKey(1));
    const std::string current = "{\"gradient\":{\"serializedVersion\":\"2\",\"key1\":{\"r\":0.5,\"g\":1,\"b\":0,\"a\":1}}}";
    ASSERT_TRUE(FromJsonOverwrite(current.data(), current.size(), back, RecordClass("Records"), nullptr));
    // With version "2" the members are already fractions and are taken as they are. Dividing them
    // again would turn 0.5 into about 0.002.
    EXPECT_EQ(ColorRGBAf(0.5f, 1, 0, 1), Record<Gradient>(back->gradient).GetKey(1));
}

// A stored offset that has only "m_Left" gives the stored left and the
// defaults, not what the field held; a field the data lacks stays null.
TEST_F(RecordFields, ATypeTreeReadTakesMissingChildrenFromADefaultRecord)
{
    TypeTree tree(kMemTypeTree);
    {
        int32_t left = 0;
        TypeTreeGenerator generator(tree, 0);
        // Builds the tree by hand as Base, offset, m_Left. Each BeginTransfer needs its
        // EndTransfer, the inner one first, or later nodes would land under the wrong parent.
        generator.BeginTransfer("Base", "Holder", nullptr, 0);
        generator.BeginTransfer("offset", "RectOffset", nullptr, 0);
        generator.Transfer(left, "m_Left");
        generator.EndTransfer();
        generator.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    int32_t left = 42;
    // The four bytes are all the data there is, matching the single integer leaf of the tree. The
    // value 42 comes from here; the zero passed to the generator above serves only to give the
    // leaf its type.
    bytes.resize_initialized(4);
    std::memcpy(bytes.data(), &left, 4);

    Records* back = NewRecords();
    back->offset = NewHolder("RectOffset");
    // The old values are all nonzero, so a member that was left alone can be told from one reset
    // to its default: right must become 0 and not stay 2, bottom must become 0 and not stay 4.
    Record<RectOffset>(back->offset) = RectOffset{1, 2, 3, 4};
    ScriptInstanceData into{back, RecordClass("Records"), nullptr};
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    TransferRoot(into, reader);
    const RectOffset& read = Record<RectOffset>(back->offset);
    EXPECT_EQ(42, read.left);
    EXPECT_EQ(0, read.right);
    EXPECT_EQ(0, read.bottom);
    // The tree has no node for these fields, so the reader does not touch them. The plain stream
    // reader, which expects every field in the data, makes objects for them.
    EXPECT_EQ(nullptr, back->curve);
    EXPECT_EQ(nullptr, back->style);
}

// A remap pass leaves no record field null, and visits a style's nine
// references in order, writing the answers back only when asked.
TEST_F(RecordFields, RemapFillsNullRecordsAndRewritesStyleReferences)
{
    // Notes each ID it is asked about and answers with that ID plus 1000. The answer is the same
    // in both rounds, so any difference in the stored IDs comes from the pass itself.
    struct Map : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1000;
        }
    } map;
    for (bool readBack : {false, true})
    {
        Records* r = NewRecords();
        r->style = NewHolder("GUIStyle");
        GUIStyle& style = Record<GUIStyle>(r->style);
        // The eight states get the IDs 10 to 17 and the font 99. With distinct numbers the visited
        // list shows the order as well as the count.
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            style.states[i].background.instanceID = 10 + i;
        style.font.instanceID = 99;
        // The functor is shared by both rounds, so the IDs of the first must go before the second.
        map.seen.clear();
        ReferenceRemapTransfer remap(0, readBack);
        remap.SetGenerateIDFunctor(&map);
        TransferScriptInstance(remap, r, RecordClass("Records"), nullptr);
        // The curve, gradient and offset made during the pass add nothing to the list, because
        // they hold no references. Only the style's own nine appear.
        EXPECT_EQ((std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 99}), map.seen);
        EXPECT_EQ(readBack ? 1099 : 99, Record<GUIStyle>(r->style).font.instanceID);
        EXPECT_EQ(readBack ? 1010 : 10, Record<GUIStyle>(r->style).states[GUIStyle::kNormal].background.instanceID);
        // These fields were null before the pass and are filled in both rounds. Even a pass that
        // writes no answers back changes the object in this way.
        EXPECT_NE(nullptr, r->curve);
        EXPECT_NE(nullptr, r->gradient);
        EXPECT_NE(nullptr, r->offset);
    }
}
// Damaged record data (cut short, bytes changed, key counts and string
// lengths among them) through the stream, type-tree and JSON readers.
TEST_F(RecordFields, DamagedRecordDataNeverFaults)
{
    Records* source = Filled();
    ScriptInstanceData data{source, RecordClass("Records"), nullptr};
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(data, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, 0));
    std::string json;
    ASSERT_TRUE(ToJson(source, RecordClass("Records"), nullptr, false, json));
    // The variable sets the number of cases; zero or text that is no number gives one case, and
    // without it 300 are run.
    const char* env = std::getenv("VR_SCRIPT_FIELDS_FUZZ_RUNS");
    const int cases = env ? std::max(1, std::atoi(env)) : 300;
    // Reports about the damaged input go into the capture for the length of the loop.
    ConsoleCapture quiet;
    std::mt19937 random(4321);
    for (int i = 0; i < cases; ++i)
    {
        // Each case starts again from the good bytes and text, so damage does not build up from
        // one case to the next.
        dynamic_array<uint8_t> stream(bytes);
        std::string text = json;
        // Makes one to six rounds of edits. The loop ends early once the stream is empty, since
        // the position below is taken modulo its size and a size of zero cannot divide.
        for (int k = 1 + int(random() % 6); k > 0 && !stream.empty(); --k)
        {
            const size_t character = random() % text.size();
            // One time in three, up to eight characters are removed; otherwise one is replaced by
            // a character that matters to JSON. An erase that reaches past the end stops at the
            // end.
            if (random() % 3 == 0)
                text.erase(character, 1 + random() % 8);
            else
                text[character] = "{}[]\",:0-9e"[random() % 11];
            // An opening brace is put back when the text has run empty, so the next round's modulo
            // has a size to divide by.
            if (text.empty())
                text.push_back(char(0x7b));
            const size_t at = random() % stream.size();
            // One time in five the stream is cut at the chosen position, which may be 0; otherwise
            // that one byte is changed.
            if (random() % 5 == 0)
                stream.resize_uninitialized(at);
            else
                stream[at] = uint8_t(random());
        }
        // The result is ignored, because some damaged texts are still valid JSON. What counts is
        // that the call returns.
        FromJsonOverwrite(text.data(), text.size(), NewRecords(), RecordClass("Records"), nullptr);
        ScriptInstanceData into{NewRecords(), RecordClass("Records"), nullptr};
        // Odd cases read the bytes in the wrong order, which makes lengths huge: the 5 in front of
        // "label" becomes 83886080.
        ReadValueFromBytes(into, stream, (i & 1) ? uint32_t(kSwapEndianess) : 0u);
        ScriptInstanceData checked{NewRecords(), RecordClass("Records"), nullptr};
        MemoryCacheReader cache(stream);
        // The tree is the good one and only the bytes are damaged, so the lengths and counts the
        // reader meets may not fit the data left.
        TypeTreeReader reader(tree.Root(), &cache, 0, stream.size(), 0, kMemTempAlloc);
        TransferRoot(checked, reader);
        // Each case drops several script objects. Collecting after every 64th, four times in 300
        // cases, also runs the collector over objects that were filled from damaged data.
        if (i % 64 == 63)
            SR::CollectGarbage();
    }
}
} // namespace
