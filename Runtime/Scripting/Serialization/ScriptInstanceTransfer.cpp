/*
 * Moves the serialised fields of a script object to or from a binary stream by running a flat list
 * of transfer commands. TransferInstance obtains the list for a class from the cache or builds it,
 * and StreamExecutor walks it against a TransferTarget, which says where the fields being handled
 * sit in memory. Nested headers recurse over the commands that follow them with a target of their
 * own. The helpers before the executor find, create and replace the objects and arrays behind
 * fields, and decide when callbacks run. Reader and writer share each code path, so both sides
 * keep the same order, counts and padding. InstallScriptInstanceTransfers publishes the entry
 * points as hooks.
 */
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/ScriptInstanceTransferHooks.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Scripting/Serialization/WrappedRecords.h"

namespace ManagedSerialization
{
namespace SR = ScriptRuntime;

// Allocation and construction are separate steps: a class without a parameterless constructor
// yields the object just as allocated.
ScriptingObjectPtr NewConstructedObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = SR::NewObject(klass);
    if (ScriptingMethodPtr ctor = SR::FindMethod(klass, ".ctor", 0, false))
    {
        // An exception from the constructor is caught here and goes no further; the caller still
        // receives the object, with whatever the constructor had set before it threw.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingInvocation invocation(object, ctor);
        invocation.Invoke(&exception);
    }
    return object;
}

static SR::Object*& RefAt(char* address) { return *reinterpret_cast<SR::Object**>(address); }

// Fills a null slot with a new object and stores it there, so a writer that comes through
// NestedTarget also changes the script object: its null nested fields become default objects.
ScriptingObjectPtr GetOrCreateFieldObject(const TransferCommand& command, const TransferTarget& target)
{
    SR::Object*& slot = RefAt(target.FieldAddress(command.offset));
    if (!slot)
        slot = NewConstructedObject(command.typeClass);
    return slot;
}

// Length tells null from empty: -1 when there is no array, no list or no backing array, 0 for one
// that exists without elements. Callers compare it with the stored count to decide whether a new
// array is needed.
ScriptingArrayPtr GetFieldArray(const TransferCommand& command, const TransferTarget& target, int32_t& length)
{
    length = -1;
    SR::Object* holder = RefAt(target.FieldAddress(command.offset));
    if (!command.isList)
    {
        auto* array = static_cast<SR::Array*>(holder);
        if (array)
            length = SR::GetArrayLength(array);
        return array;
    }
    auto* list = static_cast<SR::ListObject*>(holder);
    if (!list || !list->items)
        return nullptr;
    // A list's backing array may have spare capacity, and size must not reach past it: size 3 over
    // an array of 4 gives 3, size 5 over an array of 4 gives 4.
    length = std::min(list->size, SR::GetArrayLength(list->items));
    return list->items;
}

// Takes an array whose full length is meant as content. For a list it becomes the backing array
// and its length becomes the size, so an array of 5 gives a list of 5 with no spare capacity. A
// null list is constructed first.
void SetFieldArray(const TransferCommand& command, const TransferTarget& target, ScriptingArrayPtr array)
{
    SR::Object*& slot = RefAt(target.FieldAddress(command.offset));
    if (!command.isList)
    {
        slot = array;
        return;
    }
    if (!slot)
        slot = NewConstructedObject(command.typeClass);
    auto* list = static_cast<SR::ListObject*>(slot);
    list->items = array;
    list->size = SR::GetArrayLength(array);
    // List enumerators compare this number to notice that the list changed under them.
    ++list->version;
}

// Gives the target for the commands under a nested header. A class field moves on to its own
// object; a struct field stays inside the container's memory and is described by an offset.
TransferTarget NestedTarget(const TransferCommand& header, const TransferTarget& container)
{
    // Field offsets within a struct count an object header that an embedded struct does not have,
    // hence the subtraction. With a header of 16, a struct at 24 in an object holding an inner
    // struct at field offset 20 gives 24 + 20 - 16 = 28.
    if (header.valueTypeFlag)
        return TransferTarget{false, container.data, container.isObject ? header.offset : container.offset + header.offset - int32_t(SR::kObjectHeaderSize)};
    return TransferTarget{true, reinterpret_cast<char*>(GetOrCreateFieldObject(header, container).Get()), -1};
}

