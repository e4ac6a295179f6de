// The script half of the type-tree kinds and of the reference remap: the
// generator declares the nodes the stream writer's bytes follow, the type-tree
// reader finds each field by name (or a former name) in a stored tree, and the
// remap pass rewrites the references to engine objects.
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Scripting/Serialization/WrappedRecords.h"

namespace ManagedSerialization
{
namespace
{
namespace SR = ScriptRuntime;

// The small value types stored as named float children.
struct FloatLayout
{
    // The node's type name in the tree; a layout also fixes the child names, their order and the
    // version, so changing any entry changes the declared tree.
    const char* typeName;
    const char* const* names;
    // Needed where the stored order differs from memory order. For the matrix, child 6 is "e12"
    // and index[6] is 9, which is row 1, column 2 of a column-major array (2 * 4 + 1).
    const uint8_t* index; // memory index of child i; null: i
    int count;
    // 0 means no version is set on the node; of these layouts only Rectf has one.
    int version;
    // ORed into the field's own meta flags when the node is declared or read.
    uint32_t nodeFlags;
};
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};
const char* const kRect[] = {"x", "y", "width", "height"};
const char* const kMatrix[] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
const FloatLayout kVector2{"Vector2f", kXYZW, nullptr, 2, 0, 0x200000};
const FloatLayout kVector3{"Vector3f", kXYZW, nullptr, 3, 0, 0x200000};
const FloatLayout kVector4{"Vector4f", kXYZW, nullptr, 4, 0, 0x200000};
const FloatLayout kQuaternion{"Quaternionf", kXYZW, nullptr, 4, 0, 0x200000};
const FloatLayout kColor{"ColorRGBA", kRGBA, nullptr, 4, 0, 0x200000};
const FloatLayout kRectLayout{"Rectf", kRect, nullptr, 4, 2, 0};
const FloatLayout kMatrixLayout{"Matrix4x4f", kMatrix, kMatrixStoredIndex, 16, 0, 0};

// Points straight at the field's floats, so what a reader fills in lands in the field without a
// copy back.
struct FloatValue
{
    float* values;
    const FloatLayout* layout;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version belongs to the node being transferred, so it is set before the children.
        if (layout->version)
            transfer.SetVersion(layout->version);
        for (int i = 0; i < layout->count; ++i)
            transfer.Transfer(values[layout->index ? layout->index[i] : i], layout->names[i]);
    }
};

// Covers six consecutive floats: the centre in values[0] to values[2] and the extent in values[3]
// to values[5]. Both halves are Vector3f nodes.
struct BoundsValue
{
    float* values;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        FloatValue center{values, &kVector3}, extent{values + 3, &kVector3};
        transfer.TransferWithTypeString(center, "m_Center", kVector3.typeName, kVector3.nodeFlags);
        transfer.TransferWithTypeString(extent, "m_Extent", kVector3.typeName, kVector3.nodeFlags);
    }
};

// A version-2 node with one unsigned child: Color32's bytes, LayerMask's bits.
struct PackedValue
{
    uint32_t* bits;
    const char* child;
    uint32_t childFlags;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(*bits, child, childFlags);
    }
};

// A name as its id: a "string" node whose one "int" child carries the alignment.
struct PropertyNameValue
{
    int32_t* id;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*id, "id");
        // This Align does not look at the executor's array flag, so it runs for each element of an
        // array of names as well.
        transfer.Align();
    }
};

// Carries an engine reference as an instance ID, 0 for null. The transfer may replace the ID, and
// the caller compares or converts it afterwards.
struct ReferenceValue
{
    int32_t instanceID;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};
} // namespace
} // namespace ManagedSerialization

// Stored composites are read child by child whatever their stored type name.
template<>
struct AcceptsAnyStoredType<ManagedSerialization::FloatValue>
{
    // These specialisations must come before the first use that instantiates the trait for these
    // types, which is why the namespace is closed and reopened around them. PropertyNameValue has
    // none and keeps the general rule.
    static constexpr bool value = true;
};
template<>
struct AcceptsAnyStoredType<ManagedSerialization::BoundsValue>
{
    static constexpr bool value = true;
};
template<>
struct AcceptsAnyStoredType<ManagedSerialization::PackedValue>
{
    static constexpr bool value = true;
};
template<>
struct AcceptsAnyStoredType<ManagedSerialization::ReferenceValue>
{
    static constexpr bool value = true;
};

