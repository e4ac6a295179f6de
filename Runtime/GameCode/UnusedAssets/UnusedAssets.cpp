/*
 * Frees loaded objects that nothing live refers to, by marking what is reachable and deleting the
 * rest. Run goes through four steps whose order matters: list the objects and queue the roots, map
 * the unmarked ones by instance ID, follow references from the roots, delete what stayed unmarked.
 * References from serialized fields, scripts and root callbacks all end in Collector::Mark. The
 * callbacks carry no context, so they find the running collector through s_Current, which also
 * stops a collection from starting inside another.
 */
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"

#include <atomic>
#include <chrono>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

namespace
{
enum
{
    kDontUnloadHideFlag = 32,
    kGlobalManagerCount = 25,
    kCollectorRemapFlags = 0x02002000,
};

const UnusedAssetScriptScan* s_ScriptScan = nullptr;

class Collector;
Collector* s_Current = nullptr;

class Collector : public GenerateIDFunctor
{
public:
    struct Entry
    {
        Object* object;
        bool marked;
    };

    explicit Collector(bool walkScripts) : m_WalkScripts(walkScripts) {}

    // Receives the references met by a transfer. Returning the ID unchanged means the walk marks
    // objects without redirecting their references.
    int32_t MapInstanceID(int32_t instanceID, uint32_t) override
    {
        Mark(instanceID);
        return instanceID;
    }

    // An ID missing from the map is ignored. That covers asset bundles, scene game objects and
    // transforms, and the roots FindLiveObjects has already queued.
    void Mark(int32_t instanceID)
    {
        auto it = m_IDMap.find(instanceID);
        if (it != m_IDMap.end())
            MarkEntry(it->second, m_LocalStack);
    }

    int Run();

private:
    void MarkEntry(int index, std::vector<int>& list)
    {
        Entry& e = m_Entries[size_t(index)];
        if (e.marked)
            return;
        // Set before queueing, so an object enters a list at most once and reference cycles come
        // to an end.
        e.marked = true;
        if (!IsLeaf(*e.object))
            list.push_back(index);
    }
    // Compares the exact type record, not the base types, so a type derived from a listed one is
    // still walked. A leaf is marked but its own references are not followed.
    bool IsLeaf(const Object& object) const
    {
        for (const TypeRecord* t : m_LeafTypes)
            if (object.GetTypeRecord() == t)
                return true;
        return false;
    }
    void Process(int index);
    void FindLiveObjects();
    void CreateObjectMapping();
    void MarkObjects();
    int DeleteObjects();
    static void ReportScriptReachable(int32_t instanceID)
    {
        if (s_Current)
            s_Current->Mark(instanceID);
    }

    bool m_WalkScripts;
    std::vector<Entry> m_Entries;
    std::unordered_map<int32_t, int> m_IDMap;
    std::vector<int> m_WorkList;
    // Takes everything marked after the roots were queued; m_WorkList holds just those roots.
    std::vector<int> m_LocalStack;
    std::vector<const TypeRecord*> m_LeafTypes;
    const TypeRecord* m_ScriptBehaviourType = nullptr;
    size_t m_ObjectCount = 0;
    void* m_Scan = nullptr;
};

void Collector::FindLiveObjects()
{
    for (const char* name : { "ScriptAsset", "NetworkManager", "ResourceManager", "PreloadData", "Texture", "Texture2D", "LowerResBlitTexture",
             "Texture3D", "Texture2DArray", "Cubemap", "RenderTexture", "AssetBundle", "Mesh", "TagManager" })
        if (const TypeRecord* t = TypeRegistry::FindTypeByName(name))
            m_LeafTypes.push_back(t);
    m_ScriptBehaviourType = TypeRegistry::FindTypeByName("ScriptBehaviour");
    const TypeRecord* assetBundle = TypeRegistry::FindTypeByName("AssetBundle");

    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Object>(), all);
    // Kept so that DeleteObjects can tell whether the number of objects changed during marking.
    m_ObjectCount = Object::GetRegisteredObjectCount();
    m_Entries.reserve(all.size());
    for (Object* o : all)
    {
        const bool isBundle = assetBundle && o->IsDerivedFrom(assetBundle);
        if (isBundle)
            continue; // loaded bundles are never collected here
        bool root = false;
        if (!o->IsPersistent())
        {
            // Without an entry these can be neither deleted nor walked here. Their components are
            // listed as objects in their own right.
            if (o->Is<GameObject>() || o->Is<Transform>())
                continue;
            if (Voror::Component* c = dynamic_object_cast<Voror::Component>(o))
            {
                const bool isScript = m_ScriptBehaviourType && o->IsDerivedFrom(m_ScriptBehaviourType);
                // A run-time script behaviour without a game object is no root and survives only
                // if something reaches it. Other run-time components are kept outright.
                root = !isScript || c->GetGameObjectPtr() != nullptr;
            }
        }
        // The flag makes a root of stored assets too, which otherwise have to be reached.
        if (o->GetHideFlags() & kDontUnloadHideFlag)
            root = true;
        m_Entries.push_back(Entry{ o, false });
        if (root)
            MarkEntry(int(m_Entries.size() - 1), m_WorkList);
    }
}

void Collector::CreateObjectMapping()
{
    m_IDMap.clear();
    m_IDMap.reserve(m_Entries.size() * 2);
    // Roots are already queued, so leaving them out costs nothing: a failed lookup means there is
    // no work to do.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].marked)
            m_IDMap.emplace(m_Entries[i].object->GetInstanceID(), int(i));
}