// Struct elements are addressed in place, class elements through their own object. A null class
// element is constructed and stored in the array, for writers as well, so the stream has no form
// for a null element.
TransferTarget ElementTarget(ScriptingArrayPtr array, ScriptingClassPtr elementClass, int32_t index)
{
    if (SR::IsClassValueType(elementClass))
    {
        // The offset counts from the start of the array object, not from its first element. If the
        // elements begin at 32 and take 12 bytes, index 2 lies at 32 + 2 * 12 = 56.
        const int32_t at = int32_t(static_cast<char*>(SR::ArrayElementAddress(array, index)) - reinterpret_cast<char*>(array));
        return TransferTarget{false, reinterpret_cast<char*>(array), at};
    }
    SR::Object* element = SR::ArrayGetRef(array, index);
    if (!element)
    {
        element = NewConstructedObject(elementClass);
        SR::ArraySetRef(array, index, element);
    }
    return TransferTarget{true, reinterpret_cast<char*>(element), -1};
}

// Readers run the callbacks marked afterDeserialize, writers those marked beforeSerialize. Cloning
// suppresses both, and a kind not listed in the switch runs none. Where in the transfer a callback
// fires depends on its place in the command list.
bool ShouldRunCallback(TransferKind kind, const TransferCommand& command, uint32_t options)
{
    const bool cloning = (options & kTransferCloning) != 0;
    switch (kind)
    {
        case kBinaryStreamReader:
        case kSwappedBinaryStreamReader:
        case kTypeTreeReader:
        case kJsonDocumentReader: return command.afterDeserialize && !cloning;
        case kBinaryStreamWriter:
        case kJsonDocumentWriter: return command.beforeSerialize && !cloning;
        default: return false;
    }
}

void RunCallback(const TransferCommand& command, const TransferTarget& target)
{
    // An embedded struct has no object to pass as the instance, so the callback gets the address
    // of its bytes inside the container instead.
    if (target.isObject)
        InvokeCallback(command.callback, target.Object(), nullptr);
    else
        InvokeCallback(command.callback, nullptr, target.data + target.offset);
}

namespace
{
// Unit size (bytes swapped together), unit count and trailing alignment of
// each value's stream form, which equals its script memory layout.
struct StreamLayout
{
    uint8_t unit;
    uint8_t count;
    bool align;
};
// Indexed by ValueType, so the rows must stay in the order of that enum. A row of zeros marks a
// value with no raw byte form; such a row makes Bytes transfer nothing.
constexpr StreamLayout kLayouts[kValueTypeCount] = {
    {0, 0, false}, {1, 1, true}, {1, 1, true},  {1, 1, true},  {2, 1, true},  {2, 1, true},  {2, 1, true},
    {4, 1, false}, {4, 1, false}, {8, 1, false}, {8, 1, false}, {4, 1, false}, {8, 1, false}, {0, 0, false},
    {4, 2, false}, {4, 3, false}, {4, 4, false}, {4, 4, false}, {4, 4, false}, {4, 4, false}, {4, 6, false},
    {4, 16, false}, {1, 4, false}, {4, 1, false}, {0, 0, false}, {4, 1, true},  {0, 0, false}, {0, 0, false},
    {0, 0, false},  {0, 0, false}};

// Reverses each unit separately, so the order of the units is kept: with unit 4, two units 01 02
// 03 04 05 06 07 08 become 04 03 02 01 08 07 06 05. Units of one byte need no change.
void SwapUnits(void* data, size_t unit, size_t units)
{
    auto* p = static_cast<uint8_t*>(data);
    if (unit > 1)
        for (size_t i = 0; i < units; ++i, p += unit)
            std::reverse(p, p + unit);
}

// Any type other than the two readers counts as the writer, so another stream type needs its own
// branch here before StreamExecutor can be used with it.
template<class T>
constexpr TransferKind KindOf()
{
    if constexpr (std::is_same_v<T, BinaryStreamReader>)
        return kBinaryStreamReader;
    else if constexpr (std::is_same_v<T, SwappedBinaryStreamReader>)
        return kSwappedBinaryStreamReader;
    else
        return kBinaryStreamWriter;
}

template<class Transfer>
class StreamExecutor
{
public:
    static constexpr bool kReading = Transfer::IsReading();

    explicit StreamExecutor(Transfer& transfer) : m_Transfer(transfer) {}