namespace ManagedSerialization
{
namespace
{
const FloatLayout* FloatLayoutOf(ValueType type)
{
    // Null tells the caller that the type has no float layout; Single then skips the value without
    // declaring or reading a node.
    switch (type)
    {
        case kValueVector2: return &kVector2;
        case kValueVector3: return &kVector3;
        case kValueVector4: return &kVector4;
        case kValueQuaternion: return &kQuaternion;
        case kValueColor: return &kColor;
        case kValueRect: return &kRectLayout;
        case kValueMatrix4x4: return &kMatrixLayout;
        default: return nullptr;
    }
}

// Returns the slot itself, not its content, so callers can assign through it. The address must
// hold an object pointer, be it a field, an array buffer entry or a local variable.
SR::Object*& TreeRefAt(char* address) { return *reinterpret_cast<SR::Object**>(address); }


// The last branch takes every other type, so a new transfer kind would silently count as the
// reference remap until it gets a branch here.
template<class T>
constexpr TransferKind TreeKindOf()
{
    if constexpr (std::is_same_v<T, TypeTreeGenerator>)
        return kTypeTreeGenerator;
    else if constexpr (std::is_same_v<T, TypeTreeReader>)
        return kTypeTreeReader;
    else
        return kReferenceRemapTransfer;
}

// Walks a command list for one of three passes. Exactly one of the three constants below is true
// in an instantiation, and `if constexpr` on them picks the branch. The command order decides the
// node order, so the generator and the reader have to walk matching lists.
template<class Transfer>
class TreeExecutor
{
public:
    static constexpr bool kGenerating = std::is_same_v<Transfer, TypeTreeGenerator>;
    static constexpr bool kReading = std::is_same_v<Transfer, TypeTreeReader>;
    static constexpr bool kRemapping = std::is_same_v<Transfer, ReferenceRemapTransfer>;

    explicit TreeExecutor(Transfer& transfer) : m_Transfer(transfer) {}

    // The list is flat: a nested header is followed directly by its nestedCount child commands,
    // which the nested handlers run by calling back into Run.
    void Run(const TransferCommand* begin, const TransferCommand* end, const TransferTarget& target)
    {
        for (const TransferCommand* c = begin; c < end; ++c)
        {
            switch (c->type)
            {
                case kCommandValue: Single(c->value, target.FieldAddress(c->offset), c->name, c->metaFlags, c->valueClass); break;
                case kCommandArray: Array(*c, target); break;
                case kCommandNested: Nested(*c, target); break;
                case kCommandNestedArray: NestedArray(*c, target); break;
                case kCommandCallback:
                    // Hooks run at their place in the list, so their position relative to the
                    // field commands decides which fields have been handled by then.
                    if (ShouldRunCallback(TreeKindOf<Transfer>(), *c, m_Transfer.GetFlags()))
                        RunCallback(*c, target);
                    break;
            }
            // Steps over the children that were just run, or they would run again against the
            // wrong target. With a header at index 2 and nestedCount 3, c moves to 5 and the loop
            // goes on at 6. The count must therefore include the commands of deeper levels.
            if (c->type == kCommandNested || c->type == kCommandNestedArray)
                c += c->nestedCount;
        }
    }

private:
    // Reads or declares one node of a native value; false when a reader found none.
    template<class T>
    bool Node(T& value, const char* name, const char* typeName, uint32_t metaFlags)
    {
        m_Transfer.TransferWithTypeString(value, name, typeName, metaFlags);
        // Has to be asked straight after the transfer, since it concerns the last field only. The
        // generator and the remap pass always get true, so callers that write back also test the
        // pass.
        if constexpr (kReading)
            return m_Transfer.DidReadLastField();
        return true;
    }

    template<class T>
    void Primitive(char* address, const char* name, const char* typeName, uint32_t metaFlags, bool align)
    {
        // An array aligns once after all its elements.
        align = align && !m_InArray;
        // Plain numbers hold no references. The statements below are not discarded by this return,
        // so they must still compile for the remap transfer.
        if constexpr (kRemapping)
            return;
        T value;
        std::memcpy(&value, address, sizeof(T));
        // The value goes through a local copy, and a field the stored tree lacks is not written,
        // so it keeps its present value.
        if (Node(value, name, typeName, metaFlags) && kReading)
            std::memcpy(address, &value, sizeof(T));
        if (align)
            m_Transfer.Align();
    }

