// The class library's non-generic collections (System.Collections.Hashtable
// and ArrayList with the interfaces IEnumerable, ICollection, IList,
// IDictionary and IDictionaryEnumerator) and System.DateTime, as far as
// script code and the engine's conversions of platform values use them.
#pragma once

#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace ScriptRuntime
{
// Instances of System.Collections.Hashtable: entries in insertion order over
// parallel Object[] arrays, chained by hash. Keys compare as the class library
// compares them: strings by text, boxed values by class and bytes, other
// objects by identity. A null key raises ArgumentNullException.
struct HashtableObject : Object
{
    Array* buckets; // Int32[]: first slot + 1 of each chain, 0 for none
    Array* next;    // Int32[]: next slot in the chain, -1 at its end
    Array* keys;    // Object[]
    Array* values;  // Object[]
    int32_t count;
    int32_t version;

    void Construct();
    // A present key raises ArgumentException ("An item with the same key has already been added.").
    void Add(Object* key, Object* value);
    Object* get_Item(Object* key); // null when absent
    void set_Item(Object* key, Object* value);
    bool ContainsKey(Object* key);
    int32_t get_Count() const { return count; }
    void Clear();
    Object* GetEnumerator(); // a System.Collections.IDictionaryEnumerator
};

// The enumerator of a Hashtable: Key, Value and Current (the key) of the entry
// reached by MoveNext; a table changed meanwhile raises InvalidOperationException.
struct HashtableEnumeratorObject : Object
{
    HashtableObject* table;
    int32_t index;
    int32_t version;

    bool MoveNext();
    Object* get_Key();
    Object* get_Value();
    Object* get_Current() { return get_Key(); }
    void Reset() { index = -1; }
};

// Instances of System.Collections.ArrayList: references over an Object[].
struct ArrayListObject : Object
{
    Array* items;
    int32_t size;
    int32_t version;

    void Construct();
    int32_t Add(Object* item); // the new item's index
    int32_t get_Count() const { return size; }
    // Out of range raises ArgumentOutOfRangeException.
    Object* get_Item(int32_t index);
    void set_Item(int32_t index, Object* value);
    void Clear();
    Object* GetEnumerator(); // a System.Collections.IEnumerator
};

struct ArrayListEnumeratorObject : Object
{
    ArrayListObject* list;
    Object* current;
    int32_t index;
    int32_t version;

    bool MoveNext();
    Object* get_Current() { return current; }
    void Reset();
};

HashtableObject* NewHashtable();
ArrayListObject* NewArrayList();

} // namespace ScriptRuntime
