#include "tools/mkplayerdata/PlayerDataDescription.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PreloadData.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "scripts/engine/EngineApiModule.h"
#include "tools/mkplayerdata/PlayerDataResources.h"

namespace
{
    std::map<std::string, PlayerDataFieldSetter>& Setters()
    {
        static std::map<std::string, PlayerDataFieldSetter> setters;
        return setters;
    }

    ScriptRuntimeManager* s_EngineScripts = nullptr;

    std::string Trim(const std::string& s)
    {
        size_t a = s.find_first_not_of(" \t\r");
        if (a == std::string::npos)
            return std::string();
        size_t b = s.find_last_not_of(" \t\r");
        return s.substr(a, b - a + 1);
    }

    bool ParseFloat(const std::string& text, float& out)
    {
        char* end = nullptr;
        out = std::strtof(text.c_str(), &end);
        return end != text.c_str() && *end == '\0';
    }

    bool ParseBool(const std::string& text, bool& out)
    {
        if (text == "true" || text == "1")
            out = true;
        else if (text == "false" || text == "0")
            out = false;
        else
            return false;
        return true;
    }

    bool SetBuildSettingsField(Object& object, const std::string& field, const std::string& value)
    {
        BuildSettings& settings = static_cast<BuildSettings&>(object);
        if (field == "scenes")
            settings.scenes.push_back(core::string(value.c_str()));
        else if (field == "m_Version")
            settings.m_Version = value.c_str();
        else if (field == "m_AuthToken")
            settings.m_AuthToken = value.c_str();
        else if (field == "usesOnMouseEvents")
            return ParseBool(value, settings.usesOnMouseEvents);
        else if (field == "isDebugBuild")
            return ParseBool(value, settings.isDebugBuild);
        else
            return false;
        return true;
    }

    bool SetPlayerSettingsField(Object& object, const std::string& field, const std::string& value)
    {
        PlayerSettings& settings = static_cast<PlayerSettings&>(object);
        PlayerSettingsSplashScreen& splash = settings.splashScreen;
        if (field == "m_ShowVororSplashScreen")
            return ParseBool(value, splash.m_ShowVororSplashScreen);
        if (field == "m_ShowVororSplashLogo")
            return ParseBool(value, splash.m_ShowVororSplashLogo);
        if (field == "m_SplashScreenOverlayOpacity")
            return ParseFloat(value, splash.m_SplashScreenOverlayOpacity);
        if (field == "m_SplashScreenBackgroundColor")
        {
            ColorRGBASetting& c = splash.m_SplashScreenBackgroundColor;
            std::istringstream in(value);
            std::string extra;
            return bool(in >> c.r >> c.g >> c.b >> c.a) && !(in >> extra);
        }
        core::string* text = field == "applicationIdentifier" ? &settings.applicationIdentifier
            : field == "bundleVersion"                         ? &settings.bundleVersion
            : field == "productName"                           ? &settings.productName
            : field == "companyName"                           ? &settings.companyName
                                                               : nullptr;
        if (text == nullptr)
            return false;
        *text = value.c_str();
        return true;
    }

    // The objects of the description being written, by file and local ID, so
    // that setters can turn "@LOCALID" and "@FILE:LOCALID" into instance IDs.
    std::map<std::pair<std::string, int64_t>, Object*> s_Made;
    std::string s_CurrentFile;

    bool ParseInt(const std::string& text, int64_t& out)
    {
        char* end = nullptr;
        out = std::strtoll(text.c_str(), &end, 10);
        return end != text.c_str() && *end == '\0';
    }

    bool SetGameObjectField(Object& object, const std::string& field, const std::string& value)
    {
        GameObject& go = static_cast<GameObject&>(object);
        if (field == "m_IsActive")
        {
            bool active = false;
            if (!ParseBool(value, active))
                return false;
            go.SetSelfActiveInternal(active);
            return true;
        }
        if (field != "m_Component")
            return false;
        Voror::Component* component = dynamic_object_cast<Voror::Component>(ResolvePlayerDataReference(value));
        if (component == nullptr || component->GetGameObjectPtr() != nullptr)
            return false;
        go.AppendComponentWithoutAttach(*component);
        return true;
    }