    // Runs the commands in [begin, end) on one target. A header's nestedCount covers all its
    // descendants, including those of deeper headers: a header at index 2 with nestedCount 3 owns
    // 3 to 5, and the loop goes on at 6, after the skip and the common ++c.
    void Run(const TransferCommand* begin, const TransferCommand* end, const TransferTarget& target)
    {
        for (const TransferCommand* c = begin; c < end;)
        {
            switch (c->type)
            {
                case kCommandValue: Value(*c, target); break;
                case kCommandArray: Array(*c, target); break;
                case kCommandNested:
                    Run(c + 1, c + 1 + c->nestedCount, NestedTarget(*c, target));
                    c += c->nestedCount;
                    break;
                case kCommandNestedArray:
                    NestedArray(*c, target);
                    c += c->nestedCount;
                    break;
                case kCommandCallback:
                    if (ShouldRunCallback(KindOf<Transfer>(), *c, m_Transfer.GetFlags()))
                        RunCallback(*c, target);
                    break;
            }
            ++c;
        }
    }

private:
    // The size is unit * count * values, while swapping works on count * values units: two values
    // of layout {4, 3} are 24 bytes in 6 units of 4.
    void Bytes(void* data, const StreamLayout& layout, size_t values)
    {
        const size_t size = size_t(layout.unit) * layout.count * values;
        if constexpr (kReading)
        {
            m_Transfer.ReadDirect(data, size);
            if (Transfer::ConvertEndianess())
                SwapUnits(data, layout.unit, size_t(layout.count) * values);
        }
        else if (m_Transfer.ConvertEndianess() && layout.unit > 1)
        {
            // Swaps a copy, because data points into the live script object, which must keep its
            // native byte order.
            std::vector<uint8_t> swapped(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            SwapUnits(swapped.data(), layout.unit, size_t(layout.count) * values);
            m_Transfer.GetCachedWriter().Write(swapped.data(), size);
        }
        else if (size)
            m_Transfer.GetCachedWriter().Write(data, size);
    }

    // Transfers the element count that precedes an array. A missing array (-1) is written as 0, so
    // null and empty look alike in the stream and both come back as an empty array.
    int32_t Count(int32_t length, size_t minimumElementSize)
    {
        int32_t count = length < 0 ? 0 : length;
        m_Transfer.TransferBasicData(count);
        if constexpr (kReading)
            // Checked before anything is allocated: a bad count leaves the array empty.
            if (count < 0 || !m_Transfer.CheckCount(uint32_t(count), std::max<size_t>(minimumElementSize, 1)))
                count = 0;
        return count;
    }

    // The stored length counts UTF-8 bytes, not characters: "é" is stored as length 2 and two
    // bytes, then padding. A reader takes a length that is negative or fails the check as 0 and
    // puts a new, empty string in the slot.
    void String(SR::Object*& slot)
    {
        if constexpr (kReading)
        {
            int32_t length = 0;
            m_Transfer.TransferBasicData(length);
            if (length < 0 || !m_Transfer.CheckCount(uint32_t(length), 1))
                length = 0;
            std::string bytes(size_t(length), '\0');
            m_Transfer.ReadDirect(bytes.data(), bytes.size());
            m_Transfer.Align();
            slot = SR::NewStringWithLength(bytes.data(), bytes.size());
        }
        else
        {
            std::string bytes = SR::StringToUtf8(static_cast<SR::String*>(slot));
            int32_t length = int32_t(bytes.size());
            m_Transfer.TransferBasicData(length);
            if (length)
                m_Transfer.GetCachedWriter().Write(bytes.data(), bytes.size());
            m_Transfer.Align();
        }
    }

    // The stream holds an instance ID reference rather than the object's content. A null slot is
    // written from ID 0; a reader turns the ID it gets back into a script object of the field's
    // class.
    void Reference(const TransferCommand& c, SR::Object*& slot)
    {
        int32_t id = 0;
        if constexpr (!kReading)
            id = slot ? Scripting::GetInstanceIDFromScriptObject(slot) : 0;
        TransferInstanceIDReference(id, m_Transfer);
        if constexpr (kReading)
            slot = ReferenceToScriptObject(id, c.valueClass, m_Transfer.GetFlags());
    }

    // The record's own stored form; a reader stores it into the slot's
    // object (made when null), a writer takes it from there (the default
    // record for a null slot, which stays null).
    void Wrapped(ValueType type, ScriptingClassPtr klass, SR::Object*& slot)
    {
        VisitRecordType(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            T value = kReading ? T() : CopyOfRecord<T>(slot);
            SerializeTraits<T>::Transfer(value, m_Transfer);
            if constexpr (kReading)
            {
                // The record must be stored first: AfterRecordRead works on the slot's object,
                // which may not exist until StoreRecord has made it.
                StoreRecord(slot, klass, value);
                AfterRecordRead(type, slot);
            }
        });
    }