    // One value at an address: a field, an array element or a temporary.
    void Single(ValueType type, char* a, const char* name, uint32_t metaFlags, ScriptingClassPtr valueClass)
    {
        // In a remap pass only object references and wrapped records do any work here; the other
        // cases fall through without touching the transfer.
        switch (type)
        {
            case kValueBoolean:
            {
                Primitive<uint8_t>(a, name, "UInt8", metaFlags | kTreatIntegerValueAsBoolean, true);
                // Any non-zero stored byte becomes 1, so a stored 2 reads as true with the value
                // 1.
                if constexpr (kReading)
                    *a = *a != 0;
                break;
            }
            case kValueByte: Primitive<uint8_t>(a, name, "UInt8", metaFlags, true); break;
            case kValueSByte: Primitive<int8_t>(a, name, "SInt8", metaFlags, true); break;
            case kValueInt16: Primitive<int16_t>(a, name, "SInt16", metaFlags, true); break;
            case kValueUInt16: Primitive<uint16_t>(a, name, "UInt16", metaFlags, true); break;
            case kValueChar: Primitive<uint16_t>(a, name, "UInt16", metaFlags | 0x2000000, true); break;
            case kValueInt32: Primitive<int32_t>(a, name, "int", metaFlags, false); break;
            case kValueUInt32: Primitive<uint32_t>(a, name, "unsigned int", metaFlags, false); break;
            case kValueInt64: Primitive<int64_t>(a, name, "SInt64", metaFlags, false); break;
            case kValueUInt64: Primitive<uint64_t>(a, name, "UInt64", metaFlags, false); break;
            case kValueSingle: Primitive<float>(a, name, "float", metaFlags, false); break;
            case kValueDouble: Primitive<double>(a, name, "double", metaFlags, false); break;
            case kValueString:
            {
                if constexpr (kRemapping)
                    break;
                core::string text(kMemString);
                // The generator only needs the node's shape, so it declares an empty string and
                // never looks at the field. A reader makes a new string object only when the node
                // was found; otherwise the old one stays.
                if constexpr (kGenerating)
                    Node(text, name, "string", metaFlags);
                else if (Node(text, name, "string", metaFlags))
                    TreeRefAt(a) = SR::NewStringWithLength(text.c_str(), text.size());
                break;
            }
            case kValueBounds:
                if constexpr (!kRemapping)
                {
                    BoundsValue bounds{reinterpret_cast<float*>(a)};
                    // The result of Node is not needed for this and the other values that point
                    // into the field, because there is nothing to copy back.
                    Node(bounds, name, "AABB", metaFlags);
                }
                break;
            case kValueColor32:
            case kValueLayerMask:
                if constexpr (!kRemapping)
                {
                    // Color32 shares the type name ColorRGBA with the float colour; what sets it
                    // apart is version 2 and the single child "rgba" in place of r, g, b and a.
                    const bool color = type == kValueColor32;
                    PackedValue packed{reinterpret_cast<uint32_t*>(a), color ? "rgba" : "m_Bits", color ? 0x1u : 0x400001u};
                    Node(packed, name, color ? "ColorRGBA" : "BitField", metaFlags);
                }
                break;
            case kValueObjectReference: Reference(TreeRefAt(a), name, metaFlags, valueClass); break;
            case kValuePropertyName:
                if constexpr (!kRemapping)
                {
                    PropertyNameValue id{reinterpret_cast<int32_t*>(a)};
                    Node(id, name, "string", metaFlags);
                }
                break;
            case kValueAnimationCurve:
            case kValueGradient:
            case kValueRectOffset:
            case kValueGUIStyle: Wrapped(type, TreeRefAt(a), name, metaFlags, valueClass); break;
            default:
                if constexpr (!kRemapping)
                    if (const FloatLayout* layout = FloatLayoutOf(type))
                    {
                        FloatValue floats{reinterpret_cast<float*>(a), layout};
                        Node(floats, name, layout->typeName, metaFlags | layout->nodeFlags);
                    }
                break;
        }
    }

