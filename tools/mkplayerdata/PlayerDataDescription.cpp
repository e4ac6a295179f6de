#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/mkplayerdata/GameServicesCatalog.h"
#include "Runtime/Analytics/VororConnectSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string_view>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "tools/mkplayerdata/AudioExtras.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/Utility/ObjectTextTransfer.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/app/AppModule.h"
#include "scripts/ui/UIModule.h"
#include "utils/RegularFile.h"

namespace
{
// The script modules player data may name, by the assembly name the data
// gives: one line each. A program with modules of its own (a test's)
// registers them with the script runtime under their names itself.
struct ScriptModule
{
    const char* assembly;
    void (*registerModule)();
};
const ScriptModule kScriptModules[] = {
    { "VororEngine.dll", &RegisterEngineApiModule },
    { "VororEngine.UI.dll", &RegisterUIModule },
    { "SceneContainer.dll", &RegisterAppModule },
    { "KavrimApp.dll", &RegisterAppModule },
};

// Where the built-in resources file stands as an external of player data.
const char* const kBuiltinResourcesPathName = "library/voror default resources";

std::map<std::pair<std::string, std::string>, PlayerDataExtra>& Extras()
{
    static std::map<std::pair<std::string, std::string>, PlayerDataExtra> extras;
    return extras;
}

std::map<std::string, PlayerDataPathSetter>& PathSetters()
{
    static std::map<std::string, PlayerDataPathSetter> setters;
    return setters;
}

std::map<std::string, PlayerDataFinish>& Finishes()
{
    static std::map<std::string, PlayerDataFinish> finishes;
    return finishes;
}

// The extra of that name of the class or the nearest base that has one; a
// class's extras are gathered once, as every field line asks.
PlayerDataExtra FindExtra(const TypeRecord* type, const std::string& name)
{
    static std::unordered_map<const TypeRecord*, std::map<std::string, PlayerDataExtra>> s_ByClass;
    static size_t s_Registered = 0;
    if (s_Registered != Extras().size())
    {
        s_ByClass.clear();
        s_Registered = Extras().size();
    }
    auto found = s_ByClass.find(type);
    if (found == s_ByClass.end())
    {
        std::map<std::string, PlayerDataExtra>& extras = s_ByClass[type];
        for (const TypeRecord* t = type; t != nullptr; t = t->base)
            for (const auto& entry : Extras())
                if (entry.first.first == t->className)
                    extras.emplace(entry.first.second, entry.second);
        found = s_ByClass.find(type);
    }
    auto extra = found->second.find(name);
    return extra == found->second.end() ? nullptr : extra->second;
}

std::string_view TrimView(std::string_view s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return std::string_view();
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A whole number that fits 64 bits: one past them is refused, not clamped.
bool ParseInt(const std::string& text, int64_t& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && errno != ERANGE;
}

// Why a local ID's text is refused: out of range, or not a number at all.
std::string LocalIDProblem(const std::string& text)
{
    const size_t digits = text.find_first_not_of("0123456789", text.size() > 1 && text[0] == '-' ? 1 : 0);
    return digits == std::string::npos && text.size() > 1 ? "the local ID " + text + " is out of range" : std::string();
}

std::string Line(int line)
{
    return "line " + std::to_string(line) + ": ";
}

PlayerDataSources s_Sources;

// The objects of the description being written, in its order (file by file)
// and by file name and local ID; the built-in objects its references name, by
// their local IDs (stand-ins that are never written: only the reference to
// them is); and where each is stored, by instance ID.
std::vector<std::vector<Object*>> s_Made;
std::unordered_map<std::string, std::unordered_map<int64_t, Object*>> s_ByLocalID;
std::map<int64_t, Object*> s_Builtins;
std::unordered_map<int32_t, std::pair<const std::string*, int64_t>> s_StoredAt;
const std::string kBuiltinResourcesFile = kBuiltinResourcesPathName;
std::string s_CurrentFile;
std::string s_OutputFolder;
int s_WriteSerial = 0;
// The script manager made for data without one of its own (the built-in skin).
ScriptRuntimeManager* s_OwnScripts = nullptr;

// ---------------------------------------------------------------- built-in resources

// An object of the built-in resources file: its class and stored name.
struct BuiltinObject
{
    int64_t localID;
    const TypeRecord* type;
    std::string name;
};

// What a NamedObject stores first; read by name from the file's type trees.
struct StoredName
{
    core::string m_Name;
    static const char* GetTypeString() { return "NamedObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Name, "m_Name"); }
};

struct BuiltinIndex
{
    bool loaded = false;
    std::string error;
    std::vector<BuiltinObject> objects;
};
BuiltinIndex s_BuiltinIndex;
constexpr uint64_t kMaxBuiltinResourcesBytes = uint64_t{256} << 20;

// The objects of the built-in resources file, read once per writing.
const BuiltinIndex& LoadBuiltinIndex()
{
    BuiltinIndex& index = s_BuiltinIndex;
    if (index.loaded)
        return index;
    index.loaded = true;
    const std::string path = s_Sources.builtinResources.empty() ? DefaultBuiltinResourcesPath() : s_Sources.builtinResources;
    std::string bytes, reason;
    if (!ReadRegularFile(path, kMaxBuiltinResourcesBytes, "256 MiB", bytes, reason))
    {
        index.error = "the built-in resources file " + path + " cannot be read: " + reason;
        return index;
    }
    static dynamic_array<uint8_t> data(kMemSerialization);
    data.assign(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    SerializedFile* file = new SerializedFile(kMemSerialization);
    if (bytes.empty() || file->InitializeRead(new MemoryCacheReader(data), 0) != SerializedFile::kReady)
    {
        file->Release();
        index.error = "the built-in resources file " + path + " cannot be read: it is not a data file";
        return index;
    }
    for (const ObjectInfo& info : file->GetObjects())
    {
        const TypeRecord* type = TypeRegistry::FindTypeByClassID(file->GetClassID(info.localID));
        if (type == nullptr)
            continue;
        BuiltinObject object{ info.localID, type, std::string() };
        if (file->HasTypeTrees() && type->IsDerivedFrom(TypeOf<NamedObject>()))
        {
            StoredName name;
            ValueReadTarget<StoredName> target(name);
            file->ReadObject(info.localID, target, false, nullptr, nullptr);
            object.name = name.m_Name.c_str();
        }
        index.objects.push_back(object);
    }
    file->Release();
    return index;
}

// The class a reference type names ("PPtr<Mesh>", "PPtr<$Image>"): the native
// class, or null with the script class name.
const TypeRecord* ReferencedClass(const char* referenceType, std::string& name)
{
    name = referenceType;
    if (name.rfind("PPtr<", 0) == 0 && !name.empty() && name.back() == '>')
        name = name.substr(5, name.size() - 6);
    if (!name.empty() && name[0] == '$')
        name = name.substr(1);
    return TypeRegistry::FindTypeByName(name.c_str());
}

// The stand-in of "builtin:NAME" for a field of the given class (null: any).
Object* ResolveBuiltin(const std::string& name, const TypeRecord* wanted, std::string& error)
{
    const BuiltinIndex& index = LoadBuiltinIndex();
    auto fits = [&](const TypeRecord* type) { return wanted == nullptr || type->IsDerivedFrom(wanted); };
    // The engine's table first, then the objects of the file by their names.
    std::vector<std::pair<int64_t, const TypeRecord*>> found;
    for (const BuiltinResource& row : BuiltinResourceManager::GetTable())
        if (name == row.name && fits(row.type))
            found.push_back({ row.localID, row.type });
    if (found.empty())
        for (const BuiltinObject& object : index.objects)
            if (object.name == name && fits(object.type))
                found.push_back({ object.localID, object.type });
    const std::string what = "built-in resource '" + name + "'" + (wanted ? std::string(" of class ") + wanted->className : std::string());
    if (found.empty())
    {
        error = "no " + what;
        return nullptr;
    }
    if (found.size() > 1)
    {
        error = "more than one " + what + ": name the class the field holds";
        return nullptr;
    }
    const int64_t localID = found[0].first;
    const TypeRecord* type = found[0].second;
    if (!index.error.empty())
    {
        error = index.error;
        return nullptr;
    }
    bool present = false;
    for (const BuiltinObject& object : index.objects)
        present = present || (object.localID == localID && object.type == type);
    if (!present)
    {
        error = "the built-in resources hold no " + std::string(type->className) + " '" + name + "' (local ID " + std::to_string(localID) + ")";
        return nullptr;
    }
    Object*& standIn = s_Builtins[localID];
    if (standIn == nullptr)
    {
        standIn = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        s_StoredAt[standIn->GetInstanceID()] = { &kBuiltinResourcesFile, localID };
    }
    return standIn;
}

// "@LOCALID", "@FILE:LOCALID" or "builtin:NAME" for a field of the given class.
Object* ResolveReferenceText(const std::string& text, const TypeRecord* wanted, std::string& error)
{
    if (text.rfind("builtin:", 0) == 0)
        return ResolveBuiltin(text.substr(8), wanted, error);
    const size_t colon = text.rfind(':');
    const std::string file = colon == std::string::npos ? s_CurrentFile : text.substr(1, colon - 1);
    int64_t localID = 0;
    const std::string idText = text.substr(colon == std::string::npos ? 1 : colon + 1);
    if (text.size() < 2 || text[0] != '@' || !ParseInt(idText, localID))
    {
        const std::string range = text.size() < 2 || text[0] != '@' ? std::string() : LocalIDProblem(idText);
        error = range.empty() ? "'" + text + "' is not a reference (@LOCALID, @FILE:LOCALID, builtin:NAME or none)" : "'" + text + "': " + range;
        return nullptr;
    }
    auto inFile = s_ByLocalID.find(file);
    auto found = inFile == s_ByLocalID.end() ? decltype(inFile->second.end())() : inFile->second.find(localID);
    if (inFile == s_ByLocalID.end() || found == inFile->second.end())
    {
        error = "no object @" + file + ":" + std::to_string(localID);
        return nullptr;
    }
    return found->second;
}

// A script component's script class or one of its bases by name.
bool HasScriptClass(Object& object, const std::string& name)
{
    ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(&object);
    for (ScriptingClassPtr k = behaviour ? behaviour->GetScriptClass() : nullptr; k != nullptr; k = ScriptRuntime::GetParentClass(k))
        if (name == ScriptRuntime::GetClassName(k))
            return true;
    return false;
}

// References of the description: the target must be of the class the field holds.
class DescriptionReferences : public TextReferenceResolver
{
public:
    bool ResolveReference(const std::string& text, const char* referenceType, int32_t& instanceID, std::string& error) override
    {
        // By the name's text: a layout's storage, and so the name's address,
        // can be taken by another layout's once it is gone.
        static std::unordered_map<std::string, std::pair<const TypeRecord*, std::string>> s_Classes;
        auto known = s_Classes.find(referenceType);
        if (known == s_Classes.end())
        {
            std::string name;
            const TypeRecord* type = ReferencedClass(referenceType, name);
            known = s_Classes.emplace(referenceType, std::make_pair(type, name)).first;
        }
        const TypeRecord* wanted = known->second.first;
        const std::string& className = known->second.second;
        Object* target = ResolveReferenceText(text, wanted, error);
        if (target == nullptr)
            return false;
        const bool fits = wanted != nullptr ? target->IsDerivedFrom(wanted) : HasScriptClass(*target, className);
        if (!fits)
        {
            error = text + " is a " + ClassLabel(*target) + ", not a " + className;
            return false;
        }
        instanceID = target->GetInstanceID();
        return true;
    }

    // The class, with its script's class for a script component.
    static std::string ClassLabel(Object& object)
    {
        std::string label = object.GetTypeRecord()->className;
        ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(&object);
        if (behaviour != nullptr && behaviour->GetScriptClass() != nullptr)
            label += std::string(" (") + ScriptRuntime::GetClassName(behaviour->GetScriptClass()) + ")";
        return label;
    }
};
} // namespace

bool ParsePlayerDataDescription(const std::string& text, PlayerDataDescription& out, std::string& error)
{
    int line = 0;
    PlayerDataFile* current = nullptr;
    std::map<std::string, std::set<int64_t>> localIDs;
    for (size_t at = 0; at < text.size();)
    {
        ++line;
        const size_t newline = text.find('\n', at);
        std::string_view content(text.data() + at, (newline == std::string::npos ? text.size() : newline) - at);
        at = newline == std::string::npos ? text.size() : newline + 1;
        content = content.substr(0, content.find('#'));
        const bool indented = !content.empty() && (content[0] == ' ' || content[0] == '\t');
        content = TrimView(content);
        if (content.empty())
            continue;
        if (indented)
        {
            if (current == nullptr || current->objects.empty())
            {
                error = Line(line) + "a field outside an object";
                return false;
            }
            // A name with spaces stands in double quotes.
            const bool quoted = content[0] == '"';
            const size_t end = quoted ? content.find('"', 1) : content.find_first_of(" \t");
            if (quoted && (end == std::string_view::npos || end == 1))
            {
                error = Line(line) + "a quoted field name needs its closing quote";
                return false;
            }
            const std::string_view name = quoted ? content.substr(1, end - 1) : content.substr(0, end);
            const std::string_view value = end == std::string_view::npos ? std::string_view() : TrimView(content.substr(end + (quoted ? 1 : 0)));
            if (value.empty() && !IsPlayerDataFlagExtra(std::string(name)))
            {
                error = Line(line) + "expected a field name and its value";
                return false;
            }
            current->objects.back().fields.push_back(PlayerDataField{ std::string(name), std::string(value), line });
            continue;
        }
        const size_t space = content.find_first_of(" \t");
        const std::string_view word = content.substr(0, space);
        const std::string rest(space == std::string_view::npos ? std::string_view() : TrimView(content.substr(space)));
        if (word == "file")
        {
            if (rest.empty() || rest.find('/') != std::string::npos || rest == "." || rest == "..")
            {
                error = Line(line) + "a file needs a plain name";
                return false;
            }
            current = nullptr;
            for (PlayerDataFile& file : out.files)
                if (file.name == rest)
                    current = &file;
            if (current == nullptr)
            {
                out.files.push_back(PlayerDataFile{ rest, {} });
                current = &out.files.back();
            }
        }
        else if (word == "object")
        {
            PlayerDataObject object;
            object.line = line;
            const size_t split = rest.find_first_of(" \t");
            if (split != std::string::npos)
                object.className = TrimView(std::string_view(rest).substr(split));
            if (current == nullptr || split == std::string::npos || !ParseInt(rest.substr(0, split), object.localID) || object.localID == 0 ||
                object.className.find_first_of(" \t") != std::string::npos)
            {
                const std::string range = current == nullptr || split == std::string::npos ? std::string() : LocalIDProblem(rest.substr(0, split));
                error = Line(line) + (range.empty() ? "expected 'object LOCALID CLASS' inside a file" : range);
                return false;
            }
            if (!localIDs[current->name].insert(object.localID).second)
            {
                error = Line(line) + "local ID " + std::to_string(object.localID) + " is used twice in " + current->name;
                return false;
            }
            current->objects.push_back(std::move(object));
        }
        else if (word == "game-services")
        {
            if (rest.empty() || !out.gameServicesCatalog.empty())
            {
                error = Line(line) + "expected one 'game-services FILE'";
                return false;
            }
            out.gameServicesCatalog = rest;
            out.gameServicesLine = line;
        }
        else
        {
            error = Line(line) + "unknown word '" + std::string(word) + "'";
            return false;
        }
    }
    return true;
}

static std::set<std::string>& FlagExtraNames()
{
    static std::set<std::string> names;
    return names;
}

bool IsPlayerDataFlagExtra(const std::string& name)
{
    return FlagExtraNames().count(name) != 0;
}

void RegisterPlayerDataFlagExtra(const char* className, const char* name, PlayerDataExtra extra)
{
    FlagExtraNames().insert(name);
    RegisterPlayerDataExtra(className, name, extra);
}

static std::set<PlayerDataExtra>& RecordExtras()
{
    static std::set<PlayerDataExtra> extras;
    return extras;
}

void RegisterPlayerDataRecordExtra(const char* className, const char* name, PlayerDataExtra extra)
{
    RecordExtras().insert(extra);
    RegisterPlayerDataExtra(className, name, extra);
}

void RegisterPlayerDataExtra(const char* className, const char* name, PlayerDataExtra extra)
{
    Extras()[{ className, name }] = extra;
}

void RegisterPlayerDataPathSetter(const char* className, PlayerDataPathSetter setter)
{
    PathSetters()[className] = setter;
}

void RegisterPlayerDataFinish(const char* className, PlayerDataFinish finish)
{
    Finishes()[className] = finish;
}

// The player's module classes a description may name.
[[gnu::used]] static ModuleClassRegistrar* const kModuleRegistrars[] = { &gParticleSystemClasses, &gPhysicsClasses, &gPhysics2DClasses,
    &gVororConnectSettingsClass, &gPlayerDataAudioExtras };

void StartPlayerDataClasses()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Object::StaticInitialize();
    RegisterPlayerClasses();
    TypeRegistry::InitializeAllTypes();
    PlayerSettings::InitializeClass();
    // Materials keep their tags and shaders their keywords by the shader tables' names.
    InitializeShaderData();
    RegisterPlayerDataResourceExtras();
    RegisterPlayerDataParticlePaths();
}

void StartPlayerDataScripting()
{
    static bool started = false;
    if (started)
        return;
    static const char* const kArguments[] = { "mkplayerdata" };
    for (const ScriptModule& module : kScriptModules)
        module.registerModule();
    ManagedSerialization::InstallScriptInstanceTransfers();
    ScriptRuntimeManager::InitializeScriptingRuntime("Managed", "Managed", 1, kArguments);
    started = true;
}

void SetPlayerDataSources(const PlayerDataSources& sources)
{
    s_Sources = sources;
}

const PlayerDataSources& GetPlayerDataSources()
{
    return s_Sources;
}

std::string ResolvePlayerDataPath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || s_Sources.folder.empty())
        return path;
    return s_Sources.folder + "/" + path;
}

