#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"

// A stored reference to an object of any class; an instance ID in memory.
struct ResourceReference
{
    int32_t instanceID = 0;

    ResourceReference() = default;
    explicit ResourceReference(int32_t id) : instanceID(id) {}
    int32_t GetInstanceID() const { return instanceID; }
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ResourceManager_Dependency
{
    ResourceReference m_Object;
    std::vector<ResourceReference> m_Dependencies;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
};

// Unsigned byte order, a shorter prefix first.
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        const int c = n ? std::memcmp(a.c_str(), b.c_str(), n) : 0;
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

// Resolves and classifies dependencies for the preload walk; the defaults
// load through the object model.
struct ResourceDependencyLoader
{
    std::function<bool(int32_t)> isScript;
    std::function<void(int32_t)> load;
};

// The table of the project's Resources assets (manager-table index 12).
class ResourceManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
public:
    typedef std::multimap<core::string, ResourceReference, ResourcePathLess> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemLabel label, ObjectCreationMode mode);
    bool IgnoreInDependencyTracking() const override { return true; }
    VR_DECLARE_OBJECT_TRANSFERS()

    // Backslashes must already be slashes; ASCII capitals are lowered here.
    Range GetPathRange(const core::string& path) const;
    const Container& GetAllResources() const { return m_Container; }
    void PreloadDependencies(int32_t instanceID, const ResourceDependencyLoader* loader = nullptr) const;

    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

// Whether a container key belongs to a load-all of the requested folder
// (ASCII case ignored): the key starts with it and it is empty, the whole
// key, ends with a slash or is followed by one.
bool ResourcePathInFolder(const core::string& key, const core::string& folder);

ResourceManager* GetResourceManagerPtr();

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gResourceManagerClass;
