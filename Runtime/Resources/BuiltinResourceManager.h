#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Core/String.h"

struct TypeRecord;
class Object;

struct BuiltinResource
{
    const char* name;
    const TypeRecord* type;
    int64_t localID;
    int32_t instanceID;
};

// The named assets of the default resources file, found by class and name.
// Process-wide; not a game manager and never stored.
class BuiltinResourceManager
{
public:
    // Allots (without loading) an instance ID for every built-in asset.
    void InitializeResources();
    // Exactly that class and name, else 0.
    int32_t GetResourceInstanceID(const TypeRecord* type, const char* name) const;
    Object* GetResource(const TypeRecord* type, const char* name) const;
    // Destroys the loaded built-in objects and empties the table; the
    // instance IDs stay allotted.
    void DestroyAllResources();

    const std::vector<BuiltinResource>& GetResources() const { return m_Resources; }
    // The table's rows of registered classes in table order, without instance
    // IDs: what tools writing data may refer to by name.
    static std::vector<BuiltinResource> GetTable();
    const core::string& GetResourcePath() const { return m_ResourcePath; }

private:
    std::vector<BuiltinResource> m_Resources;
    core::string m_ResourcePath;
    bool m_ResourcesRegistered = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();
void InitializeBuiltinResources();