    // The record's node, declared from or read into a default record; a
    // reader that found it and a remap pass store it into the slot's object
    // (made when null), so a remap pass never leaves such a field null.
    void Wrapped(ValueType type, SR::Object*& slot, const char* name, uint32_t metaFlags, ScriptingClassPtr valueClass)
    {
        VisitRecordType(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            // A remap pass starts from the slot's present record, because the whole record is
            // stored back and unrelated values must survive. A reader starts from a default
            // record, so the slot's old values are not carried into the result.
            T value = kRemapping ? CopyOfRecord<T>(slot) : T();
            if (Node(value, name, T::GetTypeString(), metaFlags) && !kGenerating)
            {
                StoreRecord(slot, valueClass, value);
                // Runs after the store because it works on the slot's object, which may only have
                // been made by StoreRecord.
                if constexpr (kReading)
                    AfterRecordRead(type, slot);
            }
        });
    }

    void Reference(SR::Object*& slot, const char* name, uint32_t metaFlags, ScriptingClassPtr valueClass)
    {
        ReferenceValue reference{slot ? Scripting::GetInstanceIDFromScriptObject(slot) : 0};
        // Kept so that the remap branch can tell whether the transfer changed the ID.
        const int32_t before = reference.instanceID;
        if constexpr (kGenerating)
        {
            // The declared type names the field's class: a Texture2D field gives
            // "PPtr<$Texture2D>". The reader below asks for the bare "PPtr<$>" instead.
            const std::string typeName = std::string("PPtr<$") + SR::GetClassName(valueClass) + ">";
            Node(reference, name, typeName.c_str(), metaFlags);
        }
        else if constexpr (kReading)
        {
            // A missing node leaves the slot as it was, whereas a node that was found replaces it
            // even if the ID is the same.
            if (Node(reference, name, "PPtr<$>", metaFlags))
                slot = ReferenceToScriptObject(reference.instanceID, valueClass, m_Transfer.GetFlags());
        }
        else
        {
            Node(reference, name, "", metaFlags);
            // Only a pass that writes its answers back changes the reference.
            if (reference.instanceID != before)
                slot = ReferenceToScriptObject(reference.instanceID, valueClass, m_Transfer.GetFlags());
        }
    }

    // Arrays and Lists of values: "vector", "Array" with its "size", "data" per element.
    void Array(const TransferCommand& c, const TransferTarget& target)
    {
        int32_t length = -1;
        // Without target data there is no field to look at, so array stays null and length stays
        // -1, which makes the remap loop below run zero times.
        ScriptingArrayPtr array = target.data ? GetFieldArray(c, target, length) : nullptr;
        const bool objects = IsHeldByReference(c.value);
        // Size in memory, not in the stream: elements held by reference take one pointer here,
        // whatever their stored form.
        const size_t elementSize = objects ? sizeof(SR::Object*) : ValueTypeSize(c.value);
        if constexpr (kRemapping)
        {
            // Arrays of other element types cannot hold an engine reference, so their elements are
            // not visited.
            if (c.value != kValueObjectReference && !IsWrappedRecord(c.value))
                return;
            for (int32_t i = 0; i < length; ++i)
            {
                // The element is worked on in a local slot and put back through ArraySetRef, so
                // that a replaced reference or a newly made record reaches the array.
                SR::Object* element = SR::ArrayGetRef(array, i);
                Single(c.value, reinterpret_cast<char*>(&element), "data", 0, c.valueClass);
                SR::ArraySetRef(array, i, element);
            }
        }
        else if constexpr (kGenerating)
        {
            m_Transfer.BeginTransfer(c.name, "vector", nullptr, c.metaFlags);
            m_Transfer.BeginArrayTransfer("Array", "Array", 0);
            // One zeroed element describes them all, whatever the real array holds. For references
            // zero means null, which is declared as instance ID 0.
            std::vector<char> element(elementSize, 0);
            m_InArray = true;
            Single(c.value, element.data(), "data", 0, c.valueClass);
            m_InArray = false;
            m_Transfer.EndArrayTransfer();
            m_Transfer.EndTransfer();
            // Makes up for the alignment Primitive skipped inside the array. Three one-byte
            // elements end off a four-byte boundary; elements of four bytes or more need no such
            // step.
            if (elementSize < 4 && !objects)
                m_Transfer.Align();
        }
        else
        {
            ConversionFunction converter = nullptr;
            const int found = m_Transfer.BeginTransfer(c.name, "vector", &converter, true);
            // When nothing was found no node is open, so EndTransfer must not be called. Every
            // other result needs the matching EndTransfer, even when its children are not read.
            if (found == TypeTreeReader::kNotFound)
                return;
            int32_t count = 0;
            std::vector<char> values;
            bool read = false;
            if (found > 0 && m_Transfer.BeginArrayTransfer("Array", "Array", count))
            {
                // The count comes from stored data and is checked before memory is reserved for
                // it. References count as 4 bytes each, since their pointer size says nothing
                // about the stream; ten ints ask for 10 elements of 4 bytes. A count that fails is
                // treated as an empty array.
                if (count < 0 || !m_Transfer.CheckCount(uint32_t(count), std::max<size_t>(objects ? 4 : elementSize, 1)))
                    count = 0;
                // Zero filling gives null references and zero numbers for elements whose node is
                // not found.
                values.assign(size_t(count) * elementSize, 0);
                // Records are read into the objects the array already holds.
                if (IsWrappedRecord(c.value) && array && length == count)
                    for (int32_t i = 0; i < count; ++i)
                        TreeRefAt(values.data() + size_t(i) * elementSize) = SR::ArrayGetRef(array, i);
                m_InArray = true;
                for (int32_t i = 0; i < count; ++i)
                    Single(c.value, values.data() + size_t(i) * elementSize, "data", 0, c.valueClass);
                m_InArray = false;
                m_Transfer.EndArrayTransfer();
                read = true;
            }
            m_Transfer.EndTransfer();
            // If the array node could not be read, the field keeps its present array. Without
            // target data the nodes have been walked but there is nowhere to store the result.
            if (!read || !target.data)
                return;
            // An array of the right length is filled in place, so other holders of it see the new
            // values; a different length needs a new array.
            if (!array || length != count)
                array = SR::NewArray(c.valueClass, count);
            for (int32_t i = 0; i < count; ++i)
            {
                char* value = values.data() + size_t(i) * elementSize;
                // References are stored through the runtime's array call; only plain values are
                // copied as raw bytes.
                if (objects)
                    SR::ArraySetRef(array, i, TreeRefAt(value));
                else
                    std::memcpy(SR::ArrayElementAddress(array, i), value, elementSize);
            }
            SetFieldArray(c, target, array);
        }
    }