void Collector::Process(int index)
{
    Object& object = *m_Entries[size_t(index)].object;
    // A transform's links are its game object, parent and children. They are marked directly, and
    // the general transfer below is skipped.
    if (Transform* t = dynamic_object_cast<Transform>(&object))
    {
        t->CollectGameObjectReference(*this);
        if (t->GetParent())
            Mark(t->GetParent()->GetInstanceID());
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            Mark(t->GetChild(i).GetInstanceID());
        return;
    }
    if (GameObject* go = dynamic_object_cast<GameObject>(&object))
    {
        go->CollectComponentReferences(*this);
        return;
    }
    // There is no return here, because a component's serialized references must be walked as well.
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(&object))
        c->CollectGameObjectReference(*this);
    if (m_WalkScripts && m_Scan && m_ScriptBehaviourType && object.IsDerivedFrom(m_ScriptBehaviourType))
    {
        // What a script behaviour holds is found through its script object.
        s_ScriptScan->scanFromObject(m_Scan, &object);
        // The scan comes on top of the serialized references, which are walked as for any other
        // object.
        ReferenceRemapTransfer remap(kCollectorRemapFlags, false);
        remap.SetGenerateIDFunctor(this);
        object.TransferRemap(remap);
        return;
    }
    ReferenceRemapTransfer remap(kCollectorRemapFlags, false);
    remap.SetGenerateIDFunctor(this);
    object.TransferRemap(remap);
}

void Collector::MarkObjects()
{
    for (int i = 0; i < kGlobalManagerCount; ++i)
        if (GameManager* manager = GetManagerFromTable(ManagerTableIndex(i)))
            Mark(manager->GetInstanceID());
    // Managers found through the map go on the local stack like any other mark.
    if (m_WalkScripts && s_ScriptScan)
        m_Scan = s_ScriptScan->begin(&ReportScriptReachable);
    // Root providers call MarkInstanceID from inside this, so s_Current must be set and the ID map
    // built by now.
    GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Invoke();
    if (m_Scan)
        s_ScriptScan->scanStatics(m_Scan);
    for (;;)
    {
        // Everything reached from one root is finished before the next root is taken. Process can
        // push more work here, so the loop ends only when both lists are empty.
        if (!m_LocalStack.empty())
        {
            int index = m_LocalStack.back();
            m_LocalStack.pop_back();
            Process(index);
            continue;
        }
        if (m_WorkList.empty())
            break;
        int index = m_WorkList.back();
        m_WorkList.pop_back();
        Process(index);
    }
    if (m_Scan)
    {
        s_ScriptScan->end(m_Scan);
        m_Scan = nullptr;
    }
}

int Collector::DeleteObjects()
{
    // A changed count is only logged; the deletion still goes ahead.
    if (Object::GetRegisteredObjectCount() != m_ObjectCount)
        DebugLogMessage("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.", 0, "", 0,
            kLogModeError);
    std::vector<int32_t> unused;
    // IDs are collected instead of pointers because destroying one object can take others with it.
    // Each ID is looked up again below, and objects already gone are neither touched nor counted.
    for (const Entry& e : m_Entries)
        if (!e.marked)
            unused.push_back(e.object->GetInstanceID());
    m_Entries.clear();
    int freed = 0;
    // Game objects and components go through the destruction rules that keep
    // them and their links whole; every other object is deleted in batches, a
    // stored asset staying loadable (Resources.Load, references in later scenes).
    std::vector<int32_t> assets;
    for (int32_t id : unused)
        if (Object* o = Object::IDToPointer(id))
        {
            if (dynamic_object_cast<GameObject>(o) != nullptr || dynamic_object_cast<Voror::Component>(o) != nullptr)
                DestroyObjectChecked(o);
            else
                assets.push_back(id);
            ++freed;
        }
    BatchDeleteObjects(assets.data(), int(assets.size()));
    return freed;
}

int Collector::Run()
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return float(std::chrono::duration<double>(b - a).count()) * 1000.f; };
    const auto t0 = Clock::now();
    FindLiveObjects();
    const size_t before = m_ObjectCount;
    const auto t1 = Clock::now();
    CreateObjectMapping();
    const auto t2 = Clock::now();
    MarkObjects();
    const auto t3 = Clock::now();
    const int freed = DeleteObjects();
    const auto t4 = Clock::now();
    const size_t now = Object::GetRegisteredObjectCount();
    // Prints the drop in registered objects, so 500 before and 470 after give 30. This can differ
    // from the returned count when a destroyed object takes others along.
    ConsolePrintfDetail("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(before) - int(now), int(now));
    ConsolePrintfDetail("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        double(ms(t0, t4)), double(ms(t0, t1)), double(ms(t1, t2)), double(ms(t2, t3)), double(ms(t3, t4)));
    return freed;
}
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    if (s_Current)
        s_Current->Mark(instanceID);
}

void SetUnusedAssetScriptScan(const UnusedAssetScriptScan* scan)
{
    s_ScriptScan = scan;
}

int CollectUnusedAssets(bool walkScripts)
{
    if (s_Current)
        return 0; // a root provider asked again while marking
    Collector collector(walkScripts);
    s_Current = &collector;
    const int freed = collector.Run();
    s_Current = nullptr;
    return freed;
}