    // A serialised field of the component's script object, found by name in
    // its class or a base: numbers, booleans, text and object references.
    bool SetScriptField(ScriptBehaviour& behaviour, const std::string& path, const std::string& value)
    {
        namespace SR = ScriptRuntime;
        ScriptingObjectPtr instance = behaviour.GetInstance();
        if (instance.Get() == nullptr)
            return false;
        // "field.inner" sets a value inside the engine record a field holds.
        const size_t dot = path.find('.');
        const std::string name = path.substr(0, dot);
        SR::Field* field = nullptr;
        for (ScriptingClassPtr k = behaviour.GetScriptClass(); k != nullptr && field == nullptr; k = SR::GetParentClass(k))
            field = SR::GetFieldByName(k, name.c_str());
        if (field == nullptr || (SR::GetFieldFlags(field) & SR::kFieldStatic) != 0)
            return false;
        char* address = reinterpret_cast<char*>(instance.Get()) + SR::GetFieldOffset(field);
        const SR::Type* type = SR::GetFieldType(field);
        if (dot != std::string::npos)
            return SetScriptRecordField(*reinterpret_cast<SR::Object**>(address), SR::ClassFromType(type), path.substr(dot + 1), value);
        int64_t integer = 0;
        switch (SR::GetTypeKind(type))
        {
        case SR::kTypeBoolean:
        {
            bool flag = false;
            if (!ParseBool(value, flag))
                return false;
            *reinterpret_cast<uint8_t*>(address) = flag ? 1 : 0;
            return true;
        }
        case SR::kTypeI4:
            if (!ParseInt(value, integer) || integer < INT32_MIN || integer > INT32_MAX)
                return false;
            *reinterpret_cast<int32_t*>(address) = int32_t(integer);
            return true;
        case SR::kTypeI8:
            if (!ParseInt(value, integer))
                return false;
            *reinterpret_cast<int64_t*>(address) = integer;
            return true;
        case SR::kTypeR4:
            return ParseFloat(value, *reinterpret_cast<float*>(address));
        case SR::kTypeString:
            *reinterpret_cast<SR::Object**>(address) = SR::NewString(value.c_str());
            return true;
        case SR::kTypeClass:
        {
            Object* target = ResolvePlayerDataReference(value);
            ScriptingObjectPtr wrapper = target ? Scripting::GetOrCreateScriptObject(target) : nullptr;
            if (wrapper.Get() == nullptr || !SR::IsInstance(wrapper.Get(), SR::ClassFromType(type)))
                return false;
            *reinterpret_cast<SR::Object**>(address) = wrapper.Get();
            return true;
        }
        default:
            return false;
        }
    }

    bool SetScriptBehaviourField(Object& object, const std::string& field, const std::string& value)
    {
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(object);
        if (field == "m_Enabled")
        {
            bool enabled = false;
            if (!ParseBool(value, enabled))
                return false;
            behaviour.Behaviour::SetEnabled(enabled);
            return true;
        }
        if (field != "m_Script")
            return SetScriptField(behaviour, field, value);
        ScriptAsset* asset = ScriptAsset::FromObject(ResolvePlayerDataReference(value));
        if (asset == nullptr)
            return false;
        behaviour.SetScript(asset->GetInstanceID());
        return true;
    }

