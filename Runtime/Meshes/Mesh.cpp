/*
 * Runs a mesh's life from construction to cleanup and looks after its geometry, which sits in a
 * counted record that others may hold too. ResizeVertices, Clear and ResetToEmpty call
 * UnshareMeshData before they write, so other holders keep the old state. AwakeOnLoadingThread
 * makes the physics meshes, and Awake uploads the geometry and takes an id. CleanupBeforeDestroy
 * tells the users, gives all of this back and leaves both record pointers null, so the geometry
 * methods must not be called after it.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/PhysicsInterface.h"
#include "Runtime/Utilities/VersionedIndexAllocator.h"

namespace
{
    // Engine-wide mesh ids: plain indices, handed back on destruction.
    struct IDGenerator
    {
        // Guards the allocator, which all meshes share.
        std::mutex lock;
        VersionedIndexAllocator allocator{ kMemDefault };
    };
    IDGenerator& GetMeshIDGenerator()
    {
        static IDGenerator generator;
        return generator;
    }

    const char* const kChannelScriptNames[kVertexChannelCount] = { "vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents" };
}

const char* GetChannelScriptName(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kChannelScriptNames[channel] : "";
}

// Makes only what is both asked for and absent: with usage flags 6 and a triangle mesh already
// set, just the convex one is made.
void CollisionMeshData::CreateRequestedMeshes(Mesh& mesh)
{
    const uint32_t usageFlags = mesh.GetMeshUsageFlags();
    IPhysics* physics = GetPhysicsInterface();
    if (!physics)
        return;
    if ((usageFlags & 4) && !triangleMesh)
        triangleMesh = physics->CreateMeshFromMesh(mesh, IPhysics::kTriangleMesh, 0, Matrix4x4f::identity);
    if ((usageFlags & 2) && !convexMesh)
        convexMesh = physics->CreateMeshFromMesh(mesh, IPhysics::kConvexMesh, 0, Matrix4x4f::identity);
}

void CollisionMeshData::Cleanup()
{
    // The interface only for a handle that is set: a mesh without physics
    // meshes goes without asking for it.
    if (triangleMesh)
    {
        if (IPhysics* physics = GetPhysicsInterface())
            physics->ReleaseTriangleMesh(triangleMesh);
        // Nulling the handle lets the destructor run Cleanup again after CleanupBeforeDestroy
        // without a second release.
        triangleMesh = nullptr;
    }
    if (convexMesh)
    {
        if (IPhysics* physics = GetPhysicsInterface())
            physics->ReleaseConvexMesh(convexMesh);
        convexMesh = nullptr;
    }
}

// ---------------------------------------------------------------- Life cycle

Mesh::Mesh(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedMeshData(new SharedMeshData(label)), m_RenderingData(new SharedMeshRenderingData(label))
{
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    // A sentinel linked to itself is the empty list, so walks end on it and linking needs no null
    // checks.
    m_ObjectUsers.prev = m_ObjectUsers.next = &m_ObjectUsers;
}

// Also covers a mesh destroyed without CleanupBeforeDestroy; after that call the lists are empty
// and the record pointers null, so nothing is released twice.
Mesh::~Mesh()
{
    for (MeshObjectUser* n = m_ObjectUsers.next; n != &m_ObjectUsers;)
    {
        MeshObjectUser* next = n->next;
        n->prev = n->next = nullptr;
        n = next;
    }
    while (m_AssetUsers)
        RemoveAssetUser(*m_AssetUsers);
    if (m_SharedMeshData)
        m_SharedMeshData->Release();
    if (m_RenderingData)
        m_RenderingData->Release();
}

void Mesh::CleanupBeforeDestroy()
{
    // Sent first, while the users are still linked and the geometry still exists.
    SendToObjectUsers(kOnDidModifyMeshDelete);
    for (MeshObjectUser* n = m_ObjectUsers.next; n != &m_ObjectUsers;)
    {
        MeshObjectUser* next = n->next;
        n->prev = n->next = nullptr;
        n = next;
    }
    m_ObjectUsers.prev = m_ObjectUsers.next = &m_ObjectUsers;
    for (MeshAssetUser* u = m_AssetUsers; u;)
    {
        // Read before the callback, because a user that removes itself there has its next set to
        // null.
        MeshAssetUser* next = u->next;
        u->OnAssetDeleted();
        u = next;
    }
    while (m_AssetUsers)
        RemoveAssetUser(*m_AssetUsers);
    m_CollisionMeshData.Cleanup();
    ReleaseGPUData();
    m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
    m_RenderingData->Release();
    m_RenderingData = nullptr;
    if (m_MeshID != 0)
    {
        IDGenerator& g = GetMeshIDGenerator();
        std::lock_guard<std::mutex> lock(g.lock);
        g.allocator.FreeIndex(m_MeshID);
        m_MeshID = 0;
    }
    Super::CleanupBeforeDestroy();
}

void Mesh::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    m_CollisionMeshData.OnMeshAwake();
    UploadMeshData(!m_IsReadable);
    // 0 means that no id is held, so a mesh awakened again keeps the one it has.
    if (m_MeshID == 0)
    {
        IDGenerator& g = GetMeshIDGenerator();
        std::lock_guard<std::mutex> lock(g.lock);
        m_MeshID = g.allocator.AllocateIndex();
    }
}

void Mesh::AwakeOnLoadingThread() { m_CollisionMeshData.CreateRequestedMeshes(*this); }

// ---------------------------------------------------------------- Shared data

void Mesh::UnshareMeshData()
{
    // A count of 1 means this mesh is the only holder and may write in place. Otherwise it moves
    // to a copy, and references taken from it before the call no longer point at its geometry.
    if (m_SharedMeshData->RefCount() == 1)
        return;
    SharedMeshData* copy = new SharedMeshData(*m_SharedMeshData);
    m_SharedMeshData->Release();
    m_SharedMeshData = copy;
}

// The caller owns the added reference and must release it; while it is held, UnshareMeshData makes
// a copy.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

StreamArrangement Mesh::GetStreamsLayout() const
{
    if (!m_SharedMeshData->m_Skin.empty() || !m_Shapes.channels.empty())
        return kSplitStreamArrangement;
    StreamArrangement a = m_SharedMeshData->m_VertexData.GetStreamChannelMasks();
    // Stream 0 takes every channel that streams 1 to 3 do not claim, even ones the mesh lacks, so
    // a channel added later lands there. With only bit 1 set in mask[1], mask[0] is everything but
    // bit 1.
    a.mask[0] = kChannelMaskAll & ~(a.mask[1] | a.mask[2] | a.mask[3]);
    return a;
}

// Works from the difference between present and wanted channels: from mask 0011 to wanted 0101,
// add is 0100 and remove is 0010. extraChannels puts a channel that is already present into add,
// which is how its format can change.
bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t extraChannels, const StreamArrangement& layout,
    const VertexChannelFormats& formats)
{
    uint32_t current = GetChannelMask();
    uint32_t add = (wantedChannels & ~current) | extraChannels;
    uint32_t remove = current & ~wantedChannels;
    // Returns before UnshareMeshData, so a call that changes nothing costs no copy.
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return true;
    UnshareMeshData();
    // Colours are stored in the same order as the device reads them here, so
    // going back to stored order only clears the mark.
    if ((add & (1u << kChannelColor)) && (current & (1u << kChannelColor)) && formats.Format(kChannelColor) != kChannelFormatColor)
        m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
    if (!m_SharedMeshData->m_VertexData.Resize(vertexCount, add, remove, layout, formats))
        return false;
    // Keeps one skin entry per vertex; added vertices get zero weights.
    if (!m_SharedMeshData->m_Skin.empty())
        m_SharedMeshData->m_Skin.resize(vertexCount, BoneInfluence{});
    m_DirtyFlags |= kMeshVerticesDirty;
    return true;
}

void Mesh::AddChannel(int channel)
{
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), kDefaultChannelFormats);
}

void Mesh::AddChannelWithFormat(int channel, int format, int dimension)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.entry[channel] = MakeChannelFormat(format, dimension);
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), formats);
}

void Mesh::RemoveChannel(int channel)
{
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, GetStreamsLayout(), kDefaultChannelFormats);
}

bool Mesh::SetVertexChannels(uint32_t vertexCount, uint32_t channelMask)
{
    return ResizeVertices(vertexCount, channelMask, 0, GetStreamsLayout(), kDefaultChannelFormats);
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask)
        m_DirtyFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_DirtyFlags |= kMeshIndicesDirty;
    // Only positions and indices affect the physics meshes and the derived cache, so a change of
    // normals leaves both alone. Object users are told in either case.
    if (indicesChanged || (channelMask & (1u << kChannelVertex)))
    {
        m_CollisionMeshData.MarkDirty();
        m_DerivedCache.clear();
    }
    SendToObjectUsers(kOnDidModifyMesh);
}

void Mesh::SyncColorOrder(bool convert)
{
    (void)convert; // every 32-bit colour keeps its bytes on this platform
    const ChannelInfo& color = GetVertexData().GetChannel(kChannelColor);
    if (color.dimension == 0 || color.format != kChannelFormatColor)
    {
        m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
        return;
    }
    bool deviceOrder = GetGraphicsCaps().vertexColorsInDeviceOrder;
    // The flag has the value 16, so it is made a bool before the comparison with deviceOrder.
    if (((m_DirtyFlags & kMeshColorsInDeviceOrder) != 0) != deviceOrder)
        m_DirtyFlags = deviceOrder ? (m_DirtyFlags | kMeshColorsInDeviceOrder) : (m_DirtyFlags & ~kMeshColorsInDeviceOrder);
}

void Mesh::DeleteDerivedBuffers()
{
    for (GfxBuffer*& b : m_DerivedBuffers)
    {
        if (b)
            if (GfxDevice* device = GetGfxDevice())
                device->DeleteBuffer(b);
        b = nullptr;
    }
}

// The reduced skins live in the shared record, which is why Clear and ResetToEmpty unshare before
// they call this.
void Mesh::ClearDerivedData()
{
    m_DerivedCache.clear();
    m_SharedMeshData->m_CachedSkin2.clear();
    m_SharedMeshData->m_CachedSkin1.clear();
    m_DerivedStamp = -1;
    DeleteDerivedBuffers();
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Taken before the channels go, because SetChannelsDirty at the end has to name those that
    // were there.
    uint32_t channelsBefore = GetChannelMask();
    // Stays valid through ResizeVertices below: the record is already unshared, so no second copy
    // replaces it.
    SharedMeshData& d = *m_SharedMeshData;
    d.m_SubMeshes = std::vector<SubMesh>(1);
    m_Shapes.Clear();
    d.m_IndexBuffer.clear();
    d.m_IndexBuffer.shrink_to_fit();
    if (GetVertexCount() > 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channelsBefore, 0, GetStreamsLayout(), kDefaultChannelFormats);
        else
        {
            VertexData empty(d.m_VertexData.GetMemLabel());
            d.m_VertexData.Swap(empty);
            m_DirtyFlags |= kMeshVerticesDirty;
        }
    }
    d.m_Skin = {};
    m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
    ClearDerivedData();
    SetChannelsDirty(channelsBefore, true);
}

// Goes further than Clear by dropping bind poses, bone name hashes and bounds; it sets the dirty
// flags itself and sends no message to users.
void Mesh::ResetToEmpty()
{
    UnshareMeshData();
    SharedMeshData& d = *m_SharedMeshData;
    VertexData empty(d.m_VertexData.GetMemLabel());
    d.m_VertexData.Swap(empty);
    d.m_IndexBuffer.clear();
    d.m_SubMeshes = std::vector<SubMesh>(1);
    d.m_BindPose.clear();
    d.m_Skin.clear();
    m_Shapes.Clear();
    m_BoneNameHashes.clear();
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_DirtyFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
    ClearDerivedData();
}

// ---------------------------------------------------------------- Users

void Mesh::AddObjectUser(MeshObjectUser& node)
{
    // A node is in one list at a time. One still linked, even to another mesh, can be taken out
    // here because removal touches only its neighbours.
    if (node.IsLinked())
        RemoveObjectUser(node);
    // Goes in just before the sentinel, so users are messaged in the order they were added.
    node.prev = m_ObjectUsers.prev;
    node.next = &m_ObjectUsers;
    m_ObjectUsers.prev->next = &node;
    m_ObjectUsers.prev = &node;
}

void Mesh::RemoveObjectUser(MeshObjectUser& node)
{
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
}

// Puts the user at the head, so the latest is told first. It must not be linked already, as its
// links are overwritten.
void Mesh::AddAssetUser(MeshAssetUser& user)
{
    user.prev = nullptr;
    user.next = m_AssetUsers;
    if (m_AssetUsers)
        m_AssetUsers->prev = &user;
    m_AssetUsers = &user;
}

void Mesh::RemoveAssetUser(MeshAssetUser& user)
{
    // A null prev means either the head or a user that is not linked; the comparison with
    // m_AssetUsers tells them apart, so removing an unlinked user changes nothing.
    if (user.prev)
        user.prev->next = user.next;
    else if (m_AssetUsers == &user)
        m_AssetUsers = user.next;
    if (user.next)
        user.next->prev = user.prev;
    user.prev = user.next = nullptr;
}

void Mesh::SendToObjectUsers(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (MeshObjectUser* n = m_ObjectUsers.next; n && n != &m_ObjectUsers;)
    {
        // Read first because the callback may unlink this node, which nulls its next.
        MeshObjectUser* next = n->next;
        if (Object* o = n->object)
        {
            uint32_t t = o->GetRuntimeTypeIndex();
            if (handler.HasMessageCallback(t, message))
            {
                MessageData data = MessageData::FromObject(this);
                handler.HandleMessage(t, o, message.index, &data);
            }
        }
        n = next;
    }
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message) { SendToObjectUsers(message); }

ModuleClassRegistrar gMeshClass([] { RegisterNativeClass<Mesh, NamedObject>("Mesh", "", 43, false); });
