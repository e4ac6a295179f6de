// System.Collections.Hashtable, ArrayList, their interfaces and System.DateTime.
#include "shims/ScriptRuntime/ScriptClassicCollections.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"

namespace ScriptRuntime
{
namespace
{
// Implements a hash table, a growing list, their enumerators and a 64-bit date for script code,
// and registers them with the class builders. The table keeps its entries in parallel arrays by
// slot, in order of insertion, while buckets and next link the slots whose keys share a bucket.
// Lookups go through FindSlot and both kinds of write through Insert. Each change to a collection
// raises its version, which an enumerator compares with its own copy on every MoveNext. Dates pack
// ticks and kind into one integer, and their arithmetic ends in FromTicks, which checks the range.
Class* ObjectClass() { return Internal::Corlib().object; }
Class* Int32Class() { return FindCorlibClass("System", "Int32"); }

int32_t& IntAt(Array* a, int32_t i) { return ArrayAt<int32_t>(a, i); }

// FNV-1a over whatever identifies the key: a string's characters, a boxed value's class and bytes,
// or any other object's address. It must follow KeysEqual, since equal keys with different hashes
// would land in different buckets and never be found. The key must not be null; FindSlot checks
// that before the first call.
int32_t HashKey(const Object* key)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
    };
    const Class* k = key->klass;
    if (k == Internal::Corlib().string)
    {
        const std::u16string_view s = StringView(static_cast<const String*>(key));
        mix(s.data(), s.size() * sizeof(char16_t));
    }
    else if (k->valueType)
    {
        // The class takes part because values of different classes are never equal, even with the
        // same bytes.
        mix(&k, sizeof k);
        mix(Unbox(const_cast<Object*>(key)), size_t(k->valueSize));
    }
    else
    {
        // Identity is the address, so a key's own equality or hash methods are not consulted, and
        // the lookup relies on the object staying where it is.
        const uintptr_t bits = reinterpret_cast<uintptr_t>(key);
        mix(&bits, sizeof bits);
    }
    // Dropping the top bit keeps the result from 0 to 2147483647, so the callers' `%` cannot give
    // a negative bucket.
    return int32_t(h & 0x7fffffffu);
}

bool KeysEqual(const Object* a, const Object* b)
{
    if (a == b) return true;
    // Classes must match exactly: a boxed Int32 1 and a boxed Int64 1 are different keys.
    if (!a || !b || a->klass != b->klass) return false;
    if (a->klass == Internal::Corlib().string)
        return StringView(static_cast<const String*>(a)) == StringView(static_cast<const String*>(b));
    // Values are compared byte by byte, so the doubles 0.0 and -0.0 are different keys, while a
    // NaN matches another with the same bits.
    if (a->klass->valueType)
        return std::memcmp(Unbox(const_cast<Object*>(a)), Unbox(const_cast<Object*>(b)), size_t(a->klass->valueSize)) == 0;
    return false;
}

int32_t FindSlot(HashtableObject* t, Object* key)
{
    // Comes before the test for an empty table, so a null key throws whatever the table holds.
    if (!key) Throw(NewArgumentNullException("key"));
    const int32_t buckets = GetArrayLength(t->buckets);
    // Also keeps the modulo below from dividing by zero.
    if (buckets == 0) return -1;
    // A bucket holds its first slot plus one, so 0 means empty and becomes -1 here. The next array
    // holds plain slots and ends a chain with -1.
    for (int32_t slot = IntAt(t->buckets, HashKey(key) % buckets) - 1; slot >= 0; slot = IntAt(t->next, slot))
        if (KeysEqual(ArrayGetRef(t->keys, slot), key)) return slot;
    return -1;
}

