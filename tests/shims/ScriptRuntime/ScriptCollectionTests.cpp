/*
 * Checks the generic stack, dictionary, hash set and list through the runtime's C++ functions,
 * which take and return elements by address, whatever their type. The first tests compare the C++
 * records with the class metadata and use garbage collections to see which elements stay alive.
 * The hashed collections are then run against a std::map and probed with text and object keys, and
 * the list is sorted with native comparisons, with delegates and by default order. Objects that
 * must outlive a collection are held by a GC handle, directly or through a collection.
 */
#include "tests/shims/ScriptRuntime/TestModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace ScriptRuntime;
using namespace RuntimeTests;

namespace
{
Class* Int32() { return FindCorlibClass("System", "Int32"); }
Class* StringClass() { return FindCorlibClass("System", "String"); }

// Makes a new String at each call, so a lookup with its result succeeds by equal text and not by
// the same pointer. The longest text, "n-2147483648", needs 13 of the 16 bytes.
String* NameOf(int32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "n%d", int(i));
    return NewString(text);
}

// Each generic collection's C++ record must sit where the class's fields are laid out.
TEST_F(ScriptRuntimeTest, CollectionRecordsMatchTheirClassLayouts)
{
    Class* node = ClassNamed("Test.Node");
    Class* str = StringClass();
    StackObject* stack = NewStack(node);
    DictionaryObject* dictionary = NewDictionary(str, node);
    // Byte distance from the start of the object, header included, which is how GetFieldOffset
    // counts too.
    auto offset = [](const void* object, const void* field) {
        return int32_t(static_cast<const char*>(field) - static_cast<const char*>(object));
    };
    EXPECT_EQ(GetFieldOffset(GetFieldByName(stack->klass, "_array")), offset(stack, &stack->array));
    EXPECT_EQ(GetFieldOffset(GetFieldByName(stack->klass, "_version")), offset(stack, &stack->version));
    EXPECT_EQ(GetFieldOffset(GetFieldByName(dictionary->klass, "_values")), offset(dictionary, &dictionary->values));
    EXPECT_EQ(GetFieldOffset(GetFieldByName(dictionary->klass, "_version")), offset(dictionary, &dictionary->version));
    // The array type follows the generic argument: a dictionary from String to Test.Node stores
    // its values in a Test.Node[].
    EXPECT_EQ(GetTypeName(GetFieldType(GetFieldByName(dictionary->klass, "_values"))), "Test.Node[]");
    HashSetObject* set = NewHashSet(str);
    EXPECT_EQ(GetFieldOffset(GetFieldByName(set->klass, "_freeCount")), offset(set, &set->freeCount));
}

// Keys and values held only by collections survive a collection; removed ones do not stay referenced.
TEST_F(ScriptRuntimeTest, CollectionsKeepTheirElementsAliveAndReleaseRemovedOnes)
{
    Class* node = ClassNamed("Test.Node");
    DictionaryObject* byName = NewDictionary(StringClass(), node);
    StackObject* stack = NewStack(node);
    // Handles go to the two collections alone. The nodes and key strings are reachable just
    // through them, so their survival depends on the collector walking the backing arrays.
    const uint32_t keepDictionary = NewGCHandle(byName, kHandleStrong);
    const uint32_t keepStack = NewGCHandle(stack, kHandleStrong);
    uint32_t weakRemoved = 0;
    for (int32_t i = 0; i < 40; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(node));
        n->id = i;
        String* key = NameOf(i);
        DictionaryAdd(byName, &key, &n);
        StackPush(stack, &n);
        // The weak handle watches node 7 without keeping it alive, and reads null once the node
        // has been collected.
        if (i == 7) weakRemoved = NewGCHandle(n, kHandleWeak);
    }
    String* seven = NewString("n7");
    EXPECT_TRUE(HashedRemove(byName, &seven));
    // Popping 33 of the 40 takes ids 39 down to 7 and leaves 0 to 6. With the dictionary entry
    // removed as well, node 7 has no reference left unless a vacated slot still holds one.
    for (int i = 0; i < 33; ++i) StackPop(stack, nullptr); // 7 is popped last of these
    EXPECT_TRUE(CollectGarbage());
    EXPECT_EQ(GetGCHandleTarget(weakRemoved), nullptr) << "no stale slot keeps a removed element";
    EXPECT_EQ(HashedCount(byName), 39);
    for (int32_t i = 0; i < 40; ++i)
    {
        String* key = NameOf(i);
        // The result is the address of the value slot, or null when the key is absent, so a node
        // is reached through a Node**.
        void* value = DictionaryFind(byName, &key);
        if (i == 7) EXPECT_EQ(value, nullptr);
        else ASSERT_NE(value, nullptr) << i;
        if (value)
        {
            EXPECT_EQ((*static_cast<Node**>(value))->id, i);
        }
    }
    EXPECT_EQ(stack->size, 7);
    EXPECT_EQ((*static_cast<Node**>(StackPeek(stack)))->id, 6);
    FreeGCHandle(keepDictionary);
    FreeGCHandle(keepStack);
    FreeGCHandle(weakRemoved);
}