    // A matrix is stored row by row (e00, e01, ...); script memory holds it
    // column by column.
    void Matrices(float* values, size_t count)
    {
        // Goes through a reordered copy, one matrix at a time, since copying the whole block would
        // keep the column order. For example, e01 is stored second but lies at index 4 in memory,
        // after the four values of the first column.
        for (size_t m = 0; m < count; ++m, values += 16)
        {
            float stored[16];
            for (int i = 0; i < 16; ++i)
                stored[i] = values[kMatrixStoredIndex[i]];
            Bytes(stored, kLayouts[kValueMatrix4x4], 1);
            if constexpr (kReading)
                for (int i = 0; i < 16; ++i)
                    values[kMatrixStoredIndex[i]] = stored[i];
        }
    }

    // The slots of strings, object references and wrapped records hold pointers, so they must be
    // dealt with before the raw byte copy at the end; a matrix leaves early too because its order
    // differs.
    void Value(const TransferCommand& c, const TransferTarget& target)
    {
        char* address = target.FieldAddress(c.offset);
        if (c.value == kValueString)
            return String(RefAt(address));
        if (c.value == kValueObjectReference)
            return Reference(c, RefAt(address));
        if (IsWrappedRecord(c.value))
            return Wrapped(c.value, c.valueClass, RefAt(address));
        if (c.value == kValueMatrix4x4)
            return Matrices(reinterpret_cast<float*>(address), 1);
        const StreamLayout& layout = kLayouts[c.value];
        Bytes(address, layout, 1);
        if constexpr (kReading)
            if (c.value == kValueBoolean) // any stored byte but 0 is true; memory holds only 0 or 1
                *address = *address != 0;
        if (layout.align)
            m_Transfer.Align();
    }

    // Handles arrays whose elements are plain values, strings, references or wrapped records.
    // Without target data a writer stores a count of 0, while a reader still builds an array and
    // reads the elements into it without attaching it, which keeps the stream in step for the
    // commands that follow.
    void Array(const TransferCommand& c, const TransferTarget& target)
    {
        int32_t length = -1;
        ScriptingArrayPtr array = target.data ? GetFieldArray(c, target, length) : nullptr;
        const bool small = !IsHeldByReference(c.value);
        // Smallest stored size of one element, used to check the count before allocating. Elements
        // held by reference vary in size, so 4 bytes stands as their lower bound.
        const size_t elementSize = small ? size_t(kLayouts[c.value].unit) * kLayouts[c.value].count : 4;
        const int32_t count = Count(length, elementSize);
        if constexpr (kReading)
        {
            if (count != length || !array)
                array = SR::NewArray(c.valueClass, count);
        }
        // Elements held by reference go one by one; for small values the bound is 0 and the block
        // below transfers them together.
        for (int32_t i = 0; i < (small ? 0 : count); ++i)
        {
            SR::Object* element = SR::ArrayGetRef(array, i); // a reader reuses a wrapped record's object
            if (c.value == kValueString)
                String(element);
            else if (IsWrappedRecord(c.value))
                Wrapped(c.value, c.valueClass, element);
            else
                Reference(c, element);
            // The calls above changed just the local pointer, so the result has to be put back
            // into the array.
            if constexpr (kReading)
                SR::ArraySetRef(array, i, element);
        }
        if (small)
        {
            if (count && c.value == kValueMatrix4x4)
                Matrices(static_cast<float*>(SR::ArrayData(array)), size_t(count));
            else if (count)
                Bytes(SR::ArrayData(array), kLayouts[c.value], size_t(count));
            // The same rule as for a single boolean: a stored 2 becomes 1 in memory.
            if constexpr (kReading)
                if (c.value == kValueBoolean)
                    for (int32_t i = 0; i < count; ++i)
                        static_cast<char*>(SR::ArrayData(array))[i] = static_cast<char*>(SR::ArrayData(array))[i] != 0;
            // Padding follows the whole array, not each element: three 2-byte values take 6 bytes
            // and are then aligned once. An empty array aligns too, on both sides.
            if (kLayouts[c.value].align)
                m_Transfer.Align();
        }
        if constexpr (kReading)
            if (target.data)
                SetFieldArray(c, target, array);
    }