// Moves the entries to arrays of the given capacity, which must be above zero and at least count.
// Slots keep their numbers; only the chains are built anew, because a key's bucket depends on the
// capacity.
void Rehash(HashtableObject* t, int32_t capacity)
{
    Array* keys = NewArray(ObjectClass(), capacity);
    Array* values = NewArray(ObjectClass(), capacity);
    Array* next = NewArray(Int32Class(), capacity);
    Array* buckets = NewArray(Int32Class(), capacity);
    for (int32_t slot = 0; slot < t->count; ++slot)
    {
        Object* key = ArrayGetRef(t->keys, slot);
        ArraySetRef(keys, slot, key);
        ArraySetRef(values, slot, ArrayGetRef(t->values, slot));
        const int32_t bucket = HashKey(key) % capacity;
        // Puts the slot at the head of its chain, relying on new arrays being zeroed. If slots 0
        // and 2 share bucket 1, buckets[1] goes from 0 to 1 to 3, next[0] is -1 and next[2] is 0,
        // so the chain reads 2, 0.
        IntAt(next, slot) = IntAt(buckets, bucket) - 1;
        IntAt(buckets, bucket) = slot + 1;
    }
    // The table switches over only now, so an exception during allocation or copying leaves it as
    // it was.
    t->keys = keys;
    t->values = values;
    t->next = next;
    t->buckets = buckets;
}

// Serves Add (replace is false) and the indexer (replace is true).
void Insert(HashtableObject* t, Object* key, Object* value, bool replace)
{
    const int32_t found = FindSlot(t, key);
    if (found >= 0)
    {
        // Thrown before anything changes, so a refused Add does not disturb a running enumeration.
        if (!replace) ThrowSystemException("ArgumentException", "An item with the same key has already been added.");
        ArraySetRef(t->values, found, value);
        // Replacing a value counts as a change too and ends running enumerations.
        ++t->version;
        return;
    }
    const int32_t capacity = GetArrayLength(t->keys);
    // Capacity goes 4, 8, 16 and so on. Must run before count is raised, since Rehash copies every
    // slot below count.
    if (t->count == capacity) Rehash(t, capacity < 4 ? 4 : capacity * 2);
    const int32_t slot = t->count++;
    // Reads the bucket count again because Rehash may just have changed it.
    const int32_t bucket = HashKey(key) % GetArrayLength(t->buckets);
    ArraySetRef(t->keys, slot, key);
    ArraySetRef(t->values, slot, value);
    IntAt(t->next, slot) = IntAt(t->buckets, bucket) - 1;
    IntAt(t->buckets, bucket) = slot + 1;
    ++t->version;
}

Class* CorlibCollectionClass(const char* name) { return FindCorlibClass("System.Collections", name); }
} // namespace

// ---- Hashtable ------------------------------------------------------------------------------------

void HashtableObject::Construct() {}
void HashtableObject::Add(Object* key, Object* value) { Insert(this, key, value, false); }
void HashtableObject::set_Item(Object* key, Object* value) { Insert(this, key, value, true); }

// A missing key and a key stored with null both give null; ContainsKey tells them apart.
Object* HashtableObject::get_Item(Object* key)
{
    const int32_t slot = FindSlot(this, key);
    return slot < 0 ? nullptr : ArrayGetRef(values, slot);
}

bool HashtableObject::ContainsKey(Object* key) { return FindSlot(this, key) >= 0; }

void HashtableObject::Clear()
{
    buckets = next = keys = values = nullptr;
    count = 0;
    // Raised, not reset, so that an enumerator started before the Clear notices it.
    ++version;
}

Object* HashtableObject::GetEnumerator()
{
    auto* e = static_cast<HashtableEnumeratorObject*>(NewObject(CorlibCollectionClass("HashtableEnumerator")));
    e->table = this;
    // Stands before the first entry: get_Key and get_Value throw until MoveNext has succeeded.
    e->index = -1;
    e->version = version;
    return e;
}

bool HashtableEnumeratorObject::MoveNext()
{
    if (version != table->version) ThrowSystemException("InvalidOperationException", "Collection was modified; enumeration operation may not execute.");
    if (index + 1 >= table->count)
    {
        // Parks the index past the end, where get_Key and get_Value throw and further calls return
        // false. With three entries the index runs -1, 0, 1, 2, 3.
        index = table->count;
        return false;
    }
    ++index;
    return true;
}