    bool SetScriptAssetField(Object& object, const std::string& field, const std::string& value)
    {
        ScriptAsset& asset = static_cast<ScriptAsset&>(object);
        core::string className = asset.GetScriptClassName(), nameSpace = asset.GetNameSpace(), assembly = asset.GetAssemblyName();
        if (field == "m_ExecutionOrder")
        {
            int64_t order = 0;
            if (!ParseInt(value, order) || order < INT32_MIN || order > INT32_MAX)
                return false;
            asset.SetExecutionOrder(int(order));
            return true;
        }
        StartPlayerDataScripting();
        // Data without a script manager of its own (the built-in skin) finds
        // the engine's classes through one made for the writing.
        if (GetScriptRuntimeManagerPtr() == nullptr)
        {
            s_EngineScripts = static_cast<ScriptRuntimeManager*>(
                Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            s_EngineScripts->Reset();
            s_EngineScripts->GetAssemblyNames().push_back(core::string("VororEngine.dll"));
            s_EngineScripts->Awake(kAwakeFromLoad);
        }
        if (field == "m_ClassName")
            className = value.c_str();
        else if (field == "m_Namespace")
            nameSpace = value.c_str();
        else if (field == "m_AssemblyName")
            assembly = value.c_str();
        else
            return false;
        asset.Init("", className.c_str(), nameSpace.c_str(), assembly.c_str(), false);
        asset.RebuildCache();
        return true;
    }

    bool SetScriptRuntimeManagerField(Object& object, const std::string& field, const std::string& value)
    {
        ScriptRuntimeManager& manager = static_cast<ScriptRuntimeManager&>(object);
        if (field == "m_AssemblyNames")
        {
            // Script components are written with their script objects, so the
            // assemblies the data names are opened here as the player opens them.
            StartPlayerDataScripting();
            manager.GetAssemblyNames().push_back(core::string(value.c_str()));
            manager.Awake(kAwakeFromLoad);
            return true;
        }
        if (field != "m_Scripts")
            return false;
        ScriptAsset* asset = ScriptAsset::FromObject(ResolvePlayerDataReference(value));
        if (asset == nullptr)
            return false;
        manager.AddScript(asset->GetInstanceID());
        return true;
    }

    bool SetTimeManagerField(Object& object, const std::string& field, const std::string& value)
    {
        TimeManager& time = static_cast<TimeManager&>(object);
        if (field == "Fixed Timestep" || field == "fixedTimestep")
            return ParseFloat(value, time.m_FixedClock.m_DeltaTime);
        if (field == "m_TimeScale")
            return ParseFloat(value, time.m_TimeScale);
        if (field == "Maximum Allowed Timestep")
            return ParseFloat(value, time.m_MaximumAllowedTimestep);
        return false;
    }

    // Each line adds one asset reference or one bundle name.
    bool SetPreloadDataField(Object& object, const std::string& field, const std::string& value)
    {
        PreloadData& data = static_cast<PreloadData&>(object);
        if (field == "m_Assets")
        {
            Object* asset = ResolvePlayerDataReference(value);
            if (asset == nullptr)
                return false;
            data.m_Assets.push_back(asset->GetInstanceID());
            return true;
        }
        if (field == "m_Dependencies")
        {
            data.m_Dependencies.emplace_back(value.c_str());
            return true;
        }
        return false;
    }
}

bool ParsePlayerDataDescription(const std::string& text, PlayerDataDescription& out, std::string& error)
{
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw))
    {
        ++line;
        size_t hash = raw.find('#');
        std::string content = hash == std::string::npos ? raw : raw.substr(0, hash);
        bool indented = !content.empty() && (content[0] == ' ' || content[0] == '\t');
        content = Trim(content);
        if (content.empty())
            continue;
        size_t space = content.find_first_of(" \t");
        std::string word = content.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : Trim(content.substr(space));
        if (indented)
        {
            if (out.files.empty() || out.files.back().objects.empty())
            {
                error = "line " + std::to_string(line) + ": a field outside an object";
                return false;
            }
            out.files.back().objects.back().fields.push_back(PlayerDataField{ word, rest, line });
        }
        else if (word == "file")
        {
            if (rest.empty() || rest.find('/') != std::string::npos || rest == "." || rest == "..")
            {
                error = "line " + std::to_string(line) + ": a file needs a plain name";
                return false;
            }
            out.files.push_back(PlayerDataFile{ rest, {} });
        }
        else if (word == "object")
        {
            std::istringstream parts(rest);
            PlayerDataObject object;
            object.line = line;
            if (out.files.empty() || !(parts >> object.localID >> object.className) || object.localID == 0)
            {
                error = "line " + std::to_string(line) + ": expected 'object LOCALID CLASS' inside a file";
                return false;
            }
            for (const PlayerDataObject& other : out.files.back().objects)
                if (other.localID == object.localID)
                {
                    error = "line " + std::to_string(line) + ": local ID " + std::to_string(object.localID) + " is used twice";
                    return false;
                }
            out.files.back().objects.push_back(object);
        }
        else
        {
            error = "line " + std::to_string(line) + ": unknown word '" + word + "'";
            return false;
        }
    }
    return true;
}