// An element taken out of the middle of a stack: the ones above move down in
// order, and the slot left at the top no longer keeps an element alive.
TEST_F(ScriptRuntimeTest, AStackElementRemovedFromTheMiddleKeepsTheOrderAndIsReleased)
{
    Class* node = ClassNamed("Test.Node");
    StackObject* stack = NewStack(node);
    const uint32_t keepStack = NewGCHandle(stack, kHandleStrong);
    uint32_t weakRemoved = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(node));
        n->id = i;
        StackPush(stack, &n);
        if (i == 4) weakRemoved = NewGCHandle(n, kHandleWeak);
    }
    // Indexes count from the bottom. Ids 0 1 2 3 4 become 0 2 3 4, where index 3 is node 4, the
    // one under the weak handle. Removing it leaves 0 2 3, so index 3 now equals the size and is
    // refused, as is -1.
    StackRemoveAt(stack, 1);
    StackRemoveAt(stack, 3); // the top
    EXPECT_THROW(StackRemoveAt(stack, 3), ScriptThrow);
    EXPECT_THROW(StackRemoveAt(stack, -1), ScriptThrow);
    EXPECT_TRUE(CollectGarbage());
    EXPECT_EQ(GetGCHandleTarget(weakRemoved), nullptr) << "no stale slot keeps a removed element";
    std::vector<int32_t> popped;
    while (stack->size > 0)
    {
        Node* n = nullptr;
        StackPop(stack, &n);
        popped.push_back(n->id);
    }
    EXPECT_EQ(popped, (std::vector<int32_t>{3, 2, 0}));
    FreeGCHandle(keepStack);
    FreeGCHandle(weakRemoved);
}

// A random mix of operations against a std::map model, with removals reusing freed slots.
TEST_F(ScriptRuntimeTest, DictionaryAndHashSetFollowAModelThroughAddsRemovesAndClears)
{
    // The dictionary and the set get the same keys throughout, so one model can check the contents
    // of both.
    DictionaryObject* d = NewDictionary(Int32(), Int32());
    HashSetObject* s = NewHashSet(Int32());
    std::map<int32_t, int32_t> model;
    // The fixed seed repeats the same sequence of operations in each run, so a failing step can be
    // reproduced.
    std::mt19937 rng(44);
    for (int step = 0; step < 4000; ++step)
    {
        // Keys fall in -40 to 56, just 97 of them, so 4000 steps keep meeting keys that were added
        // or removed before. Negative keys are included on purpose of coverage, and values span
        // the whole int32 range.
        const int32_t key = int32_t(rng() % 97) - 40, value = int32_t(rng());
        switch (rng() % 8)
        {
        case 0: case 1: case 2:
            DictionarySet(d, &key, &value);
            // Compared before the model is written: model[key] = value inserts the key, after
            // which count would say it had been there all along.
            EXPECT_EQ(HashSetAdd(s, &key), !model.count(key));
            model[key] = value;
            break;
        case 3: case 4:
            EXPECT_EQ(HashedRemove(d, &key), model.count(key) == 1);
            // The erase belongs in this second check. Done earlier, it would spoil the model.count
            // that the dictionary's result is compared with.
            EXPECT_EQ(HashedRemove(s, &key), model.erase(key) == 1);
            break;
        case 5:
            // DictionaryAdd refuses a key that is present, where DictionarySet overwrites it.
            // After the throw the model is left alone, so the count checks below also show that
            // the refused add changed nothing.
            if (model.count(key))
            {
                EXPECT_THROW(DictionaryAdd(d, &key, &value), ScriptThrow);
            }
            else
            {
                DictionaryAdd(d, &key, &value);
                HashSetAdd(s, &key);
                model[key] = value;
            }
            break;
        case 6:
            // Clearing happens in about one step of 400, which leaves the collections time to fill
            // up in between.
            if (rng() % 50 == 0)
            {
                HashedClear(d);
                HashedClear(s);
                model.clear();
            }
            break;
        default:
        {
            const void* found = DictionaryFind(d, &key);
            // Fatal on a mismatch, which also protects the model: model[key] below would insert a
            // missing key.
            ASSERT_EQ(found != nullptr, model.count(key) == 1) << key;
            if (found)
            {
                EXPECT_EQ(*static_cast<const int32_t*>(found), model[key]);
            }
            EXPECT_EQ(HashedContains(s, &key), model.count(key) == 1);
        }
        }
        // Checked after each step, so that the run stops at the first operation that makes the
        // counts differ.
        ASSERT_EQ(HashedCount(d), int32_t(model.size()));
        ASSERT_EQ(HashedCount(s), int32_t(model.size()));
    }
    std::map<int32_t, int32_t> walked;
    // Starting from -1, each call gives the next occupied slot, and a negative result ends the
    // walk. Slots emptied by removals must be skipped, or stale keys would turn up in walked. Slot
    // order does not matter, as std::map sorts the keys.
    for (int32_t slot = HashedNextSlot(d, -1); slot >= 0; slot = HashedNextSlot(d, slot))
        walked[ArrayAt<int32_t>(d->keys, slot)] = ArrayAt<int32_t>(d->values, slot);
    EXPECT_EQ(walked, model);
}

