/*
 * Maps the names and classes of built-in assets to instance IDs and loads the objects on demand.
 * GetTable turns the fixed rows into entries with resolved types; InitializeResources gives them
 * instance IDs and sorts them, and the lookups then search that sorted list. An instance ID of 0
 * stands for "not found" throughout. DestroyAllResources destroys what has been loaded and empties
 * the list.
 */
#include "Runtime/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
// The strings are literals, so BuiltinResource can keep the bare name pointer for as long as the
// process runs.
struct BuiltinRow
{
    int64_t localID;
    const char* name;
    const char* className;
};

// Position decides the local ID: entry i becomes 11001 + i, so the first is 11001 and the last
// 11026. Inserting or reordering entries would shift the IDs of those after them. The names are
// lookup keys, compared byte for byte.
const char* const kSkinTextures[] = { "GameSkin/box.png", "GameSkin/button active.png", "GameSkin/button hover.png",
    "GameSkin/button on hover.png", "GameSkin/button on.png", "GameSkin/button.png", "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png", "GameSkin/horizontalslider.png", "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/toggle active.png", "GameSkin/toggle hover.png",
    "GameSkin/toggle on hover.png", "GameSkin/toggle on.png", "GameSkin/toggle on active.png", "GameSkin/toggle.png",
    "GameSkin/vertical scrollbar thumb.png", "GameSkin/vertical scrollbar.png", "GameSkin/verticalslider.png",
    "GameSkin/window on.png", "GameSkin/window.png", "GameSkin/textfield.png", "GameSkin/textfield on.png",
    "GameSkin/textfield hover.png" };

// A name alone is not unique: "Arial.ttf" appears as a Material, a Font and a Texture2D, each with
// its own local ID.
std::vector<BuiltinRow> BuiltinRows()
{
    std::vector<BuiltinRow> rows = {
        { 17, "Internal-ErrorShader.shader", "Shader" }, { 68, "Internal-Clear.shader", "Shader" },
        { 69, "Internal-Colored.shader", "Shader" }, { 10001, "Soft.psd", "Texture2D" }, { 10100, "Arial.ttf", "Material" },
        { 10101, "Font.shader", "Shader" }, { 10102, "Arial.ttf", "Font" }, { 10103, "Arial.ttf", "Texture2D" },
        { 10202, "Cube.fbx", "Mesh" }, { 10206, "New-Cylinder.fbx", "Mesh" }, { 10207, "New-Sphere.fbx", "Mesh" },
        { 10208, "New-Capsule.fbx", "Mesh" }, { 10209, "New-Plane.fbx", "Mesh" }, { 10210, "Quad.fbx", "Mesh" },
        { 10211, "icosphere.fbx", "Mesh" }, { 10212, "icosahedron.fbx", "Mesh" }, { 10213, "pyramid.fbx", "Mesh" },
        { 10200, "Sphere.fbx", "Mesh" }, { 10203, "Cylinder.fbx", "Mesh" }, { 10204, "Plane.fbx", "Mesh" },
        { 10205, "Capsule.fbx", "Mesh" }, { 10401, "EscToExit_back.png", "Texture2D" },
        { 10402, "EscToExit_text.png", "Texture2D" }, { 10411, "WarningSign.psd", "Texture2D" },
        { 10403, "VororSplash-cube.png", "Texture2D" }, { 10404, "VororSplash-cube.png", "Sprite" },
        { 10405, "VororWaterMark-dev.png", "Texture2D" }, { 20200, "Default-Material", "Material" },
        { 11000, "GameSkin/GameSkin.guiskin", "ScriptBehaviour" } };
    // The bound must equal the number of entries in kSkinTextures.
    for (int i = 0; i < 26; ++i)
        rows.push_back({ 11001 + i, kSkinTextures[i], "Texture2D" });
    rows.push_back({ 11998, "DeveloperConsole", "ScriptAsset" });
    rows.push_back({ 12001, "GUISkin", "ScriptAsset" });
    rows.push_back({ 15000, "VR/VororSplash-HolographicTrackingLoss.png", "Texture2D" });
    return rows;
}

