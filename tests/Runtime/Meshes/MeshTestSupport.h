/*
 * Supplies what the mesh tests share: starting the object model with an extra probe class, making
 * objects by type, and a small quad whose values the tests know by heart. A probe linked to a mesh
 * through its node has the names of the mesh's messages added to its list in the order they
 * arrive. StartMeshTests has to run before an object is made, since it registers the probe's type
 * and callbacks.
 */
#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// An object that records the mesh messages it receives.
class MeshProbe : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(MeshProbe, NamedObject)
public:
    MeshProbe(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    std::vector<std::string> received;
    // A test points the node's object at the probe before linking it to a mesh, as that is how
    // messages find their receiver.
    MeshObjectUser node;
};

inline void RecordMeshMessage(Object* receiver, int index, MessageData*)
{
    // The cast is unchecked. It holds because this callback is registered for the MeshProbe type
    // alone.
    static_cast<MeshProbe*>(receiver)->received.push_back(MessageIdentifier::GetMessageByIndex(index)->name);
}

inline void StartMeshTests()
{
    StartObjectModel(
        [] {
            for (const MessageIdentifier* m : { &kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete })
                GetMessageHandler().RegisterMessageCallback(TypeOf<MeshProbe>(), *m, &RecordMeshMessage, m->parameterClass);
        },
        [] {
            TypeRegistration r = {};
            r.record = TypeRecord{ TypeOf<NamedObject>(), &ConstructObjectOfClass<MeshProbe>, "MeshProbe", "", 90200,
                int32_t(sizeof(MeshProbe)), TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
            r.slot = &TypeContainer<MeshProbe>::rtti;
            TypeRegistry::RegisterType(r);
        });
}

// Needs the type of T to be registered already. The caller owns the object and has to end it with
// Object::DestroySingle.
template<class T>
T* MakeObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A quad of 4 vertices in two triangles, with normals, colours and uvs.
inline Mesh* MakeQuad()
{
    Mesh* m = MakeObject<Mesh>();
    const Vector3f positions[4] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    const Vector3f normals[4] = { { 0, 0, -1 }, { 0, 0, -1 }, { 0, 0, -1 }, { 0, 0, -1 } };
    const uint8_t colors[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40 };
    const float uvs[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
    const uint32_t triangles[6] = { 0, 1, 2, 0, 2, 3 };
    // Positions come first because the other arrays must match the vertex count, and indices come
    // last because they are checked against it.
    m->SetVertices(positions, 4);
    m->SetNormals(normals, 4);
    m->SetColors32(colors, 4);
    m->SetUVs(0, uvs, 2, 4);
    m->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0);
    return m;
}