// Texts of every length up to a few hashed words, and texts that differ only
// in one character of the word-sized steps or of the tail, each found by an
// equal copy and missed by its neighbours.
TEST_F(ScriptRuntimeTest, TextKeysAreFoundByContentAtEveryLength)
{
    DictionaryObject* d = NewDictionary(StringClass(), Int32());
    std::vector<std::u16string> texts;
    // When changed equals length the text stays all 'a'. Length 3 gives four texts: one changed at
    // each of its three positions and one unchanged. Length 0 gives the empty text.
    for (size_t length = 0; length <= 21; ++length)
        for (size_t changed = 0; changed <= length; ++changed)
        {
            std::u16string t(length, u'a');
            if (changed < length) t[changed] = u'\u00e9'; // a character whose high byte is not zero
            texts.push_back(t);
        }
    // DictionaryAdd throws on a repeated key, so the texts must be distinct. Each one's index in
    // the sorted vector becomes its value.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        String* key = NewStringUtf16(texts[i].data(), texts[i].size());
        const int32_t value = int32_t(i);
        DictionaryAdd(d, &key, &value);
    }
    ASSERT_EQ(HashedCount(d), int32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
    {
        String* copy = NewStringUtf16(texts[i].data(), texts[i].size());
        const void* found = DictionaryFind(d, &copy);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*static_cast<const int32_t*>(found), int32_t(i));
    }
    // One character longer than the longest stored text and equal to it up to there, so a
    // comparison that ignored the length would wrongly find it.
    const std::u16string longer(22, u'a');
    String* missing = NewStringUtf16(longer.data(), longer.size());
    EXPECT_EQ(DictionaryFind(d, &missing), nullptr);
}

TEST_F(ScriptRuntimeTest, KeysCompareByContentForStringsAndByIdentityForOtherObjects)
{
    Class* node = ClassNamed("Test.Node");
    HashSetObject* names = NewHashSet(StringClass());
    String* a = NewString("key");
    String* b = NewString("key");
    EXPECT_TRUE(HashSetAdd(names, &a));
    EXPECT_FALSE(HashSetAdd(names, &b)) << "equal text is the same key";
    HashSetObject* nodes = NewHashSet(node);
    Object* x = NewObject(node);
    Object* y = NewObject(node);
    EXPECT_TRUE(HashSetAdd(nodes, &x));
    EXPECT_TRUE(HashSetAdd(nodes, &y)) << "equal fields are not the same object";
    Object* none = nullptr;
    EXPECT_THROW(HashSetAdd(nodes, &none), ScriptThrow) << "a null key is refused";
    // A String passed as Object* compiles, so the set has to check the element's class at run
    // time. The count of 2 below shows that neither refused key was stored.
    Object* wrongType = NewString("not a node");
    EXPECT_THROW(HashSetAdd(nodes, &wrongType), ScriptThrow) << "stores are type-checked";
    EXPECT_EQ(HashedCount(nodes), 2);

    // An empty stack answers both Peek and Pop with an exception, even when the caller does not
    // want the popped element.
    StackObject* stack = NewStack(Int32());
    EXPECT_THROW(StackPeek(stack), ScriptThrow);
    EXPECT_THROW(StackPop(stack, nullptr), ScriptThrow);
}

// Positive when b is larger, which puts larger values first. The subtraction cannot overflow here,
// since the list's values lie between 0 and 49299.
int32_t CompareDescending(const void* a, const void* b, void*)
{
    return *static_cast<const int32_t*>(b) - *static_cast<const int32_t*>(a);
}

// Copies the elements out so they can be compared after the list changes. It reads each one as an
// int32, so the list must hold Int32.
std::vector<int32_t> Contents(ListObject* list)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < ListCount(list); ++i) out.push_back(*static_cast<int32_t*>(ListElementAddress(list, i)));
    return out;
}