// Orders by name and then by class ID, so assets that share a name stay distinct. Sorting and
// searching must both use this order.
bool ResourceLess(const BuiltinResource& a, const BuiltinResource& b)
{
    const int c = std::strcmp(a.name, b.name);
    if (c != 0)
        return c < 0;
    return a.type->GetClassID() < b.type->GetClassID();
}
} // namespace

void BuiltinResourceManager::InitializeResources()
{
    m_ResourcePath = "Library/voror default resources";
    m_ResourcesRegistered = true;
    // Cleared first, so that a repeated call does not leave duplicate entries.
    m_Resources.clear();
    PersistentManager* pm = GetPersistentManagerPtr();
    // A class this player does not register cannot be asked for; the table leaves it out.
    for (BuiltinResource& resource : GetTable())
    {
        // Without a persistent manager the entries are still listed, but their ID of 0 makes every
        // lookup fail.
        resource.instanceID = pm ? pm->GetInstanceIDForPath(m_ResourcePath, resource.localID) : 0;
        m_Resources.push_back(resource);
    }
    // GetResourceInstanceID uses a binary search, which needs this order; GetTable returns the
    // rows unsorted.
    std::sort(m_Resources.begin(), m_Resources.end(), ResourceLess);
}

std::vector<BuiltinResource> BuiltinResourceManager::GetTable()
{
    std::vector<BuiltinResource> table;
    for (const BuiltinRow& row : BuiltinRows())
        if (const TypeRecord* type = TypeRegistry::FindTypeByName(row.className))
            table.push_back({ row.name, type, row.localID, 0 });
    return table;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const TypeRecord* type, const char* name) const
{
    if (!type || !name)
        return 0;
    // ResourceLess looks only at the name and type, so the two IDs in the key can be 0.
    const BuiltinResource key{ name, type, 0, 0 };
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, ResourceLess);
    // lower_bound returns the first entry not less than the key, which may be a different asset,
    // so both parts are checked again. The class must be the same one: asking for a base class
    // finds nothing here.
    if (it == m_Resources.end() || std::strcmp(it->name, name) != 0 || it->type != type)
        return 0;
    return it->instanceID;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const char* name) const
{
    if (!name)
        return nullptr;
    // Before InitializeResources has run, a request returns null without logging an error; only
    // "Soft.psd" goes on to the lookup.
    if (!m_ResourcesRegistered && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    const int32_t id = GetResourceInstanceID(type, name);
    // An object already in memory is used as it is; the load is tried only when the ID is known
    // but has no object.
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    if (!object && id != 0)
        object = Object::LoadByInstanceID(id);
    // A null type also ends in the error below, since the lookup gave it an ID of 0.
    if (object && type && object->GetTypeRecord()->IsDerivedFrom(type))
        return object;
    LogError((std::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

void BuiltinResourceManager::DestroyAllResources()
{
    // Only what is loaded: a lookup by ID alone would first read every other
    // resource from the file just to destroy it.
    std::vector<int32_t> ids, unloaded;
    for (const BuiltinResource& r : m_Resources)
        ids.push_back(r.instanceID);
    // ids keeps the original values, while the call below zeroes the entries of loaded objects in
    // the copy. With ids {0, 40, 41} and only 40 loaded, the copy becomes {0, 0, 41}: index 1 is
    // destroyed, index 2 is not loaded, and index 0 is skipped because its ID was 0 from the
    // start.
    unloaded = ids;
    Object::ZeroRegisteredInstanceIDs(unloaded.data(), unloaded.size());
    for (size_t i = 0; i < ids.size(); ++i)
        if (unloaded[i] == 0 && ids[i] != 0)
            if (Object* object = Object::IDToPointer(ids[i]))
                Object::DestroySingle(object);
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Constructed on the first call, so it does not depend on the order of static initialisation.
    static BuiltinResourceManager manager;
    return manager;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().InitializeResources();
}