std::string DefaultBuiltinResourcesPath()
{
    return VR_BUILTIN_RESOURCES;
}

Object* ResolvePlayerDataReference(const std::string& text, std::string& error)
{
    return ResolveReferenceText(text, nullptr, error);
}

namespace
{
// Components first, then the rest, each after detaching what links them: on
// a refusal the links may be half made (a parent that does not list its
// child), and no object may reach one destroyed before it.
void DestroyMade()
{
    for (std::vector<Object*>& file : s_Made)
        for (Object* object : file)
            if (Transform* transform = dynamic_object_cast<Transform>(object))
            {
                transform->SetParentInternal(nullptr);
                transform->GetChildrenInternal().clear();
            }
    for (std::vector<Object*>& file : s_Made)
        for (Object* object : file)
            if (GameObject* go = dynamic_object_cast<GameObject>(object); go != nullptr)
            {
                for (ComponentPair& pair : go->GetComponentContainerInternal())
                    if (pair.component != nullptr)
                        pair.component->SetGameObjectInternal(nullptr);
                go->GetComponentContainerInternal().clear();
            }
            else if (Voror::Component* component = dynamic_object_cast<Voror::Component>(object))
                component->SetGameObjectInternal(nullptr);
    // Script managers last: scripts give their classes back to them.
    std::vector<Object*> managers;
    for (std::vector<Object*>& file : s_Made)
        for (Object* object : file)
            if (object->Is<ScriptRuntimeManager>())
                managers.push_back(object);
            else
                Object::DestroySingle(object);
    for (Object* manager : managers)
        Object::DestroySingle(manager);
    for (auto& entry : s_Builtins)
        Object::DestroySingle(entry.second);
    s_Made.clear();
    s_ByLocalID.clear();
    s_Builtins.clear();
    s_StoredAt.clear();
    if (s_OwnScripts != nullptr)
        Object::DestroySingle(s_OwnScripts);
    s_OwnScripts = nullptr;
    s_CurrentFile.clear();
    s_BuiltinIndex = BuiltinIndex();
}

bool MakeObjects(const PlayerDataDescription& description, std::string& error)
{
    for (const PlayerDataFile& file : description.files)
    {
        s_Made.emplace_back();
        std::unordered_map<int64_t, Object*>& byLocalID = s_ByLocalID[file.name];
        for (const PlayerDataObject& entry : file.objects)
        {
            const TypeRecord* type = TypeRegistry::FindTypeByName(entry.className.c_str());
            if (type == nullptr || type->isAbstract || type->factory == nullptr)
            {
                error = Line(entry.line) + "no class '" + entry.className + "' to make";
                return false;
            }
            Object*& made = byLocalID[entry.localID];
            if (made != nullptr)
            {
                error = Line(entry.line) + "local ID " + std::to_string(entry.localID) + " is used twice in " + file.name;
                return false;
            }
            made = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
            made->Reset();
            s_Made.back().push_back(made);
            s_StoredAt[made->GetInstanceID()] = { &file.name, entry.localID };
        }
    }
    return true;
}

// The line that names an assembly, else the object's own.
int LineNaming(const PlayerDataObject& entry, const std::string& value)
{
    for (const PlayerDataField& field : entry.fields)
        if (field.value == value)
            return field.line;
    return entry.line;
}

// Script managers open the modules the data names; every name must be one
// the script runtime knows.
bool OpenScriptModules(ScriptRuntimeManager& manager, const PlayerDataObject* entry, std::string& error)
{
    if (manager.GetAssemblyNames().empty())
        return true;
    StartPlayerDataScripting();
    manager.Awake(kAwakeFromLoad);
    for (const core::string& name : manager.GetAssemblyNames())
        if (!name.empty() && ScriptRuntime::FindLoadedImage(name.c_str()) == nullptr)
        {
            error = Line(entry ? LineNaming(*entry, name.c_str()) : 0) + "no script module '" + name.c_str() + "'";
            return false;
        }
    return true;
}

// The class's own paths, once the edits so far are in the object.
bool SetByOtherPath(ObjectTextReader& reader, Object& object, const std::string& path, const std::string& value, bool& known,
    std::string& reason)
{
    for (const TypeRecord* t = object.GetTypeRecord(); t != nullptr; t = t->base)
    {
        auto found = PathSetters().find(t->className);
        if (found != PathSetters().end())
            return reader.Commit(reason) && found->second(object, path, value, known, reason);
    }
    return false;
}

bool SetObjectFields(const PlayerDataFile& file, const PlayerDataObject& entry, Object& object, std::string& error)
{
    s_CurrentFile = file.name;
    ObjectTextReader reader(object);
    DescriptionReferences references;
    PlayerDataFinish finish = nullptr;
    for (const TypeRecord* t = object.GetTypeRecord(); t != nullptr && finish == nullptr; t = t->base)
        if (auto found = Finishes().find(t->className); found != Finishes().end())
            finish = found->second;
    // The last extra line since the class's finish ran: a run of extra lines
    // is finished before the next field line, which may change what they made.
    const PlayerDataField* unfinished = nullptr;
    const auto finishExtras = [&](std::string& reason) {
        const PlayerDataField* last = unfinished;
        unfinished = nullptr;
        if (last == nullptr || finish == nullptr || finish(object, reason)) return true;
        error = Line(last->line) + entry.className + " field '" + last->name + "': " + reason;
        return false;
    };
    for (const bool records : { true, false })
    for (const PlayerDataField& field : entry.fields)
    {
        std::string reason;
        PlayerDataExtra extra = FindExtra(object.GetTypeRecord(), field.name);
        if (records != (extra != nullptr && RecordExtras().count(extra) != 0))
            continue;
        if (extra != nullptr)
        {
            if (!reader.Commit(reason) || !extra(object, field.value, reason))
            {
                error = Line(field.line) + entry.className + " field '" + field.name + "': " + reason;
                return false;
            }
            unfinished = &field;
            continue;
        }
        if (!finishExtras(reason)) return false;
        TextFieldValues::Result result = reader.SetField(field.name, field.value, references, reason);
        if (result != TextFieldValues::kSet)
        {
            // A stored record the class also offers as one value ("startDelay 2").
            bool known = false;
            std::string otherReason;
            if (SetByOtherPath(reader, object, field.name, field.value, known, otherReason))
                continue;
            if (known)
            {
                result = TextFieldValues::kBadValue;
                reason = otherReason;
            }
        }
        switch (result)
        {
        case TextFieldValues::kSet:
            break;
        case TextFieldValues::kNoField:
            error = Line(field.line) + DescriptionReferences::ClassLabel(object) + " has no field '" + field.name + "'";
            return false;
        case TextFieldValues::kBadValue:
            error = Line(field.line) + DescriptionReferences::ClassLabel(object) + " field '" + field.name + "': " + reason;
            return false;
        }
    }
    std::string reason;
    if (!finishExtras(reason)) return false;
    if (!reader.Commit(reason))
    {
        error = Line(entry.line) + entry.className + ": " + reason;
        return false;
    }
    return true;
}

// Script managers first (they open the script modules), then script assets
// (they find their classes there), then script components' scripts (so a
// reference to a component later in the description knows its class), then
// everything, script components taking their scripts' fields.
enum Stage { kScriptManagers, kScriptAssets, kScriptBindings, kEverythingElse };

Stage StageOf(const Object& object)
{
    if (object.Is<ScriptRuntimeManager>())
        return kScriptManagers;
    return object.Is<ScriptAsset>() ? kScriptAssets : kEverythingElse;
}

bool SetFields(const PlayerDataDescription& description, std::string& error)
{
    for (Stage stage : { kScriptManagers, kScriptAssets, kScriptBindings, kEverythingElse })
    {
        if (stage == kScriptBindings)
        {
            for (size_t f = 0; f < description.files.size(); ++f)
                for (size_t o = 0; o < description.files[f].objects.size(); ++o)
                {
                    Object& object = *s_Made[f][o];
                    if (!object.Is<ScriptBehaviour>())
                        continue;
                    PlayerDataObject script = description.files[f].objects[o];
                    std::erase_if(script.fields, [](const PlayerDataField& field) { return field.name != "m_Script"; });
                    if (!script.fields.empty() && !SetObjectFields(description.files[f], script, object, error))
                        return false;
                }
            continue;
        }
        if (stage == kScriptAssets && GetScriptRuntimeManagerPtr() == nullptr)
        {
            // Data without a script manager of its own (the built-in skin)
            // finds its scripts' classes through one made for the writing.
            std::set<std::string> assemblies;
            for (size_t f = 0; f < description.files.size(); ++f)
                for (size_t o = 0; o < description.files[f].objects.size(); ++o)
                    if (StageOf(*s_Made[f][o]) == kScriptAssets)
                        for (const PlayerDataField& field : description.files[f].objects[o].fields)
                            if (field.name == "m_AssemblyName")
                                assemblies.insert(field.value);
            if (!assemblies.empty())
            {
                s_OwnScripts = static_cast<ScriptRuntimeManager*>(
                    Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                s_OwnScripts->Reset();
                for (const std::string& name : assemblies)
                    s_OwnScripts->GetAssemblyNames().push_back(core::string(name.c_str()));
                if (!OpenScriptModules(*s_OwnScripts, nullptr, error))
                    return false;
            }
        }
        for (size_t f = 0; f < description.files.size(); ++f)
            for (size_t o = 0; o < description.files[f].objects.size(); ++o)
            {
                const PlayerDataFile& file = description.files[f];
                const PlayerDataObject& entry = file.objects[o];
                Object& object = *s_Made[f][o];
                if (StageOf(object) != stage)
                    continue;
                if (!SetObjectFields(file, entry, object, error))
                    return false;
                if (stage == kScriptManagers && !OpenScriptModules(static_cast<ScriptRuntimeManager&>(object), &entry, error))
                    return false;
                if (stage == kScriptAssets)
                {
                    ScriptAsset& asset = static_cast<ScriptAsset&>(object);
                    asset.RebuildCache();
                    if (!asset.GetScriptClassName().empty() && asset.GetClass() == nullptr)
                    {
                        error = Line(entry.line) + "no script class '" + asset.GetScriptClassName().c_str() + "' in '" +
                            asset.GetAssemblyName().c_str() + "'";
                        return false;
                    }
                }
            }
    }
    return true;
}

// The line of the object that is made as `object`.
int LineOf(const PlayerDataDescription& description, const Object* object)
{
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
            if (s_Made[f][o] == object)
                return description.files[f].objects[o].line;
    return 0;
}

// Links with two ends are described once: a game object's component list and
// a component's game object, a transform's children and a child's parent.
bool LinkBothEnds(const PlayerDataDescription& description, std::string& error)
{
    std::set<std::pair<const Transform*, const Transform*>> listed;
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
        {
            const PlayerDataObject& entry = description.files[f].objects[o];
            Object* object = s_Made[f][o];
            if (GameObject* go = dynamic_object_cast<GameObject>(object))
                for (ComponentPair& pair : go->GetComponentContainerInternal())
                {
                    Voror::Component* component = pair.component;
                    if (component != nullptr && component->GetGameObjectPtr() == nullptr)
                        component->SetGameObjectInternal(go);
                    else if (component != nullptr && component->GetGameObjectPtr() != go)
                    {
                        error = Line(entry.line) + "a component of this game object belongs to the game object of line " +
                            std::to_string(LineOf(description, component->GetGameObjectPtr()));
                        return false;
                    }
                }
            else if (Voror::Component* component = dynamic_object_cast<Voror::Component>(object))
                if (GameObject* owner = component->GetGameObjectPtr(); owner != nullptr && owner->GetComponentIndex(component) < 0)
                    owner->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(component));
            if (Transform* transform = dynamic_object_cast<Transform>(object))
            {
                // A child list with a gap (m_Children[5] given alone) or an empty entry
                // would load as a child that cannot be loaded.
                for (Transform* child : transform->GetChildren())
                    if (child == nullptr)
                    {
                        error = Line(entry.line) + "a child link of this transform names no transform";
                        return false;
                    }
                    else if (!listed.insert({ transform, child }).second)
                    {
                        error = Line(entry.line) + "this transform lists a child twice";
                        return false;
                    }
            }
        }
    // Then the other ends, against the set of listed pairs: a wide tree costs no more than a flat one.
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
        {
            Transform* transform = dynamic_object_cast<Transform>(s_Made[f][o]);
            if (transform == nullptr)
                continue;
            Transform* parent = transform->GetParent();
            if (parent != nullptr && listed.insert({ parent, transform }).second)
                parent->GetChildrenInternal().push_back(transform);
            for (Transform* child : transform->GetChildren())
                if (child->GetParent() == nullptr)
                    child->SetParentInternal(transform);
                else if (child->GetParent() != transform)
                {
                    error = Line(description.files[f].objects[o].line) + "a child of this transform has the parent of line " +
                        std::to_string(LineOf(description, child->GetParent()));
                    return false;
                }
        }
    return true;
}

// The shader a fallback name resolves to, as the player looks: by the name, or
// by the new name of an old one, in the description or the built-in resources.
Object* FindFallbackShader(const std::string& fallback)
{
    auto named = [](const std::string& name) -> Object* {
        for (const std::vector<Object*>& file : s_Made)
            for (Object* object : file)
                if (Shader* shader = dynamic_cast<Shader*>(object); shader && name == shader->GetRecord().m_Name.c_str())
                    return shader;
        return nullptr;
    };
    const char* alias = GetAliasedShaderName(fallback.c_str());
    Object* found = named(fallback);
    if (found == nullptr && alias != nullptr)
        found = named(alias);
    std::string why;
    if (found == nullptr)
        found = ResolveBuiltin(fallback, TypeOf<Shader>(), why);
    if (found == nullptr && alias != nullptr)
        found = ResolveBuiltin(alias, TypeOf<Shader>(), why);
    return found;
}

// The fallback a shader names, or "" for none.
std::string FallbackNameOf(Shader& shader) { return shader.GetRecord().m_ParsedForm.m_FallbackName.c_str(); }

// A packed shader finds its fallback only among the shaders it depends on:
// the shader of that name, in the description or the built-in resources,
// becomes one of them. A chain of fallbacks that comes back to a shader
// already in it would draw nothing and say nothing in the player: refused,
// a shader naming itself too (the player takes that for no fallback).
bool DependOnFallbacks(const PlayerDataDescription& description, std::string& error)
{
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
        {
            // Shaders packed from a description; one described field by field keeps its fields as given.
            Shader* shader = dynamic_cast<Shader*>(s_Made[f][o]);
            if (shader == nullptr || !shader->GetRecord().m_WritePrograms)
                continue;
            ShaderRecord& record = shader->GetRecord();
            const std::string fallback = FallbackNameOf(*shader);
            if (fallback.empty())
                continue;
            Object* found = FindFallbackShader(fallback);
            if (found == nullptr)
            {
                error = Line(description.files[f].objects[o].line) + "Shader '" + record.m_Name.c_str() + "': fallback shader '" + fallback +
                    "' is neither in the description nor among the built-in resources";
                return false;
            }
            const ShaderReference reference{ found->GetInstanceID() };
            if (std::find(record.m_Dependencies.begin(), record.m_Dependencies.end(), reference) == record.m_Dependencies.end())
                record.m_Dependencies.push_back(reference);
            std::vector<Shader*> chain = { shader };
            std::string names = std::string("'") + record.m_Name.c_str() + "'";
            for (Shader* next = dynamic_cast<Shader*>(found); next != nullptr;)
            {
                names += " -> '" + std::string(next->GetRecord().m_Name.c_str()) + "'";
                if (std::find(chain.begin(), chain.end(), next) != chain.end())
                {
                    error = Line(description.files[f].objects[o].line) + "Shader '" + record.m_Name.c_str() + "': its fallbacks run in a loop (" +
                        names + ")";
                    return false;
                }
                chain.push_back(next);
                const std::string further = FallbackNameOf(*next);
                next = further.empty() ? nullptr : dynamic_cast<Shader*>(FindFallbackShader(further));
            }
        }
    return true;
}

// A render texture's depth format is a kind, not a bit count: the reader
// refuses a stored description holding another value whole, and the camera
// drawing into the texture then loses its size. Refused here by its text.
bool CheckRenderTextures(const PlayerDataDescription& description, std::string& error)
{
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
        {
            if (dynamic_object_cast<RenderTexture>(s_Made[f][o]) == nullptr)
                continue;
            for (const PlayerDataField& given : description.files[f].objects[o].fields)
                if (given.name == "m_DepthFormat" && given.value != "0" && given.value != "1" && given.value != "2")
                {
                    error = Line(given.line) + "RenderTexture field 'm_DepthFormat' holds " + given.value +
                        "; it takes 0 (no depth buffer), 1 (16-bit depth) or 2 (24-bit depth with stencil)";
                    return false;
                }
        }
    return true;
}

// What the player could not load: parents that run in a cycle (the walk to a
// root would never end), trees nested deeper than the player walks, and
// layout values that overflow any layout. Each transform's depth is found
// once, from the nearest ancestor already measured: a deep chain costs no
// more than a flat scene.
bool CheckTransforms(const PlayerDataDescription& description, std::string& error)
{
    constexpr int kBeingWalked = -1;
    std::unordered_map<const Transform*, int> depths;
    std::vector<const Transform*> path;
    for (size_t f = 0; f < description.files.size(); ++f)
        for (size_t o = 0; o < description.files[f].objects.size(); ++o)
        {
            const PlayerDataObject& entry = description.files[f].objects[o];
            Transform* transform = dynamic_object_cast<Transform>(s_Made[f][o]);
            if (transform == nullptr)
                continue;
            path.clear();
            int depth = -1;
            for (const Transform* t = transform; t != nullptr; t = t->GetParent())
            {
                const auto [known, fresh] = depths.emplace(t, kBeingWalked);
                if (!fresh && known->second == kBeingWalked)
                {
                    error = Line(entry.line) + "this transform's parents run in a cycle";
                    return false;
                }
                if (!fresh)
                {
                    depth = known->second;
                    break;
                }
                path.push_back(t);
            }
            for (auto t = path.rbegin(); t != path.rend(); ++t)
                depths[*t] = ++depth;
            if (depth > Transform::kMaxDepth)
            {
                error = Line(entry.line) + "this transform lies " + std::to_string(depth) + " levels below its root; a scene nests at most " +
                    std::to_string(Transform::kMaxDepth);
                return false;
            }
            const RectTransform* rect = dynamic_object_cast<RectTransform>(s_Made[f][o]);
            if (const char* field = rect ? rect->FindUnholdableLayoutField() : nullptr)
            {
                int line = entry.line;
                for (const PlayerDataField& given : entry.fields)
                    if (given.name.rfind(field, 0) == 0)
                        line = given.line;
                error = Line(line) + "RectTransform field '" + field + "': a value beyond " +
                    std::to_string(int64_t(RectTransform::kLargestLayoutValue)) + " either way, or not a number, is more than a layout holds";
                return false;
            }
        }
    return true;
}

// References to the description's objects and the built-in ones; a file
// lists as externals only the files its objects refer to.
class MadeObjectMapping : public PersistentReferenceMapper
{
public:
    MadeObjectMapping(SerializedFileWriter& writer, const std::string& file) : m_Writer(writer), m_File(file) {}
    bool InstanceIDToFileReference(int32_t instanceID, int32_t& fileIndex, int64_t& localID) override
    {
        auto found = s_StoredAt.find(instanceID);
        if (found == s_StoredAt.end())
            return false;
        const std::string* file = found->second.first;
        if (*file == m_File)
            fileIndex = 0;
        else
        {
            int32_t& index = m_Externals[file];
            if (index == 0)
                index = m_Writer.FindOrAddExternal(core::string(file->c_str()));
            fileIndex = index;
        }
        localID = found->second.second;
        return true;
    }
    int32_t FileReferenceToInstanceID(int32_t, int64_t) override { return 0; }

private:
    SerializedFileWriter& m_Writer;
    const std::string& m_File;
    std::unordered_map<const std::string*, int32_t> m_Externals;
};

// The shared assets file of scene `level` ("level3": "sharedassets3.assets"), or "".
std::string SharedAssetsOf(const std::string& level)
{
    if (level.rfind("level", 0) != 0 || level.size() == 5 || level.find_first_not_of("0123456789", 5) != std::string::npos)
        return std::string();
    return "sharedassets" + level.substr(5) + ".assets";
}

bool WriteFile(const PlayerDataDescription& description, const PlayerDataFile& file, const std::vector<Object*>& objects, const std::string& folder,
    FileSet& set, std::string& error)
{
    SerializedFileWriter writer;
    MadeObjectMapping mapping(writer, file.name);
    // A scene names its shared assets file, when the data has one, among
    // the files it needs: the player then refuses data that lacks it.
    const std::string shared = SharedAssetsOf(file.name);
    for (const PlayerDataFile& other : description.files)
        if (!shared.empty() && other.name == shared)
        {
            writer.FindOrAddExternal(core::string(shared.c_str()));
            break;
        }
    // Script components of different scripts have different layouts: one
    // type per class and script, the script's type naming its asset.
    std::map<std::pair<int32_t, int32_t>, int> typeIndices;
    dynamic_array<uint8_t> data;
    for (size_t o = 0; o < file.objects.size(); ++o)
    {
        const PlayerDataObject& entry = file.objects[o];
        Object& object = *objects[o];
        const int32_t classID = object.GetTypeRecord()->classID;
        ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(&object);
        const int32_t script = behaviour ? behaviour->GetScriptInstanceID() : 0;
        auto known = typeIndices.find({ classID, script });
        if (known == typeIndices.end())
        {
            TypeTree tree;
            GenerateObjectTypeTree(object, tree, 0);
            int32_t scriptFile = 0;
            int64_t scriptLocalID = 0;
            const int16_t scriptType = script != 0 && mapping.InstanceIDToFileReference(script, scriptFile, scriptLocalID)
                ? int16_t(writer.AddScriptReference(scriptFile, scriptLocalID))
                : int16_t(-1);
            known = typeIndices.emplace(std::make_pair(classID, script), writer.AddType(classID, &tree, scriptType)).first;
        }
        if (!WriteObjectToBytes(object, data, writer.GetObjectTransferFlags(), &mapping) || !writer.AddObject(entry.localID, known->second, data))
        {
            error = Line(entry.line) + "the object could not be written";
            return false;
        }
    }
    // Written whole beside the file, and put in its place with the rest of the set.
    const std::string path = folder + "/" + file.name;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!writer.WriteToBytes(bytes))
    {
        error = "cannot write " + path + ": the objects do not make a file";
        return false;
    }
    return WriteInSet(set, path, bytes.data(), bytes.size(), error);
}
} // namespace

