#pragma once

// The engine's built-in shapes, made in code: positions, normals, one set of
// texture coordinates and tangents, one sub-mesh of triangles. The built-in
// resources file holds them under the names its resource table gives.
//
// Sizes (object units): a cube of side 1, a sphere of radius 0.5, a capsule
// and a cylinder of radius 0.5 and height 2 along y, a plane of 10 x 10 on
// x and z facing +y (11 x 11 vertices), a quad of 1 x 1 on x and y facing -z;
// all centred on the origin. The light volumes of deferred lighting: an
// icosahedron and an icosphere enclosing the sphere of radius 1, and a
// pyramid from its apex at the origin to a base of 2 x 2 at z = 1.
//
// Seen from outside, u grows to the right and v upwards; a triangle winds
// clockwise (cross(b - a, c - a) points outwards), as front faces do here.
// A tangent's w says which way v grows: bitangent = cross(normal, tangent) * w.

#include <string>

class Mesh;

enum class PrimitiveShape
{
    kCube,
    kSphere,
    kCapsule,
    kCylinder,
    kPlane,
    kQuad,
    kIcosphere,
    kIcosahedron,
    kPyramid,
};

// The shape of a lower-case name ("cube", "sphere", "capsule", "cylinder",
// "plane", "quad", "icosphere", "icosahedron", "pyramid"); false for others.
bool FindPrimitiveShape(const std::string& name, PrimitiveShape& out);
// Replaces the mesh's geometry with the shape's; the bounds follow.
void BuildPrimitiveMesh(Mesh& mesh, PrimitiveShape shape);