TEST_F(ScriptRuntimeTest, ListSortIsStableAndSurvivesAnyComparison)
{
    ListObject* list = NewList(Int32());
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i)
    {
        // Key 17 at position 5 becomes 17005. The comparison below sees just the 17, so full
        // values in ascending order prove that equal keys kept their positions.
        const int32_t v = int32_t(rng() % 50) * 1000 + i; // thousands: the key; units: the original position
        ListAdd(list, &v);
    }
    ListSort(list, [](const void* a, const void* b, void*) {
        return *static_cast<const int32_t*>(a) / 1000 - *static_cast<const int32_t*>(b) / 1000;
    }, nullptr);
    const std::vector<int32_t> sorted = Contents(list);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << "equal keys keep their order";

    // A comparison that answers at random must neither overrun nor lose or repeat an element.
    ListSort(list, [](const void*, const void*, void* r) { return int((*static_cast<std::mt19937*>(r))() % 3) - 1; }, &rng);
    // Each value contains its own position, so all 300 differ. Once sorted again, the list must
    // equal the earlier result, which would expose a lost or repeated element.
    std::vector<int32_t> shuffled = Contents(list);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, sorted);

    ListSort(list, &CompareDescending, nullptr);
    std::vector<int32_t> descending = Contents(list);
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    // Without a comparison the list uses the default order of its element type, ascending for
    // Int32.
    ListSort(list);
    EXPECT_EQ(Contents(list), sorted);

    ListRemoveAt(list, 0);
    EXPECT_EQ(Contents(list), std::vector<int32_t>(sorted.begin() + 1, sorted.end()));
    // The count is one past the last index, so it is out of range.
    EXPECT_THROW(ListElementAddress(list, ListCount(list)), ScriptThrow);
    ListClear(list);
    EXPECT_EQ(ListCount(list), 0);
}

TEST_F(ScriptRuntimeTest, ListSortCallsAComparisonDelegateAndAThrowingOneLeavesTheListAsItWas)
{
    Class* int32 = Int32();
    // Comparison`1 is the open generic with one type parameter; it is closed over Int32 to match
    // the list's elements.
    Class* comparisonClass = GetGenericInstance(FindCorlibClass("System", "Comparison`1"), &int32, 1);
    ASSERT_NE(comparisonClass, nullptr);
    Class* probe = ClassNamed("Test.Probe");
    ListObject* list = NewList(int32);
    for (int32_t v : {4, 1, 3, 5, 2}) ListAdd(list, &v);
    ListSort(list, NewDelegate(comparisonClass, nullptr, FindMethod(probe, "CompareReversed", 2)));
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{5, 4, 3, 2, 1}));
    // The list is in the order 5 to 1 from the sort before, and must still be when the exception
    // comes out: no partly sorted state may show.
    EXPECT_THROW(ListSort(list, NewDelegate(comparisonClass, nullptr, FindMethod(probe, "CompareOrThrow", 2))), ScriptThrow);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{5, 4, 3, 2, 1}));
    // The cast selects the delegate overload, as a bare nullptr would not say which kind of
    // comparison is meant.
    EXPECT_THROW(ListSort(list, static_cast<DelegateObject*>(nullptr)), ScriptThrow);
}

TEST_F(ScriptRuntimeTest, DefaultSortOrdersFloatsWithNaNFirstAndStringsOrdinally)
{
    ListObject* floats = NewList(FindCorlibClass("System", "Single"));
    // NaN is neither less than, equal to nor greater than another float, so the default order must
    // give it a place of its own. The result is NaN, -1, 0, 2.5.
    for (float f : {2.5f, std::nanf(""), -1.0f, 0.0f}) ListAdd(floats, &f);
    ListSort(floats);
    float out[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&out[i], ListElementAddress(floats, i), sizeof(float));
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[3], 2.5f);

    ListObject* strings = NewList(StringClass());
    // The null entry is stored as a null reference and must sort first without being read. The
    // others follow by character code: "B" is 0x42, "a" is 0x61 and "b" is 0x62.
    for (const char* s : {"b", "B", "a", static_cast<const char*>(nullptr)})
    {
        String* value = s ? NewString(s) : nullptr;
        ListAdd(strings, &value);
    }
    ListSort(strings);
    EXPECT_EQ(*static_cast<String**>(ListElementAddress(strings, 0)), nullptr);
    EXPECT_EQ(StringToUtf8(*static_cast<String**>(ListElementAddress(strings, 1))), "B");
    EXPECT_EQ(StringToUtf8(*static_cast<String**>(ListElementAddress(strings, 3))), "b");

    ListObject* nodes = NewList(ClassNamed("Test.Node"));
    Object* n = NewObject(ClassNamed("Test.Node"));
    ListAdd(nodes, &n);
    // A second element gives the sort a pair to compare. It is the same object, and even then the
    // sort is refused.
    ListAdd(nodes, &n);
    EXPECT_THROW(ListSort(nodes), ScriptThrow) << "objects have no default order";
}
} // namespace
