/*
 * Turns a script class's field metadata into flat lists of transfer commands and keeps those lists
 * for reuse. A builder walks the class from its bases down, filters the fields, maps their types
 * to value types and expands nested classes in place behind a header that counts them. It relies
 * on engine and core-library classes resolved once into a shared table, which is emptied when the
 * assemblies are loaded again. Finished lists reach callers by two routes: a block of lists hung
 * on a script cache and published atomically, or a locked map for classes without one. The helpers
 * at the end run callback hooks and turn stored instance IDs into script objects.
 */
#include "Runtime/Scripting/Serialization/TransferCommands.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ReadReferencedNow.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace ManagedSerialization
{
namespace
{
namespace SR = ScriptRuntime;

// An entry stays null when its class was not found. Code that uses an entry has to allow for that:
// a null one switches off the rule that depends on it.
struct SerializationClasses
{
    // Set after one full pass even if some lookups failed, so a missing class is not searched for
    // again until a reset.
    bool ready = false;
    ScriptingClassPtr engineObject = nullptr;
    ScriptingClassPtr scriptBehaviour = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr callbackReceiver = nullptr;
    ScriptingMethodPtr onBeforeSerialize = nullptr;
    ScriptingMethodPtr onAfterDeserialize = nullptr;
    ScriptingClassPtr formerlySerializedAs = nullptr;
    ScriptingClassPtr dictionary = nullptr;
    ScriptingClassPtr list = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    // Indexed by ValueType. The entries for kValueNone and kValueObjectReference stay null, as no
    // single class stands for either; FindValueType recognises object references by their base
    // class.
    ScriptingClassPtr values[kValueTypeCount] = {};
};

SerializationClasses g_Classes;
std::mutex g_ClassesLock;

// Every list of a class is built from the same fields: a refused field is
// told once, not once per list.
std::mutex g_RefusedEnumFieldsLock;
std::set<ScriptingFieldPtr> g_RefusedEnumFields;

void ReportUnsupportedEnumField(ScriptingClassPtr enumClass, ScriptingFieldPtr field)
{
    {
        // Insertion tests and records the field in one step, so two threads building lists of the
        // same class cannot both report it. The lock is released before the message is built and
        // logged.
        std::lock_guard<std::mutex> lock(g_RefusedEnumFieldsLock);
        if (!g_RefusedEnumFields.insert(field).second)
            return;
    }
    const std::string message = std::string("Unsupported enum type '") + SR::GetClassName(enumClass) + "' used for field '" +
                                SR::GetFieldName(field) + "' in class '" + SR::GetClassName(SR::GetFieldParent(field)) + "'";
    DebugLogMessage(message.c_str(), 0, "", 104, kLogModeError);
}

// The engine's classes live in "VororEngine.dll"; a program that defines its
// own under the same namespace in a script assembly is served as well.
ScriptingClassPtr FindEngineClass(const char* name, const char* nameSpace = "VororEngine")
{
    if (SR::Image* image = SR::FindLoadedImage("VororEngine.dll"))
        if (ScriptingClassPtr k = SR::FindClass(image, nameSpace, name))
            return k;
    if (auto* manager = GetScriptRuntimeManagerPtr())
        for (ScriptingImagePtr image : manager->GetImages())
            if (ScriptingClassPtr k = image ? SR::FindClass(image, nameSpace, name) : nullptr)
                return k;
    return nullptr;
}

const SerializationClasses& Classes()
{
    // Held for the whole fill, so a second thread waits for the complete table. The mutex is not
    // recursive: nothing called during the fill may come back to Classes().
    std::lock_guard<std::mutex> lock(g_ClassesLock);
    if (g_Classes.ready)
        return g_Classes;
    SerializationClasses& c = g_Classes;
    c.engineObject = FindEngineClass("Object");
    c.scriptBehaviour = FindEngineClass("ScriptBehaviour");
    c.scriptableObject = FindEngineClass("ScriptableObject");
    c.serializeField = FindEngineClass("SerializeField");
    c.serializePrivateVariables = FindEngineClass("SerializePrivateVariables");
    c.formerlySerializedAs = FindEngineClass("FormerlySerializedAs", "VororEngine.Serialization");
    c.callbackReceiver = FindEngineClass("ISerializationCallbackReceiver");
    // Without the interface both hook methods stay null, and AddCallback takes a null hook as
    // nothing to add.
    if (c.callbackReceiver)
    {
        c.onBeforeSerialize = SR::FindMethod(c.callbackReceiver, "OnBeforeSerialize", 0);
        c.onAfterDeserialize = SR::FindMethod(c.callbackReceiver, "OnAfterDeserialize", 0);
    }
    c.dictionary = SR::FindCorlibClass("System.Collections.Generic", "Dictionary`2");
    c.list = SR::FindCorlibClass("System.Collections.Generic", "List`1");
    c.multicastDelegate = SR::FindCorlibClass("System", "MulticastDelegate");
    static const struct
    {
        ValueType type;
        bool corlib;
        const char* name;
    } kValues[] = {
        {kValueBoolean, true, "Boolean"},     {kValueByte, true, "Byte"},       {kValueSByte, true, "SByte"},
        {kValueInt16, true, "Int16"},         {kValueUInt16, true, "UInt16"},   {kValueChar, true, "Char"},
        {kValueInt32, true, "Int32"},         {kValueUInt32, true, "UInt32"},   {kValueInt64, true, "Int64"},
        {kValueUInt64, true, "UInt64"},       {kValueSingle, true, "Single"},   {kValueDouble, true, "Double"},
        {kValueString, true, "String"},       {kValueVector2, false, "Vector2"}, {kValueVector3, false, "Vector3"},
        {kValueVector4, false, "Vector4"},    {kValueQuaternion, false, "Quaternion"}, {kValueColor, false, "Color"},
        {kValueRect, false, "Rect"},          {kValueBounds, false, "Bounds"},  {kValueMatrix4x4, false, "Matrix4x4"},
        {kValueColor32, false, "Color32"},    {kValueLayerMask, false, "LayerMask"},
        {kValuePropertyName, false, "PropertyName"}, {kValueAnimationCurve, false, "AnimationCurve"},
        {kValueGradient, false, "Gradient"},  {kValueRectOffset, false, "RectOffset"}, {kValueGUIStyle, false, "GUIStyle"},
    };
    for (const auto& v : kValues)
        c.values[v.type] = v.corlib ? SR::FindCorlibClass("System", v.name) : FindEngineClass(v.name);
    c.ready = true;
    return c;
}

struct CommandCache
{
    struct Slot
    {
        TransferCommandKey key;
        std::vector<TransferCommand> commands;
    };
    // Callers receive pointers to the command vectors inside these slots, so the vector must not
    // grow or be reordered once the cache is published.
    std::vector<Slot> slots;
};

// Caches outlive their script caches until the program ends: a script cache
// does not free what it does not know.
std::mutex g_CacheOwnerLock;
// Touched under g_CacheOwnerLock. The script caches hold bare pointers into this list; the
// unique_ptr here is what owns the memory.
std::vector<std::unique_ptr<CommandCache>>& CacheOwner()
{
    static std::vector<std::unique_ptr<CommandCache>> owner;
    return owner;
}

bool IsArrayOrList(ScriptingClassPtr klass)
{
    const SerializationClasses& c = Classes();
    if (SR::GetTypeKind(SR::GetClassType(klass)) == SR::kTypeSZArray)
        return true;
    // Compares the open generic definition, so List<int> and List<string> both match, while a
    // non-generic class derived from a list does not.
    return c.list && SR::IsClassGenericInstance(klass) && SR::GetGenericDefinition(klass) == c.list;
}

bool IsSerializableNestedClass(ScriptingClassPtr klass)
{
    // The class must carry the serializable flag and be concrete, and its image must be one the
    // script manager knows. Core-library types are refused even when flagged, so those that are
    // not in the value table get no commands.
    if (!(SR::GetClassFlags(klass) & SR::kTypeSerializable) || SR::IsClassAbstract(klass) || SR::IsClassInterface(klass))
        return false;
    if (SR::GetClassImage(klass) == SR::GetCorlibImage())
        return false;
    auto* manager = GetScriptRuntimeManagerPtr();
    return manager && manager->GetImageIndex(SR::GetClassImage(klass)) != -1;
}

// Builds one list for one key. Nested classes get a builder with a list of their own, base classes
// one that appends to the same list.
struct Builder
{
    TransferCommandKey key;
    TransferCommandList& out;
    std::vector<ScriptingFieldPtr> chain; // containing fields, outermost first

    // Keys are kind + 256 * referencesOnly, so kReferencesOnlyKey is 7 + 256 = 263 and passes,
    // while each plain kind is below 256.
    bool ReferencesOnly() const { return key >= 256; }

    void ReportDepth(ScriptingFieldPtr field)
    {
        if (out.depthErrorReported)
            return;
        std::string hierarchy;
        int number = kMaxSerializationDepth;
        hierarchy += std::to_string(number--) + ": " + GetQualifiedFieldName(field) + "\n";
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            hierarchy += std::to_string(number--) + ": " + GetQualifiedFieldName(*it) + "\n";
        int instanceID = 0;
        // The script lookup is made on the main thread alone; elsewhere the warning goes out with
        // instance ID 0.
        if (SR::IsMainThread())
            if (auto* manager = GetScriptRuntimeManagerPtr())
                if (const Object* script = manager->FindScriptForClass(SR::GetFieldParent(field)))
                    instanceID = script->GetInstanceID();
        std::string message = "Serialization depth limit " + std::to_string(kMaxSerializationDepth - 1) + " exceeded at '" +
                              GetQualifiedFieldName(field) +
                              "'. There may be an object composition cycle in one or more of your serialized classes.\n\n"
                              "Serialization hierarchy:\n" +
                              hierarchy;
        DebugLogMessage(message.c_str(), 0, "", 84, kLogModeWarning, instanceID);
        out.depthErrorReported = 1;
    }

    // Decides from flags, type and attributes whether a field is stored at all. Passing here does
    // not promise a command: AddField can still drop a type it cannot map.
    bool IsFieldSerializable(ScriptingClassPtr declaring, ScriptingFieldPtr field, ScriptingClassPtr fieldClass, int depth)
    {
        const SerializationClasses& c = Classes();
        const uint32_t flags = SR::GetFieldFlags(field);
        if (flags & (SR::kFieldStatic | SR::kFieldInitOnly | SR::kFieldNotSerialized))
            return false;
        if (fieldClass == nullptr)
            return false;
        if (c.dictionary && SR::IsClassGenericInstance(fieldClass) && SR::GetGenericDefinition(fieldClass) == c.dictionary)
            return false;
        const int kind = SR::GetTypeKind(SR::GetFieldType(field));
        if (kind == SR::kTypeClass)
        {
            if (c.multicastDelegate && SR::IsDerivedFromClass(fieldClass, c.multicastDelegate))
                return false;
            // A class holding a field of its own type would expand without end, so it is refused
            // at once and without a message. Engine objects are exempt because they are stored as
            // references, not expanded. Longer cycles, such as A holding B holding A, are stopped
            // by the depth limit below.
            if (fieldClass == declaring && !(c.engineObject && SR::IsDerivedFromClass(fieldClass, c.engineObject)))
                return false;
        }
        // Structs pass at any depth: a struct cannot contain itself, so their nesting ends by
        // itself, and class or array fields inside them meet this test again. Fields at depths 0
        // to 7 are unaffected.
        if (depth >= kMaxSerializationDepth && (kind == SR::kTypeClass || IsArrayOrList(fieldClass)))
        {
            ReportDepth(field);
            return false;
        }
        if (std::strchr(SR::GetFieldName(field), '.'))
            return false;
        // The low three bits hold one access level, not separate flags, so they are masked and
        // compared as a whole.
        if ((flags & 0x7) == SR::kFieldPublic)
            return true;
        // The attribute is looked up on the class that declares the field. In a base pass that is
        // the base class, so a derived class's attribute does not open its base's private fields.
        if (c.serializePrivateVariables && SR::ClassHasAttribute(declaring, c.serializePrivateVariables))
            return true;
        return c.serializeField && SR::FieldHasAttribute(field, c.serializeField);
    }

    void AddCallback(ScriptingClassPtr klass, bool before)
    {
        const SerializationClasses& c = Classes();
        ScriptingMethodPtr hook = before ? c.onBeforeSerialize : c.onAfterDeserialize;
        // A non-null hook implies that the interface was found, so callbackReceiver needs no test
        // of its own. Abstract classes are left out because the next step creates an instance.
        if (!hook || !SR::IsSubclassOf(klass, c.callbackReceiver) || SR::IsClassAbstract(klass))
            return;
        // The runtime finds the implementation through an instance's method table.
        ScriptingObjectPtr probe = SR::NewObject(klass);
        ScriptingMethodPtr implementation = probe.Get() ? SR::GetVirtualMethod(probe.Get(), hook) : nullptr;
        if (!implementation || (SR::GetMethodFlags(implementation) & SR::kMethodAbstract))
            return;
        TransferCommand command;
        command.type = kCommandCallback;
        command.callback = implementation;
        // Exactly one of the two flags is set, which lets a reader of the list tell the leading
        // callback from the trailing one.
        command.beforeSerialize = before ? 1 : 0;
        command.afterDeserialize = before ? 0 : 1;
        out.commands.push_back(command);
    }

    // Appends a nested class's commands after a header; false when nothing was added.
    void AddNested(TransferCommand header, ScriptingClassPtr nestedClass, ScriptingFieldPtr field, int depth)
    {
        if (!IsSerializableNestedClass(nestedClass))
            return;
        // Collected in a separate list because the header comes first and must already hold the
        // count. The depth flag is passed in and merged back, so one warning covers the whole
        // tree.
        TransferCommandList nested;
        nested.depthErrorReported = out.depthErrorReported;
        // The chain is copied, so pushing the field here leaves the outer builder's chain as it
        // was for its next field.
        Builder inner{key, nested, chain};
        inner.chain.push_back(field);
        inner.Build(nestedClass, false, depth);
        out.depthErrorReported |= nested.depthErrorReported;
        // A references-only list drops a nested object that contributed nothing. For the other
        // keys the header stays, with nestedCount 0, so the field is still represented.
        if (ReferencesOnly() && nested.commands.empty())
            return;
        // Counts all descendants, not just direct children. A class with one int and a nested
        // struct of three floats gives 1 + 1 + 3 = 5, and the command after the whole object is
        // found by stepping over the header and those 5.
        header.nestedCount = int32_t(nested.commands.size());
        header.valueClass = nestedClass;
        header.valueTypeFlag = SR::IsClassValueType(nestedClass) ? 1 : 0;
        out.commands.push_back(header);
        out.commands.insert(out.commands.end(), nested.commands.begin(), nested.commands.end());
    }

    // Emits one value, one array or one nested group for the field, or nothing if the type fits
    // none of them. Arrays are tried first because their element type, not their own class,
    // decides the command.
    void AddField(ScriptingFieldPtr field, ScriptingClassPtr fieldClass, int depth)
    {
        TransferCommand command;
        command.field = field;
        // Only the pointer is stored, so the command relies on the runtime's metadata keeping the
        // name alive.
        command.name = SR::GetFieldName(field);
        command.typeClass = fieldClass;
        command.offset = SR::GetFieldOffset(field);
        command.valueClass = fieldClass;
        const int kind = SR::GetTypeKind(SR::GetFieldType(field));
        if (IsArrayOrList(fieldClass))
        {
            ScriptingClassPtr elementClass;
            if (SR::GetTypeKind(SR::GetClassType(fieldClass)) == SR::kTypeSZArray)
                elementClass = SR::GetElementClass(fieldClass);
            else
            {
                command.isList = 1;
                // A list's element class is read from its backing array: for List<int>, _items is
                // an int[] and its element class is int. If the field cannot be found, the list
                // field gets no command.
                command.itemsField = SR::GetFieldByName(fieldClass, "_items");
                if (!command.itemsField)
                    return;
                elementClass = SR::GetElementClass(SR::ClassFromType(SR::GetFieldType(command.itemsField)));
            }
            if (!elementClass)
                return;
            command.valueClass = elementClass;
            command.valueTypeFlag = SR::IsClassValueType(elementClass) ? 1 : 0;
            const ValueType value = FindValueType(elementClass, field);
            if (value != kValueNone)
            {
                // Plain data is irrelevant to a references-only list. Wrapped records are kept
                // along with object references.
                if (ReferencesOnly() && value != kValueObjectReference && !IsWrappedRecord(value))
                    return;
                command.type = kCommandArray;
                command.value = value;
                out.commands.push_back(command);
                return;
            }
            // Elements that are neither values nor classes or structs are dropped. An int[][]
            // field ends here, since its element kind is again an array.
            const int elementKind = SR::GetTypeKind(SR::GetClassType(elementClass));
            if (elementKind == SR::kTypeValueType || elementKind == SR::kTypeClass)
            {
                command.type = kCommandNestedArray;
                // The header keeps the array or list class in typeClass, while valueClass and the
                // nested commands describe a single element.
                AddNested(command, elementClass, field, depth + 1);
            }
            return;
        }
        const ValueType value = FindValueType(fieldClass, field);
        if (value != kValueNone)
        {
            if (ReferencesOnly() && value != kValueObjectReference && !IsWrappedRecord(value))
                return;
            // The command type is left at its default, kCommandValue.
            command.value = value;
            command.valueTypeFlag = SR::IsClassValueType(fieldClass) ? 1 : 0;
            out.commands.push_back(command);
            return;
        }
        if (kind == SR::kTypeValueType || kind == SR::kTypeClass)
        {
            command.type = kCommandNested;
            AddNested(command, fieldClass, field, depth + 1);
        }
    }

    // A field renamed in its script keeps its former names (the attribute's
    // argument) as renames under its class's name, for readers that match by name.
    void RegisterFormerNames(ScriptingClassPtr klass, ScriptingFieldPtr field)
    {
        const SerializationClasses& c = Classes();
        if (!c.formerlySerializedAs)
            return;
        // Each use of the attribute yields its own argument list, so a field renamed twice
        // registers both old names. Empty names are skipped. This runs for each list built, so the
        // same rename is registered repeatedly.
        for (const std::vector<std::string>& arguments : SR::GetFieldAttributeArguments(field, c.formerlySerializedAs))
            if (!arguments.empty() && !arguments[0].empty())
                RegisterFieldNameConversion(SR::GetClassName(klass), arguments[0].c_str(), SR::GetFieldName(field));
    }

    // Appends in a fixed order: before-callback, inherited fields from the topmost script base
    // down, own fields, after-callback. A base pass adds no callbacks, because the lookup on the
    // concrete class already finds the inherited or overriding method; otherwise the hook would
    // run once per level.
    void Build(ScriptingClassPtr klass, bool basePass, int depth)
    {
        const SerializationClasses& c = Classes();
        if (!basePass)
            AddCallback(klass, true);
        ScriptingClassPtr parent = SR::GetParentClass(klass);
        // The climb ends at the engine's own bases and at core-library classes, whose fields are
        // not script data.
        if (parent && parent != c.scriptBehaviour && parent != c.scriptableObject && parent != c.engineObject &&
            SR::GetClassImage(parent) != SR::GetCorlibImage())
        {
            // Shares the output list and keeps the depth: inheritance adds fields to the same
            // object, not another level of nesting.
            Builder base{key, out, {}};
            base.Build(parent, true, depth);
        }
        for (size_t i = 0; ScriptingFieldPtr field = SR::GetClassField(klass, i); ++i)
        {
            ScriptingClassPtr fieldClass = SR::ClassFromType(SR::GetFieldType(field));
            if (IsFieldSerializable(klass, field, fieldClass, depth))
            {
                AddField(field, fieldClass, depth);
                RegisterFormerNames(klass, field);
            }
        }
        if (!basePass)
            AddCallback(klass, false);
    }
};

// Builds the lists for all cached keys together, so a later request with another key costs only a
// search. The result belongs to the owner list; the returned pointer is a borrowed one.
CommandCache* BuildCache(ScriptingClassPtr klass)
{
    auto cache = std::make_unique<CommandCache>();
    uint8_t depthReported = 0;
    // A key missing here makes GetTransferCommands return null. That holds for
    // kSwappedBinaryStreamReader and for kReferenceRemapTransfer without the references-only part.
    static const TransferCommandKey kKeys[] = {kBinaryStreamReader, kBinaryStreamWriter, kTypeTreeGenerator, kReferencesOnlyKey,
                                              kTypeTreeReader, kJsonDocumentReader, kJsonDocumentWriter};
    for (TransferCommandKey key : kKeys)
    {
        TransferCommandList list;
        // Carried from list to list, since all seven meet the same fields: a class that is too
        // deep is reported once, not seven times.
        list.depthErrorReported = depthReported;
        BuildTransferCommands(klass, key, list);
        depthReported |= list.depthErrorReported;
        list.commands.shrink_to_fit();
        cache->slots.push_back({key, std::move(list.commands)});
    }
    CommandCache* raw = cache.get();
    std::lock_guard<std::mutex> lock(g_CacheOwnerLock);
    CacheOwner().push_back(std::move(cache));
    return raw;
}
} // namespace

void InitializeSerializationClasses() { Classes(); }

namespace
{
// Lists of classes without a script cache (JSON of plain serializable classes),
// built once per class and key for as long as the loaded assemblies stay.
struct ClassCommandLists
{
    std::mutex lock;
    // The lists sit behind unique_ptr so that a reference handed out stays valid while the map
    // changes or the list moves to the retired ones.
    std::map<std::pair<ScriptingClassPtr, TransferCommandKey>, std::unique_ptr<TransferCommandList>> lists;
    std::vector<std::unique_ptr<TransferCommandList>> retired; // a reader may still hold one across a reload
};

ClassCommandLists& ClassLists()
{
    static ClassCommandLists* lists = new ClassCommandLists; // readers on other threads may outlive static destruction
    return *lists;
}
} // namespace

// Empties the class table, the record of refused fields and the per-class map, so that all three
// are filled again from the assemblies loaded next. The locks are taken one after another, never
// nested. Caches hung on script caches are not touched here; DestroyTransferCommandCache releases
// those.
void ResetSerializationClasses()
{
    {
        std::lock_guard<std::mutex> lock(g_ClassesLock);
        g_Classes = SerializationClasses();
    }
    {
        std::lock_guard<std::mutex> lock(g_RefusedEnumFieldsLock);
        g_RefusedEnumFields.clear();
    }
    ClassCommandLists& c = ClassLists();
    std::lock_guard<std::mutex> lock(c.lock);
    // Retired lists are kept rather than freed, which keeps earlier references from
    // GetClassTransferCommands valid.
    for (auto& entry : c.lists)
        c.retired.push_back(std::move(entry.second));
    c.lists.clear();
}

// The returned reference stays valid for the rest of the program, even after a reset. A null class
// yields an empty list.
const std::vector<TransferCommand>& GetClassTransferCommands(ScriptingClassPtr klass, TransferCommandKey key)
{
    ClassCommandLists& c = ClassLists();
    const auto id = std::make_pair(klass, key);
    {
        std::lock_guard<std::mutex> lock(c.lock);
        auto it = c.lists.find(id);
        if (it != c.lists.end())
            return it->second->commands;
    }
    // Built outside the lock: building resolves classes under a lock of its own.
    auto built = std::make_unique<TransferCommandList>();
    BuildTransferCommands(klass, key, *built);
    // Another thread may have built the same list meanwhile. The first one stored wins, and the
    // later copy is discarded before anyone has seen it.
    std::lock_guard<std::mutex> lock(c.lock);
    std::unique_ptr<TransferCommandList>& slot = c.lists[id];
    if (!slot)
        slot = std::move(built);
    return slot->commands;
}

// Maps a class to the value type it is stored as, or kValueNone, on which AddField tries to nest
// it instead. Exact matches in the table come before the base-class test for object references.
ValueType FindValueType(ScriptingClassPtr klass, ScriptingFieldPtr field)
{
    if (!klass)
        return kValueNone;
    const SerializationClasses& c = Classes();
    if (SR::IsClassEnum(klass))
    {
        // Stored enums are 32-bit at most: a wider one is refused aloud.
        const int kind = SR::GetTypeKind(SR::GetEnumBaseType(klass));
        if (kind == SR::kTypeI8 || kind == SR::kTypeU8)
        {
            if (field)
                ReportUnsupportedEnumField(klass, field);
            return kValueNone;
        }
        // The enum goes on as its underlying integer: one declared over ushort becomes UInt16 and
        // is found as kValueUInt16.
        klass = SR::ClassFromType(SR::GetEnumBaseType(klass));
    }
    for (int i = 1; i < kValueTypeCount; ++i)
        if (c.values[i] == klass)
            return ValueType(i);
    if (SR::GetTypeKind(SR::GetClassType(klass)) == SR::kTypeClass && c.engineObject && SR::IsDerivedFromClass(klass, c.engineObject))
        return kValueObjectReference;
    return kValueNone;
}

size_t ValueTypeSize(ValueType type)
{
    // Positions follow the ValueType enum, so a new value type needs its size at the same index.
    // Char takes 2 bytes; strings, object references and wrapped records take one pointer. The
    // index is not checked, so the argument must be below kValueTypeCount.
    static const uint8_t kSizes[kValueTypeCount] = {0,  1,  1,  1,  2,  2,  2,  4, 4, 8, 8, 4, 8, sizeof(void*), 8, 12, 16, 16, 16, 16, 24, 64, 4,
                                                    4, sizeof(void*), 4, sizeof(void*), sizeof(void*), sizeof(void*), sizeof(void*)};
    return kSizes[type];
}

// Gives "Game::Player.speed" for a field in namespace Game and "Player.speed" for a class without
// a namespace.
std::string GetQualifiedFieldName(ScriptingFieldPtr field)
{
    ScriptingClassPtr declaring = SR::GetFieldParent(field);
    const char* ns = SR::GetClassNamespace(declaring);
    std::string name = ns && *ns ? std::string(ns) + "::" : std::string();
    return name + SR::GetClassName(declaring) + "." + SR::GetFieldName(field);
}

// Appends without clearing, so the caller decides whether the list starts empty. A depth flag
// already set in the list silences the warning for this build.
void BuildTransferCommands(ScriptingClassPtr klass, TransferCommandKey key, TransferCommandList& out)
{
    if (!klass)
        return;
    Builder builder{key, out, {}};
    builder.Build(klass, false, 0);
}

const std::vector<TransferCommand>* GetTransferCommands(ScriptAssetCache* cache, TransferCommandKey key)
{
    if (!cache || !cache->klass)
        return nullptr;
    // The acquire load pairs with the exchange below: a thread that sees the pointer also sees the
    // finished slots, so later calls need no lock.
    void* current = __atomic_load_n(&cache->commandCache, __ATOMIC_ACQUIRE);
    if (!current)
    {
        CommandCache* built = BuildCache(cache->klass);
        void* expected = nullptr;
        // Threads may build at the same time, but one exchange succeeds. On failure, expected
        // receives the winner's pointer, so all of them go on with the same cache.
        if (__atomic_compare_exchange_n(&cache->commandCache, &expected, static_cast<void*>(built), false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
        {
            current = built;
            // Installed once a cache has been published, so the script cache can release it
            // through a function pointer.
            ScriptAssetCache::s_DestroyCommandCache.store(&DestroyTransferCommandCache, std::memory_order_release);
        }
        else
            current = expected; // another thread won; ours stays with the owner list until exit
    }
    // The returned pointer leads into the cache itself and is valid until
    // DestroyTransferCommandCache is called for this script cache.
    for (const CommandCache::Slot& slot : static_cast<CommandCache*>(current)->slots)
        if (slot.key == key)
            return &slot.commands;
    return nullptr;
}

void DestroyTransferCommandCache(ScriptAssetCache* cache)
{
    if (!cache)
        return;
    // Taking the pointer and clearing the field in one step means that two calls cannot both
    // release the same cache. A later GetTransferCommands finds null and builds anew.
    void* current = __atomic_exchange_n(&cache->commandCache, nullptr, __ATOMIC_SEQ_CST);
    if (!current)
        return;
    std::lock_guard<std::mutex> lock(g_CacheOwnerLock);
    auto& owner = CacheOwner();
    for (size_t i = 0; i < owner.size(); ++i)
        if (owner[i].get() == current)
        {
            // Erasing the owner entry is what frees the cache, and with it the lists callers
            // obtained from it.
            owner.erase(owner.begin() + std::ptrdiff_t(i));
            break;
        }
}

// The target decides the route: when it is set, unboxed is ignored; when it is null, unboxed must
// point to the struct.
void InvokeCallback(ScriptingMethodPtr method, ScriptingObjectPtr target, void* unboxed)
{
    ScriptingExceptionPtr exception = nullptr;
    if (target.Get())
    {
        ScriptingInvocation invocation(target, method);
        invocation.Invoke(&exception);
    }
    else
    {
        // A struct in place: the runtime receives the value's address as receiver.
        ScriptRuntime::Invoke(method, unboxed, nullptr, &exception);
        if (exception)
            Scripting::LogException(exception, 0);
    }
}
// Resolves in steps: ID to engine object, engine object to script object, then a class check. ID 0
// is the empty reference.
SR::Object* ReferenceToScriptObject(int32_t instanceID, ScriptingClassPtr valueClass, uint32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    const bool reading = (flags & kThreadedLoad) != 0;
    ::Object* native = ::Object::IDToPointerMaybeLoad(instanceID, reading);
    ScriptingObjectPtr object = native ? Scripting::GetOrCreateScriptObject(native) : nullptr;
    // A script component not read yet has no script object: its class comes
    // with its data.
    if (object.Get() == nullptr && native != nullptr && reading)
        if (::Object* read = IDToPointerReadNow(instanceID))
            object = Scripting::GetOrCreateScriptObject(read);
    // A stored reference may name an object of another class than the field now declares. It
    // becomes null, so the field does not receive an object of the wrong type.
    return object.Get() && SR::IsSubclassOf(SR::GetObjectClass(object), valueClass) ? object.Get() : nullptr;
}
} // namespace ManagedSerialization
