#pragma once

class Object;

// A node an object links into a mesh's user list while it uses the mesh.
struct MeshObjectUser
{
    Object* object = nullptr;
    MeshObjectUser* prev = nullptr;
    MeshObjectUser* next = nullptr;
    bool IsLinked() const { return prev != nullptr; }
};