    void Nested(const TransferCommand& c, const TransferTarget& target)
    {
        // The children are found by address, so `c` must refer to the command inside the list; a
        // copy of the header would point at unrelated memory.
        const TransferCommand* begin = &c + 1;
        const TransferCommand* end = begin + c.nestedCount;
        if constexpr (kRemapping)
        {
            // This pass opens no node for the nested value, so the header's flags are pushed for
            // its children instead. The same test guards the pop, which keeps the two balanced.
            if (c.metaFlags)
                m_Transfer.PushMetaFlag(c.metaFlags);
            Run(begin, end, NestedTarget(c, target));
            if (c.metaFlags)
                m_Transfer.PopMetaFlag();
        }
        else if constexpr (kGenerating)
        {
            m_Transfer.BeginTransfer(c.name, SR::GetClassName(c.valueClass), nullptr, c.metaFlags);
            Run(begin, end, NestedTarget(c, target));
            m_Transfer.EndTransfer();
        }
        else
        {
            ConversionFunction converter = nullptr;
            const int found = m_Transfer.BeginTransfer(c.name, SR::GetClassName(c.valueClass), &converter, true);
            // A nested value missing from the stored tree is left alone: NestedTarget is not even
            // called, and the members keep their values.
            if (found == TypeTreeReader::kNotFound)
                return;
            if (found > 0)
                Run(begin, end, NestedTarget(c, target));
            m_Transfer.EndTransfer();
        }
    }