Object* HashtableEnumeratorObject::get_Key()
{
    // Tested against the table's present count, so after a Clear this throws before it can touch
    // the dropped arrays.
    if (index < 0 || index >= table->count) ThrowSystemException("InvalidOperationException", "Enumeration has either not started or has already finished.");
    return ArrayGetRef(table->keys, index);
}

Object* HashtableEnumeratorObject::get_Value()
{
    if (index < 0 || index >= table->count) ThrowSystemException("InvalidOperationException", "Enumeration has either not started or has already finished.");
    return ArrayGetRef(table->values, index);
}

HashtableObject* NewHashtable() { return static_cast<HashtableObject*>(NewObject(CorlibCollectionClass("Hashtable"))); }

// ---- ArrayList ------------------------------------------------------------------------------------

void ArrayListObject::Construct() {}

int32_t ArrayListObject::Add(Object* item)
{
    const int32_t capacity = GetArrayLength(items);
    if (size == capacity)
    {
        // Grows like the table: 4, 8, 16 and so on.
        Array* grown = NewArray(ObjectClass(), capacity < 4 ? 4 : capacity * 2);
        // The size test skips the copy for the first allocation, when there are no old elements to
        // read.
        if (size) std::memcpy(ArrayData(grown), ArrayData(items), size_t(size) * sizeof(Object*));
        items = grown;
    }
    ArraySetRef(items, size, item);
    ++version;
    // Returns the index of the new element: 0 for the first Add.
    return size++;
}

Object* ArrayListObject::get_Item(int32_t index)
{
    // Checked against size, not capacity, so the spare slots of the array cannot be reached.
    if (index < 0 || index >= size) Throw(NewException(nullptr, "System", "ArgumentOutOfRangeException", "Index was out of range."));
    return ArrayGetRef(items, index);
}

void ArrayListObject::set_Item(int32_t index, Object* value)
{
    // An index equal to size throws as well; only Add lengthens the list.
    if (index < 0 || index >= size) Throw(NewException(nullptr, "System", "ArgumentOutOfRangeException", "Index was out of range."));
    ArraySetRef(items, index, value);
    // Storing to an existing index also invalidates running enumerators.
    ++version;
}

void ArrayListObject::Clear()
{
    items = nullptr;
    size = 0;
    ++version;
}

Object* ArrayListObject::GetEnumerator()
{
    auto* e = static_cast<ArrayListEnumeratorObject*>(NewObject(CorlibCollectionClass("ArrayListEnumerator")));
    e->list = this;
    e->index = -1;
    e->version = version;
    return e;
}

bool ArrayListEnumeratorObject::MoveNext()
{
    if (version != list->version) ThrowSystemException("InvalidOperationException", "Collection was modified; enumeration operation may not execute.");
    if (index + 1 >= list->size)
    {
        // Further calls stay at the end, and clearing current lets go of the last element.
        index = list->size;
        current = nullptr;
        return false;
    }
    current = ArrayGetRef(list->items, ++index);
    return true;
}

// Leaves the remembered version alone: after a change to the list, MoveNext still throws even when
// Reset was called in between.
void ArrayListEnumeratorObject::Reset()
{
    index = -1;
    current = nullptr;
}

ArrayListObject* NewArrayList() { return static_cast<ArrayListObject*>(NewObject(CorlibCollectionClass("ArrayList"))); }

// ---- DateTime -------------------------------------------------------------------------------------