const std::string& CurrentPlayerDataFile()
{
    return s_CurrentFile;
}

const std::string& PlayerDataOutputFolder()
{
    return s_OutputFolder;
}

int PlayerDataWriteSerial()
{
    return s_WriteSerial;
}

namespace
{
// Every file of a run: the resource files it has started, the data files that
// point into them and the catalogue, written beside their names and put in
// place together once all are whole. A run that fails keeps every old file.
FileSet s_Output;
struct PendingResource
{
    FileReplacement* file = nullptr;
    uint64_t size = 0;
};
std::map<std::string, PendingResource> s_Resources;
} // namespace

bool WriteInSet(FileSet& set, const std::string& path, const void* data, size_t size, std::string& error)
{
    std::string why;
    FileReplacement* file = set.Begin(path, why);
    errno = 0;
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file->Stream()) != size))
    {
        error = "cannot write " + (file == nullptr ? why : path + ": " + std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    return true;
}

bool AppendToPlayerDataResource(const std::vector<uint8_t>& bytes, std::string& resourceName, uint64_t& offset, std::string& error)
{
    resourceName = CurrentPlayerDataFile() + ".resource";
    const std::string path = PlayerDataOutputFolder() + "/" + resourceName;
    PendingResource& resource = s_Resources[path];
    std::string why;
    if (resource.file == nullptr && (resource.file = s_Output.Begin(path, why)) == nullptr)
    {
        s_Resources.erase(path);
        error = "cannot write " + why;
        return false;
    }
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), resource.file->Stream()) != bytes.size())
    {
        error = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    offset = resource.size;
    resource.size += bytes.size();
    return true;
}