    void NestedArray(const TransferCommand& c, const TransferTarget& target)
    {
        const TransferCommand* begin = &c + 1;
        const TransferCommand* end = begin + c.nestedCount;
        // Used for the field's own node as well as for each "data" node, so the two always carry
        // the same type name.
        const char* elementName = c.valueClass ? SR::GetClassName(c.valueClass) : "Generic Script";
        int32_t length = -1;
        ScriptingArrayPtr array = target.data ? GetFieldArray(c, target, length) : nullptr;
        if constexpr (kRemapping)
        {
            if (c.metaFlags)
                m_Transfer.PushMetaFlag(c.metaFlags);
            for (int32_t i = 0; i < length; ++i)
                Run(begin, end, ElementTarget(array, c.valueClass, i));
            if (c.metaFlags)
                m_Transfer.PopMetaFlag();
        }
        else if constexpr (kGenerating)
        {
            // For a field "items" of class Item this gives "items" (Item), then "Array", then one
            // "data" (Item) with the member nodes beneath it. Each Begin is closed in reverse
            // order.
            m_Transfer.BeginTransfer(c.name, elementName, nullptr, c.metaFlags);
            m_Transfer.BeginArrayTransfer("Array", "Array", 0);
            m_Transfer.BeginTransfer("data", elementName, nullptr, 0);
            // The element's nodes, declared over a throw-away element.
            Run(begin, end, ElementTarget(SR::NewArray(c.valueClass, 1), c.valueClass, 0));
            m_Transfer.EndTransfer();
            m_Transfer.EndArrayTransfer();
            m_Transfer.EndTransfer();
        }
        else
        {
            ConversionFunction converter = nullptr;
            const int found = m_Transfer.BeginTransfer(c.name, elementName, &converter, true);
            if (found == TypeTreeReader::kNotFound)
                return;
            // Starts from the present length, with a missing array counted as 0, before the reader
            // is handed the variable.
            int32_t count = length < 0 ? 0 : length;
            if (found > 0 && m_Transfer.BeginArrayTransfer("Array", "Array", count))
            {
                // The stored size of an element is not known here, so each is taken to need at
                // least 1 byte. A count that fails gives an empty array.
                if (count < 0 || !m_Transfer.CheckCount(uint32_t(count), 1))
                    count = 0;
                // Unlike Array, this stores the new array before reading, because the elements are
                // read in place. When the count matches, the old elements are reused and members
                // missing from the tree keep their values.
                if (target.data && (!array || count != length))
                {
                    array = SR::NewArray(c.valueClass, count);
                    SetFieldArray(c, target, array);
                }
                for (int32_t i = 0; target.data && i < count; ++i)
                {
                    ConversionFunction elementConverter = nullptr;
                    const int element = m_Transfer.BeginTransfer("data", elementName, &elementConverter, true);
                    // No node was opened for this element, so the loop goes on without EndTransfer
                    // and the element stays as it is.
                    if (element == TypeTreeReader::kNotFound)
                        continue;
                    if (element > 0)
                        Run(begin, end, ElementTarget(array, c.valueClass, i));
                    m_Transfer.EndTransfer();
                }
                m_Transfer.EndArrayTransfer();
            }
            m_Transfer.EndTransfer();
        }
    }

    Transfer& m_Transfer;
    // True only while Array runs Single on its elements, where it holds back the alignment in
    // Primitive. NestedArray leaves it false, so small members of each element still align one by
    // one.
    bool m_InArray = false;
};

template<class Transfer>
void TransferTreeInstance(Transfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    // With no object or class nothing is declared, read or remapped, and the transfer is left
    // untouched.
    if (!object.Get() || !klass)
        return;
    TransferCommandKey key = TreeKindOf<Transfer>();
    // The remap pass has its own command list under a separate key, not the one for its transfer
    // kind.
    if constexpr (std::is_same_v<Transfer, ReferenceRemapTransfer>)
        key = kReferencesOnlyKey;
    // Must outlive the walk, because `commands` may refer to the list built in it when the cache
    // is not used.
    TransferCommandList temporary;
    const std::vector<TransferCommand>& commands = CommandsFor(klass, cache, key, temporary);
    // Former field names are registered under the script class's name.
    if constexpr (std::is_same_v<Transfer, TypeTreeReader>)
        transfer.SetCurrentTypeName(SR::GetClassName(klass));
    TreeExecutor<Transfer> executor(transfer);
    // The instance is a heap object, so field offsets apply to its address directly and the offset
    // of -1 is never used.
    executor.Run(commands.data(), commands.data() + commands.size(), TransferTarget{true, reinterpret_cast<char*>(object.Get()), -1});
}
} // namespace

// These overloads are what the header declares; each one instantiates the template above for its
// transfer, which lets the executor stay local to this source.
void TransferScriptInstance(TypeTreeGenerator& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferTreeInstance(transfer, object, klass, cache);
}
void TransferScriptInstance(TypeTreeReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferTreeInstance(transfer, object, klass, cache);
}
void TransferScriptInstance(ReferenceRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    TransferTreeInstance(transfer, object, klass, cache);
}
} // namespace ManagedSerialization