void RegisterPlayerDataFieldSetter(const char* className, PlayerDataFieldSetter setter)
{
    Setters()[className] = setter;
}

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
    RegisterPlayerDataFieldSetter("BuildSettings", &SetBuildSettingsField);
    RegisterPlayerDataFieldSetter("PlayerSettings", &SetPlayerSettingsField);
    RegisterPlayerDataFieldSetter("TimeManager", &SetTimeManagerField);
    RegisterPlayerDataFieldSetter("GameObject", &SetGameObjectField);
    RegisterPlayerDataFieldSetter("ScriptBehaviour", &SetScriptBehaviourField);
    RegisterPlayerDataFieldSetter("ScriptAsset", &SetScriptAssetField);
    RegisterPlayerDataFieldSetter("ScriptRuntimeManager", &SetScriptRuntimeManagerField);
    RegisterPlayerDataFieldSetter("PreloadData", &SetPreloadDataField);
    RegisterPlayerDataResourceSetters();
}

void StartPlayerDataScripting()
{
    static bool started = false;
    if (started)
        return;
    static const char* const kArguments[] = { "mkplayerdata" };
    RegisterEngineApiModule();
    ManagedSerialization::InstallScriptInstanceTransfers();
    ScriptRuntimeManager::InitializeScriptingRuntime("Managed", "Managed", 1, kArguments);
    started = true;
}

namespace
{
    PlayerDataSources s_Sources;
    std::string s_FieldError;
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

void SetPlayerDataFieldError(const std::string& reason)
{
    s_FieldError = reason;
}

Object* ResolvePlayerDataReference(const std::string& text)
{
    if (text.size() < 2 || text[0] != '@')
        return nullptr;
    size_t colon = text.rfind(':');
    std::string file = colon == std::string::npos ? s_CurrentFile : text.substr(1, colon - 1);
    int64_t localID = 0;
    if (!ParseInt(text.substr(colon == std::string::npos ? 1 : colon + 1), localID))
        return nullptr;
    auto found = s_Made.find({ file, localID });
    return found == s_Made.end() ? nullptr : found->second;
}

namespace
{
    // Components first, then the rest, each after detaching what links them.
    void DestroyMade()
    {
        for (auto& entry : s_Made)
            if (GameObject* go = dynamic_object_cast<GameObject>(entry.second))
            {
                for (ComponentPair& pair : go->GetComponentContainerInternal())
                    if (pair.component != nullptr)
                        pair.component->SetGameObjectInternal(nullptr);
                go->GetComponentContainerInternal().clear();
            }
        for (auto& entry : s_Made)
            Object::DestroySingle(entry.second);
        s_Made.clear();
        if (s_EngineScripts != nullptr)
            Object::DestroySingle(s_EngineScripts);
        s_EngineScripts = nullptr;
        s_CurrentFile.clear();
    }

