/*
 * Keeps the table from resource paths to objects, plus a list of what each object depends on.
 * Transfer fills both and sorts the dependency list by instance ID, which the binary search in
 * PreloadDependencies relies on. Path lookups lower ASCII capitals before searching.
 */
#include "Runtime/Resources/ResourceManager.h"

#include <algorithm>
#include <unordered_set>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Misc/GameManager.h"
#include <cstring>

namespace
{
char LowerAscii(char c)
{
    // Bytes outside A to Z, including those of multi-byte characters, pass through unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool DependencyLess(const ResourceManager_Dependency& a, int32_t id)
{
    return a.m_Object.GetInstanceID() < id;
}
} // namespace

ResourceManager::ResourceManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    // Only the request is lowered, and keys compare byte by byte, so a stored key with capitals
    // would not match. Several assets may share a path; an unknown path gives an empty range.
    std::string lowered(path.c_str(), path.size());
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return m_Container.equal_range(core::string(lowered.c_str(), lowered.size()));
}

void ResourceManager::PreloadDependencies(int32_t instanceID, const ResourceDependencyLoader* loader) const
{
    // Declared at function scope because loader may point to it for the whole walk.
    ResourceDependencyLoader defaults;
    if (!loader)
    {
        defaults.isScript = [](int32_t id) {
            Object* o = Object::IDToPointer(id);
            return o && std::strcmp(o->GetTypeRecord()->className, "ScriptAsset") == 0;
        };
        defaults.load = [](int32_t id) { Object::IDToPointerMaybeLoad(id, false); };
        loader = &defaults;
    }
    // Scripts first, so every script the graph needs exists before anything else loads.
    for (bool scriptsOnly : { true, false })
    {
        // Each pass has its own set; sharing one would end the second pass at the root.
        std::unordered_set<int32_t> visited;
        std::function<void(int32_t)> visit = [&](int32_t id) {
            if (visited.count(id))
                return;
            // An object without an entry has no recorded dependencies, so the walk ends there.
            auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id, DependencyLess);
            if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != id)
                return;
            // Marked before its dependencies are followed, so a cycle such as A to B to A
            // terminates.
            visited.insert(id);
            for (const ResourceReference& d : it->m_Dependencies)
            {
                const int32_t dep = d.GetInstanceID();
                if (!scriptsOnly || loader->isScript(dep))
                    loader->load(dep);
                // Followed even when the script pass did not load dep, since a script may lie
                // behind a non-script. The starting object itself is loaded only if something in
                // the graph lists it.
                visit(dep);
            }
        };
        visit(instanceID);
    }
}

template<class TransferFunction>
void ResourceReference::Transfer(TransferFunction& transfer)
{
    TransferInstanceIDReference(instanceID, transfer);
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    // m_Container is a multimap, so entries left from before could remain beside the ones read.
    if constexpr (TransferFunction::IsReading())
        m_Container.clear();
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Stable, so among entries with the same ID the first one stored stays first, and that is the
    // one lower_bound finds.
    if constexpr (TransferFunction::IsReading())
        std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
            [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

VR_DEFINE_OBJECT_TRANSFERS(ResourceManager)

bool ResourcePathInFolder(const core::string& key, const core::string& folder)
{
    const size_t n = folder.size();
    if (n > key.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(key.c_str()[i]) != LowerAscii(folder.c_str()[i]))
            return false;
    // Folder "ui" accepts "ui/a" and "ui" but not "uix/a". The length test comes before key[n] is
    // read, so that index is always inside the key.
    return n == 0 || n == key.size() || folder.c_str()[n - 1] == '/' || key.c_str()[n] == '/';
}

ResourceManager* GetResourceManagerPtr()
{
    return dynamic_object_cast<ResourceManager>(GetManagerFromTable(kResourceManagerIndex));
}

ModuleClassRegistrar gResourceManagerClass([] { RegisterNativeClass<ResourceManager, GlobalGameManager>("ResourceManager", "", 147, false); });
