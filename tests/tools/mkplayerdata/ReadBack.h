#pragma once

// The player's reader over written player data: one object of a written file
// read into a new object, its references through the file's own tables to
// stand-ins of the objects of the other files named.
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/SerializedFile.h"

class ReadBack : public PersistentReferenceMapper
{
public:
    // Reads local ID 1 of `file` in `folder` as the class; the file's other
    // objects and those of each of `others` get one stand-in each.
    ReadBack(const std::string& folder, const std::string& file, const TypeRecord* type, const std::vector<std::string>& others)
    {
        for (const std::string& other : others)
            if (SerializedFile* stored = Open(folder + "/" + other))
            {
                for (const ObjectInfo& info : stored->GetObjects())
                    m_Targets[{ other, info.localID }] = Object::Produce(
                        TypeRegistry::FindTypeByClassID(stored->GetClassID(info.localID)), 0, kMemBaseObject, kCreateObjectDefault);
                stored->Release();
            }
        m_File = Open(folder + "/" + file);
        if (m_File == nullptr)
            return;
        m_Name = file;
        for (const ObjectInfo& info : m_File->GetObjects())
            if (info.localID != 1)
                m_Targets[{ file, info.localID }] = Object::Produce(
                    TypeRegistry::FindTypeByClassID(m_File->GetClassID(info.localID)), 0, kMemBaseObject, kCreateObjectDefault);
        m_File->SetReferenceMapper(this);
        object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        ObjectReadTarget target(*object);
        m_File->ReadObject(1, target, true, nullptr, nullptr);
    }
    ~ReadBack()
    {
        if (object != nullptr)
            Object::DestroySingle(object);
        for (auto& target : m_Targets)
            Object::DestroySingle(target.second);
        if (m_File != nullptr)
            m_File->Release();
    }
    int32_t FileReferenceToInstanceID(int32_t fileIndex, int64_t localID) override
    {
        if (fileIndex == 0)
            return localID == 1 ? (object != nullptr ? object->GetInstanceID() : 0) : TargetID(m_Name, localID);
        const dynamic_array<FileIdentifier>& externals = m_File->GetExternals();
        if (size_t(fileIndex) > externals.size())
            return 0;
        const std::string file = externals[size_t(fileIndex) - 1].pathName.c_str();
        references.push_back({ file, localID });
        return TargetID(file, localID);
    }
    bool InstanceIDToFileReference(int32_t, int32_t&, int64_t&) override { return false; }
    // The stand-in's instance ID, 0 for none.
    int32_t TargetID(const std::string& file, int64_t localID) const
    {
        auto found = m_Targets.find({ file, localID });
        return found == m_Targets.end() ? 0 : found->second->GetInstanceID();
    }

    Object* object = nullptr;
    // Every reference to another file the reading met: file and local ID.
    std::vector<std::pair<std::string, int64_t>> references;

private:
    static SerializedFile* Open(const std::string& path)
    {
        SerializedFile* file = new SerializedFile(kMemSerialization);
        if (file->InitializeRead(core::string(path.c_str()), ResourceDataGroup(), kSerializedFileCacheSize, 0) == SerializedFile::kReady)
            return file;
        file->Release();
        return nullptr;
    }

    SerializedFile* m_File = nullptr;
    std::string m_Name;
    std::map<std::pair<std::string, int64_t>, Object*> m_Targets;
};