bool WritePlayerData(const PlayerDataDescription& description, const std::string& folder, std::string& error)
{
    std::string catalog;
    if (!description.gameServicesCatalog.empty() &&
        !ReadGameServicesCatalog(ResolvePlayerDataPath(description.gameServicesCatalog), catalog, error))
    {
        error = Line(description.gameServicesLine) + error;
        return false;
    }
    StartPlayerDataClasses();
    s_OutputFolder = folder;
    ++s_WriteSerial;
    s_Resources.clear();
    s_Output.Discard();
    if (!MakeOutputFolder(folder, error)) return false;
    // What a run killed half-way left here; a run still going keeps its own.
    RemoveStaleTemporaries(folder);
    bool written = MakeObjects(description, error) && SetFields(description, error) && LinkBothEnds(description, error) &&
        DependOnFallbacks(description, error) && CheckTransforms(description, error) && CheckRenderTextures(description, error);
    for (size_t i = 0; written && i < description.files.size(); ++i)
        written = WriteFile(description, description.files[i], s_Made[i], folder, s_Output, error);
    DestroyMade();
    if (written && !description.gameServicesCatalog.empty() && !WriteGameServicesCatalog(catalog, folder, s_Output, error))
    {
        error = Line(description.gameServicesLine) + error;
        written = false;
    }
    s_Resources.clear();
    // The whole new set or, on any failure, the whole old one.
    std::string why;
    if (written && !s_Output.Finish(why))
    {
        error = "cannot write " + why;
        written = false;
    }
    s_Output.Discard();
    return written;
}

bool MakeOutputFolder(const std::string& folder, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::file_status status = std::filesystem::status(folder, made);
    if (made || !std::filesystem::is_directory(status))
    {
        error = "cannot make the folder " + folder + ": " + (made ? made.message() : std::string("something that is no folder stands there"));
        return false;
    }
    return true;
}