namespace
{
// The machine zone's offset from UTC at a UTC instant, in seconds.
int64_t LocalOffsetSeconds(int64_t unixSeconds)
{
    const time_t t = time_t(unixSeconds);
    std::tm parts{};
    // The offset is positive east of UTC, 7200 for two hours ahead, and includes daylight saving
    // at that instant. If the conversion fails, local time is taken to be UTC.
    return localtime_r(&t, &parts) ? int64_t(parts.tm_gmtoff) : 0;
}

// Drops the fraction of a second toward zero, so an instant just before the epoch counts as second
// 0. The result is used only to look up offsets.
int64_t UnixSecondsOf(int64_t ticks) { return (ticks - kUnixEpochTicks) / kTicksPerSecond; }

int64_t NowTicks()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Counts in units of 100 ns from the clock's epoch, in integers throughout, then shifts to the
    // date's own origin.
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(since).count();
}

// Lets a zone conversion near either end of the range stop at the limit, where FromTicks would
// throw.
int64_t Clamp(int64_t ticks) { return ticks < 0 ? 0 : ticks > DateTime::kMaxTicks ? DateTime::kMaxTicks : ticks; }
} // namespace

DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind)
{
    if (ticks < 0 || ticks > kMaxTicks)
        Throw(NewException(nullptr, "System", "ArgumentOutOfRangeException", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks."));
    // The kind takes the top two bits and the ticks the 62 below: a kind of 1 sets bit 62, a kind
    // of 2 bit 63. The range check above keeps a negative count from overwriting the kind.
    return DateTime{uint64_t(ticks) | (uint64_t(kind) << 62)};
}

void DateTime::Construct(int64_t ticks) { *this = FromTicks(ticks); }

void DateTime::ConstructWithKind(int64_t ticks, int32_t kind)
{
    // The kind arrives as a plain integer from script code. Unchecked, a value such as 4 would be
    // shifted out of the 64 bits and vanish.
    if (kind < kDateUnspecified || kind > kDateLocal) ThrowSystemException("ArgumentException", "Invalid DateTimeKind value.");
    *this = FromTicks(ticks, DateTimeKind(kind));
}

DateTime DateTime::ToUniversalTime() const
{
    // Only Utc returns unchanged; an unspecified kind is treated as local time.
    if (get_Kind() == kDateUtc) return *this;
    const int64_t local = get_Ticks();
    // The offset in force at the local time: taken at the instant it would be in UTC, then once more at the corrected one.
    int64_t offset = LocalOffsetSeconds(UnixSecondsOf(local));
    // Matters near a change of offset. Say the zone goes from +1 to +2 hours at 01:00 UTC and the
    // local time is 01:30: the first lookup, at 01:30 UTC, gives +2; this one, at 23:30 UTC, gives
    // +1, and the result is 00:30 UTC.
    offset = LocalOffsetSeconds(UnixSecondsOf(local) - offset);
    return FromTicks(Clamp(local - offset * kTicksPerSecond), kDateUtc);
}

DateTime DateTime::ToLocalTime() const
{
    // Here an unspecified kind is treated as UTC, the reverse of ToUniversalTime.
    if (get_Kind() == kDateLocal) return *this;
    const int64_t utc = get_Ticks();
    // One lookup is enough, as the offset is asked for at a true UTC instant.
    return FromTicks(Clamp(utc + LocalOffsetSeconds(UnixSecondsOf(utc)) * kTicksPerSecond), kDateLocal);
}

DateTime DateTime::get_UtcNow() { return FromTicks(NowTicks(), kDateUtc); }
DateTime DateTime::get_Now() { return get_UtcNow().ToLocalTime(); }

DateTime DateTime::AddSeconds(double seconds) const
{
    // Whole milliseconds, as the class library rounds them; the sum stays in integers.
    const double milliseconds = std::round(seconds * 1000.0);
    const double limit = double(kMaxTicks / 10000);
    // The limit is tested before the cast, since converting a double too large for int64_t is
    // undefined. NaN fails the comparison as well, and -1 sends both to the throw below. 1.5
    // seconds adds 15000000 ticks; 0.0004 rounds to nothing.
    const int64_t ticks = std::fabs(milliseconds) <= limit ? get_Ticks() + int64_t(milliseconds) * 10000 : -1;
    if (ticks < 0 || ticks > kMaxTicks)
        Throw(NewException(nullptr, "System", "ArgumentOutOfRangeException", "The added or subtracted value results in an un-representable DateTime."));
    // The sum keeps the kind of the original date.
    return FromTicks(ticks, Kind());
}

// ---- registration ---------------------------------------------------------------------------------

void Internal::DefineClassicCollections(ModuleBuilder& m)
{
    const Image* image = m.GetImage();
    // True when the image does not have the class yet, so an interface that is already there is
    // not defined twice.
    auto define = [&](const char* name) { return FindClass(image, "System.Collections", name) == nullptr; };
    if (define("IEnumerable"))
        m.DefineInterface("System.Collections", "IEnumerable").AbstractMethod("GetEnumerator", "System.Collections.IEnumerator");
    if (define("ICollection"))
        m.DefineInterface("System.Collections", "ICollection").Implements("System.Collections.IEnumerable").AbstractMethod("get_Count", "System.Int32");
    if (define("IList"))
        m.DefineInterface("System.Collections", "IList")
            .Implements("System.Collections.ICollection")
            .AbstractMethod("get_Item", "System.Object", {"System.Int32"})
            .AbstractMethod("set_Item", "System.Void", {"System.Int32", "System.Object"})
            .AbstractMethod("Add", "System.Int32", {"System.Object"})
            .AbstractMethod("Clear", "System.Void");
    if (define("IDictionaryEnumerator"))
        m.DefineInterface("System.Collections", "IDictionaryEnumerator")
            .Implements("System.Collections.IEnumerator")
            .AbstractMethod("get_Key", "System.Object")
            .AbstractMethod("get_Value", "System.Object");
    if (define("IDictionary"))
        m.DefineInterface("System.Collections", "IDictionary")
            .Implements("System.Collections.ICollection")
            .AbstractMethod("get_Item", "System.Object", {"System.Object"})
            .AbstractMethod("set_Item", "System.Void", {"System.Object", "System.Object"})
            .AbstractMethod("Add", "System.Void", {"System.Object", "System.Object"})
            .AbstractMethod("Clear", "System.Void")
            .AbstractMethod("GetEnumerator", "System.Collections.IDictionaryEnumerator");

    // The arrays are typed by name because an Array* member would only give System.Array.
    // ReturnType must directly follow GetEnumerator, whose Object* would otherwise register as
    // System.Object. Contains and ContainsKey share one body.
    m.DefineClass<HashtableObject>("System.Collections", "Hashtable")
        .Flags(kTypeSerializable)
        .Implements("System.Collections.IDictionary")
        .Field("_buckets", &HashtableObject::buckets, "System.Int32[]", kFieldPrivate)
        .Field("_next", &HashtableObject::next, "System.Int32[]", kFieldPrivate)
        .Field("_keys", &HashtableObject::keys, "System.Object[]", kFieldPrivate)
        .Field("_values", &HashtableObject::values, "System.Object[]", kFieldPrivate)
        .Field("_count", &HashtableObject::count, kFieldPrivate)
        .Field("_version", &HashtableObject::version, kFieldPrivate)
        .Method<&HashtableObject::Construct>(".ctor")
        .Method<&HashtableObject::Add>("Add", {"key", "value"})
        .Method<&HashtableObject::get_Item>("get_Item", {"key"})
        .Method<&HashtableObject::set_Item>("set_Item", {"key", "value"})
        .Method<&HashtableObject::ContainsKey>("ContainsKey", {"key"})
        .Method<&HashtableObject::ContainsKey>("Contains", {"key"})
        .Method<&HashtableObject::get_Count>("get_Count")
        .Method<&HashtableObject::Clear>("Clear")
        .Method<&HashtableObject::GetEnumerator>("GetEnumerator")
        .ReturnType("System.Collections.IDictionaryEnumerator");
    m.DefineClass<HashtableEnumeratorObject>("System.Collections", "HashtableEnumerator")
        .Implements("System.Collections.IDictionaryEnumerator")
        .Field("_table", &HashtableEnumeratorObject::table, kFieldPrivate)
        .Field("_index", &HashtableEnumeratorObject::index, kFieldPrivate)
        .Field("_version", &HashtableEnumeratorObject::version, kFieldPrivate)
        .Method<&HashtableEnumeratorObject::MoveNext>("MoveNext")
        .Method<&HashtableEnumeratorObject::get_Key>("get_Key")
        .Method<&HashtableEnumeratorObject::get_Value>("get_Value")
        .Method<&HashtableEnumeratorObject::get_Current>("get_Current")
        .Method<&HashtableEnumeratorObject::Reset>("Reset");

    // Add's int32_t result registers as System.Int32, the type that IList declares for it.
    m.DefineClass<ArrayListObject>("System.Collections", "ArrayList")
        .Flags(kTypeSerializable)
        .Implements("System.Collections.IList")
        .Field("_items", &ArrayListObject::items, "System.Object[]", kFieldPrivate)
        .Field("_size", &ArrayListObject::size, kFieldPrivate)
        .Field("_version", &ArrayListObject::version, kFieldPrivate)
        .Method<&ArrayListObject::Construct>(".ctor")
        .Method<&ArrayListObject::Add>("Add", {"value"})
        .Method<&ArrayListObject::get_Count>("get_Count")
        .Method<&ArrayListObject::get_Item>("get_Item", {"index"})
        .Method<&ArrayListObject::set_Item>("set_Item", {"index", "value"})
        .Method<&ArrayListObject::Clear>("Clear")
        .Method<&ArrayListObject::GetEnumerator>("GetEnumerator")
        .ReturnType("System.Collections.IEnumerator");
    m.DefineClass<ArrayListEnumeratorObject>("System.Collections", "ArrayListEnumerator")
        .Implements("System.Collections.IEnumerator")
        .Field("_list", &ArrayListEnumeratorObject::list, kFieldPrivate)
        .Field("_current", &ArrayListEnumeratorObject::current, kFieldPrivate)
        .Field("_index", &ArrayListEnumeratorObject::index, kFieldPrivate)
        .Field("_version", &ArrayListEnumeratorObject::version, kFieldPrivate)
        .Method<&ArrayListEnumeratorObject::MoveNext>("MoveNext")
        .Method<&ArrayListEnumeratorObject::get_Current>("get_Current")
        .Method<&ArrayListEnumeratorObject::Reset>("Reset");

    // Supplies only an underlying type and a type identity for the registration; the named
    // constants come from the Value calls.
    enum class DateTimeKindValues : int32_t {};
    m.DefineEnum<DateTimeKindValues>("System", "DateTimeKind")
        .Value("Unspecified", kDateUnspecified)
        .Value("Utc", kDateUtc)
        .Value("Local", kDateLocal);
    // The two constructors differ only in their parameters. ParamType(1, ...) retypes `kind`,
    // which is an int32_t in C++, and must come before the next Method call, as it changes the
    // method added last.
    m.DefineValueType<DateTime>("System", "DateTime")
        .Field("_dateData", &DateTime::dateData, kFieldPrivate)
        .Method<&DateTime::Construct>(".ctor", {"ticks"})
        .Method<&DateTime::ConstructWithKind>(".ctor", {"ticks", "kind"})
        .ParamType(1, "System.DateTimeKind")
        .Method<&DateTime::get_Ticks>("get_Ticks")
        .Method<&DateTime::get_Kind>("get_Kind")
        .ReturnType("System.DateTimeKind")
        .Method<&DateTime::ToUniversalTime>("ToUniversalTime")
        .Method<&DateTime::ToLocalTime>("ToLocalTime")
        .Method<&DateTime::get_UtcNow>("get_UtcNow")
        .Method<&DateTime::get_Now>("get_Now")
        .Method<&DateTime::AddSeconds>("AddSeconds", {"value"});
}
} // namespace ScriptRuntime
