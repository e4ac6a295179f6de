// The generic collections scripts use: List`1, Stack`1, Dictionary`2 and HashSet`1.
// Elements are moved as raw bytes of the element size: no collection runs while
// script code does, so a reference copied between arrays needs no barrier.
#include "shims/ScriptRuntime/ScriptInternal.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace ScriptRuntime
{
namespace
{
// Looks the definition up by its metadata name, in which the number after the backquote counts the
// type parameters: List`1 has one, Dictionary`2 two.
Class* Generic(const char* name) { return FindCorlibClass("System.Collections.Generic", name); }

Class* ArgumentOf(const Object* o, size_t index)
{
    if (!o) ThrowNullReference();
    return GetGenericArgument(o->klass, index);
}

// The element argument always points at the element's storage. For a value class that is the value
// itself, copied as elementSize bytes; for a reference class it is a variable holding the
// reference, so it is read through once and stored by ArraySetRef.
void Store(Array* a, intptr_t index, const void* element)
{
    if (a->klass->elementClass->valueType) std::memcpy(ArrayElementAddress(a, index), element, size_t(a->klass->elementSize));
    else ArraySetRef(a, index, *static_cast<Object* const*>(element));
}

// Refuses a reference of the wrong class before anything changes.
void CheckStorable(const Class* element, const void* value)
{
    // Table leaves valueClass null for a set, so a dictionary write that is handed a set ends
    // here, before a slot is taken.
    if (!element) ThrowSystemException("InvalidOperationException", "A hash set holds no values.");
    if (element->valueType) return;
    const Object* o = *static_cast<Object* const*>(value);
    // A null reference fits any reference class, and an exact class match skips the longer
    // assignability test.
    if (o && o->klass != element && !IsAssignableFrom(element, o->klass))
        ThrowSystemException("ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
}

// Clears slots that no longer hold an element, so a stale reference does not keep its object
// alive. A null array is accepted because a set has no values array and HashedClear passes its
// arrays without looking.
void ZeroRange(Array* a, intptr_t from, intptr_t count)
{
    if (!a || count <= 0) return;
    std::memset(static_cast<char*>(ArrayData(a)) + size_t(from) * size_t(a->klass->elementSize), 0,
                size_t(count) * size_t(a->klass->elementSize));
}

// A copy of the first `used` elements in a new array of `capacity`.
Array* Grown(Array* old, Class* element, intptr_t used, intptr_t capacity)
{
    // The new array is always a separate one, so an element address handed out earlier still
    // points into the old array and must be fetched again after growth.
    Array* a = NewArray(element, capacity);
    if (old && used > 0) std::memcpy(ArrayData(a), ArrayData(old), size_t(used) * size_t(a->klass->elementSize));
    return a;
}

// An empty collection starts at 4 and then doubles: 0, 4, 8, 16. Table relies on this sequence,
// since Find masks the hash when the bucket count is a power of two.
intptr_t NextCapacity(intptr_t current) { return current < 4 ? 4 : current * 2; }

[[noreturn]] void ThrowOutOfRange(const char* message) { ThrowSystemException("ArgumentOutOfRangeException", message); }

Class* ElementOfList(const ListObject* list) { return ArgumentOf(list, 0); }

// Makes no check of its own against size; ListElementAddress does that first, because items is
// usually longer than the list.
void* ListSlot(ListObject* list, int32_t index) { return ArrayElementAddress(list->items, index); }

// Texts hash eight bytes at a time with a multiply-xorshift mix: a byte-wise
// mix over them was most of a lookup's cost. Any function of the characters
// alone keeps equal texts in one bucket.
int32_t TextHash(std::u16string_view text)
{
    const char* p = reinterpret_cast<const char*>(text.data());
    size_t n = text.size() * sizeof(char16_t);
    // The byte length goes into the seed because the tail below is padded with zeros; without it,
    // a text and the same text followed by a zero character could feed identical words to the mix.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(n);
    auto mix = [&h](uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8)
    {
        uint64_t word;
        // The copy reads eight bytes without assuming that the characters are aligned for a 64-bit
        // load.
        std::memcpy(&word, p, 8);
        mix(word);
    }
    // Up to six bytes can be left. A text of 5 characters is 10 bytes: one full word above, then a
    // 2-byte tail in a zeroed word.
    if (n > 0)
    {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h = (h ^ (h >> 29)) * 0x94d049bb133111ebull;
    // The top bit is cleared so that a hash is never negative: HashedRemove writes -1 into hashes
    // to mark a freed slot, and bucket remainders must not be negative.
    return int32_t((h ^ (h >> 32)) & 0x7fffffffu);
}

// Equal texts, compared eight bytes at a time without a library call for short keys.
bool SameText(std::u16string_view x, std::u16string_view y)
{
    // Equal lengths are needed before the loops, which step through both texts using the size of
    // the first alone.
    if (x.size() != y.size()) return false;
    const char* a = reinterpret_cast<const char*>(x.data());
    const char* b = reinterpret_cast<const char*>(y.data());
    size_t n = x.size() * sizeof(char16_t);
    for (; n >= 8; a += 8, b += 8, n -= 8)
    {
        uint64_t u, v;
        std::memcpy(&u, a, 8);
        std::memcpy(&v, b, 8);
        if (u != v) return false;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// A key text's characters, read in place (keys are never null here).
std::u16string_view KeyText(const Object* o)
{
    // The view points into the string object and copies nothing, so it may be used only while that
    // object lives.
    auto* s = const_cast<String*>(static_cast<const String*>(o));
    return {Chars(s), size_t(s->length)};
}
} // namespace

// ---- List`1 ----------------------------------------------------------------------------

ListObject* NewList(Class* elementClass, int32_t capacity)
{
    if (capacity < 0) ThrowOutOfRange("capacity");
    Class* k = GetGenericInstance(Generic("List`1"), &elementClass, 1);
    auto* list = static_cast<ListObject*>(NewObject(k));
    // The items array exists from the start, even with capacity 0; the first ListAdd then replaces
    // it with one of 4.
    list->items = NewArray(elementClass, capacity);
    return list;
}

int32_t ListCount(const ListObject* list) { return list ? list->size : 0; }

// The address points into the items array and stays right only until the list grows, removes an
// element or is sorted. An index between size and the array's length is refused although the slot
// exists.
void* ListElementAddress(ListObject* list, int32_t index)
{
    if (!list) ThrowNullReference();
    if (index < 0 || index >= list->size) ThrowOutOfRange("index");
    return ListSlot(list, index);
}

void ListAdd(ListObject* list, const void* element)
{
    if (!list) ThrowNullReference();
    // Growth comes before the store and only when the array is full, so slot size is inside the
    // array below. With 4 elements in 4 slots, the fifth add copies them into an array of 8.
    if (list->size >= GetArrayLength(list->items))
        list->items = Grown(list->items, ElementOfList(list), list->size, NextCapacity(GetArrayLength(list->items)));
    Store(list->items, list->size, element);
    ++list->size;
    ++list->version;
}

void ListRemoveAt(ListObject* list, int32_t index)
{
    // ListElementAddress also makes the null and range checks, so the byte counts below cannot go
    // negative.
    char* at = static_cast<char*>(ListElementAddress(list, index));
    const size_t size = size_t(list->items->klass->elementSize);
    // The ranges overlap, hence memmove. Removing index 1 of 5 moves elements 2 to 4 down to 1 to
    // 3; slot 4 then holds a duplicate, which ZeroRange clears once size is 4.
    std::memmove(at, at + size, size_t(list->size - index - 1) * size);
    --list->size;
    ZeroRange(list->items, list->size, 1);
    ++list->version;
}

void ListClear(ListObject* list)
{
    if (!list) ThrowNullReference();
    ZeroRange(list->items, 0, list->size); // the collector must not keep what was in it
    list->size = 0;
    ++list->version;
}

// Sorts with a callback that gets the addresses of two elements and the context. The sort is
// stable: the right-hand element goes first only when it compares less, so equal elements keep
// their order.
void ListSort(ListObject* list, ElementComparison compare, void* context)
{
    if (!list) ThrowNullReference();
    const size_t n = size_t(list->size);
    if (n < 2) return;
    const size_t size = size_t(list->items->klass->elementSize);
    char* data = static_cast<char*>(ArrayData(list->items));
    // Bottom-up merge sort of positions: every loop is bounded by the counts
    // whatever the comparison answers, and the elements move only at the end.
    std::vector<uint32_t> order(n), merged(n);
    for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
    // Each pass merges neighbouring runs of width positions into runs twice as long. With 5
    // elements, width 4 merges positions 0 to 3 with position 4 alone; std::min cuts the last runs
    // at n.
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, out = lo;
            while (i < mid && j < hi)
                merged[out++] = compare(data + order[j] * size, data + order[i] * size, context) < 0 ? order[j++] : order[i++];
            while (i < mid) merged[out++] = order[i++];
            while (j < hi) merged[out++] = order[j++];
        }
        // The merged positions become the input of the next pass, so order holds the result
        // whichever pass was the last.
        order.swap(merged);
    }
    // The elements are gathered in a second buffer because writing them straight into data would
    // overwrite some not yet read. An exception from the comparison leaves before this point, with
    // the list unchanged.
    std::vector<char> sorted(n * size);
    for (size_t i = 0; i < n; ++i) std::memcpy(sorted.data() + i * size, data + order[i] * size, size);
    std::memcpy(data, sorted.data(), n * size);
    ++list->version;
}

void ListSort(ListObject* list, DelegateObject* comparison)
{
    if (!comparison) Throw(NewArgumentNullException("comparison"));
    if (!list) ThrowNullReference();
    struct Context
    {
        DelegateObject* comparison;
        bool values;
    } context{comparison, ElementOfList(list)->valueType};
    // The lambda captures nothing so that it converts to a plain function pointer; the delegate
    // and the element kind travel through context, which can live on the stack because the sort
    // finishes before this returns.
    ListSort(
        list,
        [](const void* a, const void* b, void* c) {
            auto* ctx = static_cast<Context*>(c);
            void* args[2] = {const_cast<void*>(a), const_cast<void*>(b)};
            // A value element is passed to the delegate by address, a reference element as the
            // object itself, so one level of indirection is removed for references.
            if (!ctx->values)
                for (void*& arg : args) arg = *static_cast<Object**>(arg);
            ExceptionObject* exception = nullptr;
            Object* result = InvokeDelegate(ctx->comparison, args, &exception);
            if (exception) Throw(exception);
            // The delegate's Int32 answer arrives boxed; a null result counts as equal.
            return result ? *static_cast<int32_t*>(Unbox(result)) : 0;
        },
        &context);
}

namespace
{
template <class T> int CompareNumbers(const void* a, const void* b, void*)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if constexpr (std::is_floating_point_v<T>)
    {
        // NaN sorts first, as the default comparer orders it.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    }
    // Two comparisons are used instead of a subtraction, which could overflow: for int32_t,
    // -2147483648 minus 1 does not fit.
    return x < y ? -1 : (y < x ? 1 : 0);
}

int CompareStrings(const void* a, const void* b, void*)
{
    const auto* x = *static_cast<String* const*>(a);
    const auto* y = *static_cast<String* const*>(b);
    // A null string sorts before any text, and two nulls are equal.
    if (!x || !y) return x ? 1 : (y ? -1 : 0);
    const std::u16string_view u = StringView(x), v = StringView(y);
    // The order is by UTF-16 code unit, without regard to culture: "Z" (0x5A) comes before "a"
    // (0x61).
    return u < v ? -1 : (v < u ? 1 : 0);
}
} // namespace

// Picks the comparison from the element class. Elements of other kinds raise
// InvalidOperationException whatever the list's length, because the kind is examined before the
// size.
void ListSort(ListObject* list)
{
    ElementComparison compare = nullptr;
    switch (GetTypeKind(GetClassType(ElementOfList(list))))
    {
    case kTypeChar: case kTypeU2: compare = &CompareNumbers<uint16_t>; break;
    case kTypeI1: compare = &CompareNumbers<int8_t>; break;
    case kTypeBoolean: case kTypeU1: compare = &CompareNumbers<uint8_t>; break;
    case kTypeI2: compare = &CompareNumbers<int16_t>; break;
    case kTypeI4: compare = &CompareNumbers<int32_t>; break;
    case kTypeU4: compare = &CompareNumbers<uint32_t>; break;
    case kTypeI8: compare = &CompareNumbers<int64_t>; break;
    case kTypeU8: compare = &CompareNumbers<uint64_t>; break;
    case kTypeR4: compare = &CompareNumbers<float>; break;
    case kTypeR8: compare = &CompareNumbers<double>; break;
    case kTypeString: compare = &CompareStrings; break;
    default:
        ThrowSystemException("InvalidOperationException", "Failed to compare two elements in the array.");
    }
    ListSort(list, compare, nullptr);
}

// ---- Stack`1 and the non-generic Stack -----------------------------------------------------

namespace
{
// The non-generic stack holds references of any class.
Class* StackElement(const StackObject* stack)
{
    // Serves both kinds of stack: the generic one answers with its type argument, and where there
    // is none the element class is Object.
    if (!stack) ThrowNullReference();
    Class* element = GetGenericArgument(stack->klass, 0);
    return element ? element : Internal::Corlib().object;
}
} // namespace

StackObject* NewStack(Class* elementClass)
{
    Class* k = GetGenericInstance(Generic("Stack`1"), &elementClass, 1);
    return static_cast<StackObject*>(NewObject(k));
}

void StackPush(StackObject* stack, const void* element)
{
    if (!stack) ThrowNullReference();
    // The array grows before the store, as in ListAdd. StackElement is asked only when a new array
    // is needed.
    if (stack->size >= GetArrayLength(stack->array))
        stack->array = Grown(stack->array, StackElement(stack), stack->size, NextCapacity(GetArrayLength(stack->array)));
    Store(stack->array, stack->size, element);
    ++stack->size;
    ++stack->version;
}

// Returns the address of the top element, not a copy. It stops pointing at a live element once
// that element is popped, and at the stack's own array once a push grows it.
void* StackPeek(StackObject* stack)
{
    if (!stack) ThrowNullReference();
    if (stack->size <= 0) ThrowSystemException("InvalidOperationException", "Stack empty.");
    return ArrayElementAddress(stack->array, stack->size - 1);
}

void StackPop(StackObject* stack, void* out)
{
    // StackPeek makes the null and empty checks. The element must be copied out before its slot is
    // cleared below; a null out simply discards it.
    void* top = StackPeek(stack);
    if (out) std::memcpy(out, top, size_t(stack->array->klass->elementSize));
    --stack->size;
    ZeroRange(stack->array, stack->size, 1);
    ++stack->version;
}

// Index 0 is the bottom of the stack, the oldest element. The elements above the removed one move
// down a slot, so their order is kept.
void StackRemoveAt(StackObject* stack, int32_t index)
{
    if (!stack) ThrowNullReference();
    if (index < 0 || index >= stack->size) ThrowOutOfRange("Index was out of range.");
    char* at = static_cast<char*>(ArrayElementAddress(stack->array, index));
    const size_t size = size_t(stack->array->klass->elementSize);
    std::memmove(at, at + size, size_t(stack->size - index - 1) * size);
    --stack->size;
    ZeroRange(stack->array, stack->size, 1);
    ++stack->version;
}

void StackClear(StackObject* stack)
{
    if (!stack) ThrowNullReference();
    ZeroRange(stack->array, 0, stack->size);
    stack->size = 0;
    ++stack->version;
}

void ObjectStackBase::Construct()
{
    array = NewArray(Internal::Corlib().object, 16);
    size = 0;
}

// StackPush wants the address of the reference, so the parameter's own address is passed, not the
// object.
void ObjectStackBase::Push(Object* item) { StackPush(this, &item); }

Object* ObjectStackBase::Pop()
{
    Object* top = nullptr;
    StackPop(this, &top);
    return top;
}

Object* ObjectStackBase::Peek() { return *static_cast<Object**>(StackPeek(this)); }

void ObjectStackBase::Clear() { StackClear(this); }

// ---- Dictionary`2 and HashSet`1 -------------------------------------------------------------

namespace
{
// Decides how keys are hashed and compared: Value by their bytes, String by their characters,
// Reference by identity.
enum class KeyKind
{
    Value,
    String,
    Reference
};

// A short-lived view that each operation builds around a table object. Entries sit in parallel
// arrays indexed by slot; buckets holds the first slot + 1 of each chain, and next links the slots
// of a chain, ending at -1.
struct Table
{
    HashedObject* t;
    Class* keyClass;
    Class* valueClass; // null for a set
    KeyKind kind;

    // The class's own fields are read in place: this runs on every dictionary and set call.
    explicit Table(HashedObject* table) : t(table)
    {
        if (!table) ThrowNullReference();
        const Class* k = table->klass;
        const CorlibClasses& corlib = Internal::Corlib();
        const std::vector<Class*>& arguments = k->genericArguments;
        keyClass = arguments.empty() ? nullptr : arguments[0];
        valueClass = arguments.size() > 1 ? arguments[1] : nullptr;
        if (!keyClass || (k->genericDefinitionClass != corlib.dictionary && k->genericDefinitionClass != corlib.hashSet))
            ThrowSystemException("InvalidCastException", "The object is not a dictionary or hash set.");
        // Only a key class that is exactly the string class selects comparison by text.
        kind = keyClass->valueType ? KeyKind::Value : keyClass == corlib.string ? KeyKind::String : KeyKind::Reference;
    }

    // The key is passed by address, as an element is for Store. A null or wrongly classed
    // reference key raises here, so every caller hashes before it changes the table.
    int32_t Hash(const void* key) const
    {
        uint32_t h = 2166136261u;
        auto mix = [&h](const void* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
        };
        if (kind == KeyKind::Value) mix(key, size_t(keyClass->valueSize));
        else
        {
            const Object* o = *static_cast<Object* const*>(key);
            if (!o) Throw(NewArgumentNullException("key"));
            CheckStorable(keyClass, key);
            if (kind == KeyKind::String) return TextHash(KeyText(o));
            // A reference key is hashed by its address, so it must stay at that address while it
            // is in the table.
            const uintptr_t bits = reinterpret_cast<uintptr_t>(o);
            mix(&bits, sizeof bits);
        }
        return int32_t(h & 0x7fffffffu);
    }

    bool Equal(const void* stored, const void* key) const
    {
        if (kind == KeyKind::Value) return std::memcmp(stored, key, size_t(keyClass->valueSize)) == 0;
        const Object* a = *static_cast<Object* const*>(stored);
        const Object* b = *static_cast<Object* const*>(key);
        // Identical references are equal without looking further; for reference keys that is the
        // whole test, while strings go on to compare their characters.
        if (kind == KeyKind::Reference || a == b) return a == b;
        if (!a || !b) return false;
        return SameText(KeyText(a), KeyText(b));
    }

    int32_t& Int(Array* a, int32_t i) const { return ArrayAt<int32_t>(a, i); }

    int32_t Find(const void* key, int32_t hash) const
    {
        const int32_t buckets = GetArrayLength(t->buckets);
        // A table without buckets has no entries, and the bucket computation below needs a count
        // above zero.
        if (buckets == 0) return -1;
        // Heads, links and slots are the table's own bookkeeping and always lie
        // inside its arrays, so the walk reads them without the checked accessors.
        const int32_t* heads = static_cast<const int32_t*>(ArrayData(t->buckets));
        const int32_t* next = static_cast<const int32_t*>(ArrayData(t->next));
        const int32_t* hashes = static_cast<const int32_t*>(ArrayData(t->hashes));
        const char* keys = static_cast<const char*>(ArrayData(t->keys));
        const size_t keySize = size_t(t->keys->klass->elementSize);
        // The tables grow by doubling from 4, so a mask picks the bucket the remainder would.
        const int32_t bucket = (buckets & (buckets - 1)) == 0 ? hash & (buckets - 1) : hash % buckets;
        for (int32_t slot = heads[bucket] - 1; slot >= 0; slot = next[slot])
            if (hashes[slot] == hash && Equal(keys + size_t(slot) * keySize, key)) return slot;
        return -1;
    }

    // Insert calls this only when no freed slot is left and keys is full. Slot numbers survive the
    // move, but every array is replaced, so addresses into the old ones no longer reach the table.
    void Grow()
    {
        const int32_t used = t->count;
        const int32_t capacity = int32_t(NextCapacity(GetArrayLength(t->keys)));
        Class* int32 = FindCorlibClass("System", "Int32");
        t->next = Grown(t->next, int32, used, capacity);
        t->hashes = Grown(t->hashes, int32, used, capacity);
        t->keys = Grown(t->keys, keyClass, used, capacity);
        if (valueClass) t->values = Grown(t->values, valueClass, used, capacity);
        // The buckets are made new rather than copied, because a slot's bucket depends on the
        // capacity: hash 5 belongs to bucket 1 of 4 but to bucket 5 of 8. The stored hashes spare
        // hashing the keys again.
        t->buckets = NewArray(int32, capacity);
        for (int32_t slot = 0; slot < used; ++slot)
        {
            const int32_t h = Int(t->hashes, slot);
            if (h < 0) continue;
            int32_t& head = Int(t->buckets, h % capacity);
            // The slot is put at the front of its chain. A head holds slot + 1, so a zero bucket
            // gives -1, the end of the chain.
            Int(t->next, slot) = head - 1;
            head = slot + 1;
        }
    }

    // The slot of a new key (not present).
    int32_t Insert(const void* key, int32_t hash)
    {
        int32_t slot;
        // Freed slots are used up before the table grows. After removing slot 2 and then slot 5,
        // freeList is 5 and its next is 2, so the next two inserts take 5 and then 2.
        if (t->freeCount > 0)
        {
            slot = t->freeList;
            t->freeList = Int(t->next, slot);
            --t->freeCount;
        }
        else
        {
            if (t->count >= GetArrayLength(t->keys)) Grow();
            slot = t->count++;
        }
        Store(t->keys, slot, key);
        Int(t->hashes, slot) = hash;
        // The bucket is computed after any growth, from the current length. The remainder must
        // agree with the mask in Find: for hash 21 and 8 buckets both give 5.
        int32_t& head = Int(t->buckets, hash % GetArrayLength(t->buckets));
        Int(t->next, slot) = head - 1;
        head = slot + 1;
        ++t->version;
        return slot;
    }
};

HashedObject* NewHashed(Class* definition, Class* const* arguments, size_t count)
{
    return static_cast<HashedObject*>(NewObject(GetGenericInstance(definition, arguments, count)));
}
} // namespace

DictionaryObject* NewDictionary(Class* keyClass, Class* valueClass)
{
    Class* const arguments[2] = {keyClass, valueClass};
    return NewHashed(Internal::Corlib().dictionary, arguments, 2);
}

HashSetObject* NewHashSet(Class* elementClass) { return NewHashed(Internal::Corlib().hashSet, &elementClass, 1); }

// The field count is the number of slots ever handed out since the last clear, freed ones
// included: with count 6 and freeCount 2 the table holds 4 entries. Null counts as empty.
int32_t HashedCount(const HashedObject* table) { return table ? table->count - table->freeCount : 0; }

// Returns the address of the value, or of the stored key when the table is a set, and null when
// the key is absent. A later insert can grow the table and leave the address behind.
void* DictionaryFind(DictionaryObject* dictionary, const void* key)
{
    const Table t(dictionary);
    const int32_t slot = t.Find(key, t.Hash(key));
    if (slot < 0) return nullptr;
    Array* a = t.valueClass ? dictionary->values : dictionary->keys;
    return static_cast<char*>(ArrayData(a)) + size_t(slot) * size_t(a->klass->elementSize);
}

void DictionaryAdd(DictionaryObject* dictionary, const void* key, const void* value)
{
    Table t(dictionary);
    // Hashing checks the key and CheckStorable the value before Insert, so a refused call leaves
    // the table as it was.
    const int32_t hash = t.Hash(key);
    CheckStorable(t.valueClass, value);
    if (t.Find(key, hash) >= 0) ThrowSystemException("ArgumentException", "An item with the same key has already been added.");
    // Insert first: it may grow the table and replace the values array.
    const int32_t slot = t.Insert(key, hash);
    Store(dictionary->values, slot, value);
}

void DictionarySet(DictionaryObject* dictionary, const void* key, const void* value)
{
    Table t(dictionary);
    const int32_t hash = t.Hash(key);
    CheckStorable(t.valueClass, value);
    int32_t slot = t.Find(key, hash);
    // Insert already counts the change in version, so only the overwrite of a present key counts
    // it here. The key first stored is kept; an equal new one does not replace it.
    if (slot < 0) slot = t.Insert(key, hash);
    else ++dictionary->version;
    Store(dictionary->values, slot, value);
}

bool HashSetAdd(HashSetObject* set, const void* element)
{
    Table t(set);
    const int32_t hash = t.Hash(element);
    // An element already present leaves the set and its version untouched.
    if (t.Find(element, hash) >= 0) return false;
    t.Insert(element, hash);
    return true;
}

bool HashedContains(HashedObject* table, const void* key)
{
    const Table t(table);
    return t.Find(key, t.Hash(key)) >= 0;
}

bool HashedRemove(HashedObject* table, const void* key)
{
    const Table t(table);
    // The hash comes before the empty test, so a null reference key raises even when the table has
    // no buckets.
    const int32_t hash = t.Hash(key);
    const int32_t buckets = GetArrayLength(table->buckets);
    if (buckets == 0) return false;
    // The previous slot is kept so that the link before the found one can be mended.
    int32_t previous = -1;
    for (int32_t slot = t.Int(table->buckets, hash % buckets) - 1; slot >= 0; previous = slot, slot = t.Int(table->next, slot))
    {
        if (t.Int(table->hashes, slot) != hash || !t.Equal(ArrayElementAddress(table->keys, slot), key)) continue;
        // The successor is read now because next of this slot is reused for the free list below.
        // In the chain 3, 1, 0, removing slot 1 sets next of slot 3 to 0.
        const int32_t after = t.Int(table->next, slot);
        if (previous < 0) t.Int(table->buckets, hash % buckets) = after + 1;
        else t.Int(table->next, previous) = after;
        // Marks the slot as freed; HashedNextSlot skips slots with a negative hash.
        t.Int(table->hashes, slot) = -1;
        ZeroRange(table->keys, slot, 1);
        ZeroRange(table->values, slot, 1);
        // The freed slot goes to the front of the free list. The last link of that list means
        // nothing, as freeCount tells Insert when to stop following it.
        t.Int(table->next, slot) = table->freeList;
        table->freeList = slot;
        ++table->freeCount;
        ++table->version;
        return true;
    }
    return false;
}

// Empties the table but keeps its arrays, so refilling it to the same size needs no growth. Zeroed
// buckets are empty chains.
void HashedClear(HashedObject* table)
{
    if (!table) ThrowNullReference();
    for (Array* a : {table->buckets, table->next, table->hashes, table->keys, table->values}) ZeroRange(a, 0, GetArrayLength(a));
    table->count = table->freeCount = table->freeList = 0;
    ++table->version;
}

// Steps through the live slots: pass -1 to start, then the slot last returned, until -1 comes
// back. With count 4 and slot 1 freed the answers are 0, 2, 3, -1. A reused slot keeps its place,
// so after removals this need not be insertion order.
int32_t HashedNextSlot(const HashedObject* table, int32_t slot)
{
    if (!table) return -1;
    for (int32_t i = slot < 0 ? 0 : slot + 1; i < table->count; ++i)
        if (ArrayAt<int32_t>(table->hashes, i) >= 0) return i;
    return -1;
}
} // namespace ScriptRuntime