    // Runs the commands after the header once per element, each time with that element as the
    // target. A null array always comes with count 0, so the loop never touches it.
    void NestedArray(const TransferCommand& c, const TransferTarget& target)
    {
        int32_t length = -1;
        ScriptingArrayPtr array = target.data ? GetFieldArray(c, target, length) : nullptr;
        const int32_t count = Count(length, 0);
        if constexpr (kReading)
        {
            // When the counts match, the current array stays and its elements are filled in place,
            // so element fields without a command keep their values. Otherwise the new array is
            // attached before its elements are read, and element callbacks already find it in its
            // field.
            if (count != length || !array)
            {
                array = SR::NewArray(c.valueClass, count);
                if (target.data)
                    SetFieldArray(c, target, array);
            }
        }
        for (int32_t i = 0; i < count; ++i)
            Run(&c + 1, &c + 1 + c.nestedCount, ElementTarget(array, c.valueClass, i));
    }

    Transfer& m_Transfer;
};

// With a null object or class nothing is read or written, not even a count, so both sides must
// agree on whether an instance is there.
template<class Transfer>
void TransferInstance(Transfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    if (!object.Get() || !klass)
        return;
    constexpr TransferKind kind = KindOf<Transfer>();
    // Has to outlive the run: commands may refer to the list inside it.
    TransferCommandList temporary;
    const std::vector<TransferCommand>& commands = CommandsFor(klass, cache, kind, temporary);
    StreamExecutor<Transfer> executor(transfer);
    executor.Run(commands.data(), commands.data() + commands.size(), TransferTarget{true, reinterpret_cast<char*>(object.Get()), -1});
}
} // namespace

// Returns either the cached list or the one just built into temporary, so the caller must keep
// temporary alive, and not reuse it, as long as it uses the result.
const std::vector<TransferCommand>& CommandsFor(ScriptingClassPtr klass, ScriptAssetCache* cache, TransferCommandKey key,
                                                TransferCommandList& temporary)
{
    // The swapped kind is rare and never cached.
    if (key != kSwappedBinaryStreamReader)
        if (const std::vector<TransferCommand>* cached = GetTransferCommands(cache, key))
            return *cached;
    BuildTransferCommands(klass, key, temporary);
    return temporary.commands;
}

void TransferScriptInstance(BinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferInstance(transfer, object, klass, cache);
}
void TransferScriptInstance(SwappedBinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferInstance(transfer, object, klass, cache);
}
void TransferScriptInstance(BinaryStreamWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferInstance(transfer, object, klass, cache);
}
void InstallScriptInstanceTransfers()
{
    // Static, because its address is handed out below and must stay valid after this function
    // returns. Calling again fills the same table.
    static ScriptInstanceTransferHooks hooks;
    hooks.read = [](BinaryStreamReader& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) { TransferScriptInstance(t, o, k, c); };
    hooks.readSwapped = [](SwappedBinaryStreamReader& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) {
        TransferScriptInstance(t, o, k, c);
    };
    hooks.write = [](BinaryStreamWriter& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) { TransferScriptInstance(t, o, k, c); };
    hooks.generate = [](TypeTreeGenerator& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) { TransferScriptInstance(t, o, k, c); };
    hooks.checkedRead = [](TypeTreeReader& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) { TransferScriptInstance(t, o, k, c); };
    hooks.remap = [](ReferenceRemapTransfer& t, ScriptingObjectPtr o, ScriptingClassPtr k, ScriptAssetCache* c) { TransferScriptInstance(t, o, k, c); };
    // The reset comes first, so that the lookup for the newly loaded assemblies starts from a
    // cleared state.
    hooks.assembliesLoaded = [] {
        ResetSerializationClasses();
        InitializeSerializationClasses();
    };
    SetScriptInstanceTransferHooks(&hooks);
}
} // namespace ManagedSerialization
