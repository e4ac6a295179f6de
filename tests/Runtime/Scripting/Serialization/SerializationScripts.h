// "SerializationTests.dll": script classes with every kind of serialised
// field, for the field serialisation tests.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"

namespace SerializationScripts
{
using ScriptRuntime::Array;
using ScriptRuntime::ListObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

struct Vector3 { float x, y, z; };
struct Color { float r, g, b, a; };
struct Color32 { uint8_t r, g, b, a; };
struct Bounds { Vector3 center, extent; };
struct Matrix4x4 { float m[16]; };

struct Inner : Object
{
    int32_t x;
};

// The example class: {a, b{x}, c[]}.
struct Example : Object
{
    int32_t a;
    Inner* b;
    Array* c;
};

struct Rect { float x, y, width, height; };
struct LayerMask { uint32_t bits; };

struct Masks : Object
{
    LayerMask mask;
    Rect area;
    Array* masks;
};

// Fields renamed in their script: "count" was "number", "total" was "oldTotal".
struct Renamed : Object
{
    int32_t count;
};

struct RenamedHolder : Object
{
    int32_t total;
    Renamed* part;
};

// The same data under the names it had before the renames, and a field
// that is gone since.
struct OldPart : Object
{
    int32_t number;
};

struct OldHolder : Object
{
    String* dropped;
    int32_t oldTotal;
    OldPart* part;
};

struct Pair
{
    int32_t first;
    Vector3 position;
};

struct Hooked : Object
{
    int32_t value;
    int32_t before;
    int32_t after;
    void OnBeforeSerialize();
    void OnAfterDeserialize();
};

// Its OnAfterDeserialize throws before it counts.
struct Failing : Object
{
    int32_t first;
    int32_t second;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
};

struct PropertyName { int32_t id; };

// A stand-in of an engine script class whose objects own one engine record
// (its address in their first field), made by the parameterless constructor.
template<class T>
struct RecordHolder : Object
{
    T* record;
    int32_t afterReads; // calls of the style's after-read hook
    void Construct();
    void AfterRead() { ++afterReads; }
};

// Fields of the kinds whose values are engine records, and a property name.
struct Records : Object
{
    PropertyName name;
    Object* curve;    // AnimationCurve
    Object* gradient; // Gradient
    Object* offset;   // RectOffset
    Object* style;    // GUIStyle
    Array* offsets;   // RectOffset[]
    Array* styles;    // GUIStyle[]
    Array* names;     // PropertyName[]
};

struct Everything : VororEngine::ScriptBehaviour
{
    bool flag;
    uint8_t byteValue;
    int8_t sbyteValue;
    int16_t shortValue;
    uint16_t ushortValue;
    char16_t charValue;
    int32_t intValue;
    uint32_t uintValue;
    int64_t longValue;
    uint64_t ulongValue;
    float floatValue;
    double doubleValue;
    String* text;
    Vector3 position;
    Color tint;
    Color32 tint32;
    Bounds box;
    Matrix4x4 matrix;
    Pair pair;
    Inner* inner;
    Array* numbers;   // int[]
    Array* flags;     // bool[]
    Array* names;     // string[]
    ListObject* list; // List<int>
    Array* inners;    // Inner[]
    ListObject* innerList; // List<Inner>
    Array* points;    // Vector3[]
    Hooked* hooked;
    Array* hookedArray; // Hooked[]
    VororEngine::Object* target;
    VororEngine::ScriptBehaviour* behaviour;
    int32_t skipped;      // not serialised
    int32_t privateKept;  // private, SerializeField
    int32_t privateDropped;
};

// Enum fields over each integer width a script may declare.
enum class Tiny : int8_t {};
enum class UTiny : uint8_t {};
enum class Small : int16_t {};
enum class USmall : uint16_t {};
enum class Plain : int32_t {};
enum class UPlain : uint32_t {};
enum class Wide : int64_t {};
enum class UWide : uint64_t {};

struct Enums : Object
{
    Tiny tiny;
    UTiny utiny;
    Small small;
    USmall usmall;
    Plain plain;
    UPlain uplain;
    Wide wide;
    UWide uwide;
    Array* wides; // Wide[]
    int32_t after; // a plain field after the refused ones
};

// A composition cycle: Left holds a Right, which holds a Left.
struct Right;
struct Left : Object
{
    Right* right;
};
struct Right : Object
{
    Left* left;
};

struct Filters : Object
{
    int32_t visible;
    int32_t readOnly;
    int32_t notSerialized;
    int32_t hidden;
    int32_t marked;
    Filters* self;
    Object* dictionary;
    Object* callback;
};

struct PrivateBase : Object
{
    int32_t secret;
};
struct PrivateDerived : PrivateBase
{
    int32_t own;
};

void RegisterSerializationScriptModule();
// Starts the object model and the script runtime with this module, once.
void StartSerializationScripting();
// What the script manager printed while it opened the assemblies at that start.
const std::string& ScriptManagerStartLog();
} // namespace SerializationScripts