    bool MakeObjects(const PlayerDataDescription& description, std::string& error)
    {
        for (const PlayerDataFile& file : description.files)
            for (const PlayerDataObject& entry : file.objects)
            {
                const TypeRecord* type = TypeRegistry::FindTypeByName(entry.className.c_str());
                if (type == nullptr || type->isAbstract || type->factory == nullptr)
                {
                    error = "line " + std::to_string(entry.line) + ": no class '" + entry.className + "' to make";
                    return false;
                }
                Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
                object->Reset();
                s_Made[{ file.name, entry.localID }] = object;
            }
        return true;
    }

    bool SetFields(const PlayerDataDescription& description, std::string& error)
    {
        for (const PlayerDataFile& file : description.files)
        {
            s_CurrentFile = file.name;
            for (const PlayerDataObject& entry : file.objects)
            {
                Object& object = *s_Made.at({ file.name, entry.localID });
                auto setter = Setters().find(entry.className);
                for (const PlayerDataField& field : entry.fields)
                {
                    s_FieldError.clear();
                    bool set = setter != Setters().end() && setter->second(object, field.name, field.value);
                    if (!set && field.name == "m_Name")
                    {
                        object.SetName(field.value.c_str());
                        set = true;
                    }
                    if (!set)
                    {
                        error = "line " + std::to_string(field.line) + ": " +
                            (s_FieldError.empty()
                                    ? entry.className + " takes no field '" + field.name + "' = '" + field.value + "'"
                                    : entry.className + " field '" + field.name + "': " + s_FieldError);
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // References to the description's objects; a file lists as externals
    // only the files its objects refer to.
    class MadeObjectMapping : public PersistentReferenceMapper
    {
    public:
        MadeObjectMapping(SerializedFileWriter& writer, const std::string& file) : m_Writer(writer), m_File(file)
        {
            for (auto& made : s_Made)
                m_ByInstanceID[made.second->GetInstanceID()] = made.first;
        }
        bool InstanceIDToFileReference(int32_t instanceID, int32_t& fileIndex, int64_t& localID) override
        {
            auto found = m_ByInstanceID.find(instanceID);
            if (found == m_ByInstanceID.end())
                return false;
            fileIndex = found->second.first == m_File ? 0 : m_Writer.FindOrAddExternal(core::string(found->second.first.c_str()));
            localID = found->second.second;
            return true;
        }
        int32_t FileReferenceToInstanceID(int32_t, int64_t) override { return 0; }

    private:
        SerializedFileWriter& m_Writer;
        std::string m_File;
        std::map<int32_t, std::pair<std::string, int64_t>> m_ByInstanceID;
    };

    bool WriteFile(const PlayerDataFile& file, const std::string& folder, std::string& error)
    {
        SerializedFileWriter writer;
        MadeObjectMapping mapping(writer, file.name);
        // Script components of different scripts have different layouts: one
        // type per class and script, the script's type naming its asset.
        std::map<std::pair<int32_t, int32_t>, int> typeIndices;
        for (const PlayerDataObject& entry : file.objects)
        {
            Object& object = *s_Made.at({ file.name, entry.localID });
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
            dynamic_array<uint8_t> data;
            if (!WriteObjectToBytes(object, data, writer.GetObjectTransferFlags(), &mapping) || !writer.AddObject(entry.localID, known->second, data))
            {
                error = "line " + std::to_string(entry.line) + ": the object could not be written";
                return false;
            }
        }
        std::string path = folder + "/" + file.name;
        if (!writer.WriteToFile(path.c_str()))
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
}

bool WritePlayerData(const PlayerDataDescription& description, const std::string& folder, std::string& error)
{
    StartPlayerDataClasses();
    bool written = MakeObjects(description, error) && SetFields(description, error);
    for (size_t i = 0; written && i < description.files.size(); ++i)
        written = WriteFile(description.files[i], folder, error);
    DestroyMade();
    return written;
}
