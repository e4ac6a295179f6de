#include "tools/mkplayerdata/PlayerDataDescription.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/SerializedFileWriter.h"

namespace
{
    std::map<std::string, PlayerDataFieldSetter>& Setters()
    {
        static std::map<std::string, PlayerDataFieldSetter> setters;
        return setters;
    }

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
    RegisterPlayerDataFieldSetter("TimeManager", &SetTimeManagerField);
}

bool WritePlayerData(const PlayerDataDescription& description, const std::string& folder, std::string& error)
{
    StartPlayerDataClasses();
    for (const PlayerDataFile& file : description.files)
    {
        SerializedFileWriter writer;
        std::map<int32_t, int> typeIndices;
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
            for (const PlayerDataField& field : entry.fields)
            {
                auto setter = Setters().find(entry.className);
                if (setter == Setters().end() || !setter->second(*object, field.name, field.value))
                {
                    error = "line " + std::to_string(field.line) + ": " + entry.className + " takes no field '" + field.name + "' = '" +
                        field.value + "'";
                    Object::DestroySingle(object);
                    return false;
                }
            }
            auto known = typeIndices.find(type->classID);
            if (known == typeIndices.end())
            {
                TypeTree tree;
                GenerateObjectTypeTree(*object, tree, 0);
                known = typeIndices.emplace(type->classID, writer.AddType(type->classID, &tree)).first;
            }
            dynamic_array<uint8_t> data;
            bool written = WriteObjectToBytes(*object, data, writer.GetObjectTransferFlags(), nullptr);
            Object::DestroySingle(object);
            if (!written || !writer.AddObject(entry.localID, known->second, data))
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
    }
    return true;
}
