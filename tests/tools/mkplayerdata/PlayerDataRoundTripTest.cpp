/*
 * Checks that player data written from a text description reads back as described. The test walks
 * the type registry, resets a new object of each class it can produce, and has Describe turn the
 * object's field list into description lines, reference targets and expected texts. The lines pass
 * through the parser and the writer into a temporary folder, and ReadBack loads them for a
 * comparison by text. Two tables steer this: kGivenValues replaces generated values before
 * writing, while kKeptFields only skips the comparison after reading.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Utility/ObjectTextTransfer.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// Fields that do not round-trip with values set one by one, and why: their
// readers check them as a whole and refuse, or rebuild, what disagrees.
struct Kept
{
    // Compared for equality with the class's own name, so a row does not reach derived or related
    // classes. That is why the Cubemap rows repeat the Texture2D ones.
    const char* className;
    const char* path; // the field and everything inside it
    const char* why;
};
const char kGeometry[] = "the reader checks geometry as a whole (channels against the vertex data, submeshes against the indices, "
                         "skin and blend shapes against the vertices, the compressed form against its bit streams) and drops "
                         "geometry whose parts disagree; bounds and collision data go with it";
const char kPixels[] = "the reader checks the pixels against size, format, mip and image counts and the streamed range, and "
                       "leaves a texture whose numbers disagree empty";
const char kMixer[] = "the mixer's constant is built from its description lines (groups, snapshots, values), and the reader "
                      "checks it as a whole and drops one whose parts disagree";
// A row here does not keep a field out of the description: the field is still changed and written,
// and only its check is skipped. A field whose changed value makes the writer fail needs a row in
// kGivenValues instead. Paths carry array indices where the row is meant for one element, as in
// m_SubShaders[0], while a row that names the array itself, such as layers, covers its count and
// its elements.
const Kept kKeptFields[] = {
    { "AudioMixer", "m_MixerConstant", kMixer },
    { "Mesh", "m_SubMeshes", kGeometry },
    { "Mesh", "m_Shapes", kGeometry },
    { "Mesh", "m_BindPose", kGeometry },
    { "Mesh", "m_BoneNameHashes", kGeometry },
    { "Mesh", "m_IndexBuffer", kGeometry },
    { "Mesh", "m_Skin", kGeometry },
    { "Mesh", "m_VertexData", kGeometry },
    { "Mesh", "m_CompressedMesh", kGeometry },
    { "Mesh", "m_LocalAABB", kGeometry },
    { "Mesh", "m_BakedConvexCollisionMesh", kGeometry },
    { "Mesh", "m_BakedTriangleCollisionMesh", kGeometry },
    { "Sprite", "m_RD.m_SubMeshes", kGeometry },
    { "Sprite", "m_RD.m_IndexBuffer", kGeometry },
    { "Sprite", "m_RD.m_VertexData", kGeometry },
    { "Texture2D", "m_Width", kPixels },
    { "Texture2D", "m_Height", kPixels },
    { "Texture2D", "m_CompleteImageSize", kPixels },
    { "Texture2D", "m_TextureFormat", kPixels },
    { "Texture2D", "m_MipCount", kPixels },
    { "Texture2D", "m_ImageCount", kPixels },
    { "Texture2D", "image data", kPixels },
    { "Texture2D", "m_StreamData", kPixels },
    { "Cubemap", "m_Width", kPixels },
    { "Cubemap", "m_Height", kPixels },
    { "Cubemap", "m_CompleteImageSize", kPixels },
    { "Cubemap", "m_TextureFormat", kPixels },
    { "Cubemap", "m_MipCount", kPixels },
    { "Cubemap", "m_ImageCount", kPixels },
    { "Cubemap", "image data", kPixels },
    { "Cubemap", "m_StreamData", kPixels },
    { "Texture2DArray", "m_Width", kPixels },
    { "Texture2DArray", "m_Height", kPixels },
    { "Texture2DArray", "m_Depth", kPixels },
    { "Texture2DArray", "m_Format", kPixels },
    { "Texture2DArray", "m_MipCount", kPixels },
    { "Texture2DArray", "m_DataSize", kPixels },
    { "Texture2DArray", "image data", kPixels },
    { "Texture2DArray", "m_StreamData", kPixels },
    { "Texture3D", "m_Width", kPixels },
    { "Texture3D", "m_Height", kPixels },
    { "Texture3D", "m_Depth", kPixels },
    { "Texture3D", "m_Format", kPixels },
    { "Texture3D", "m_MipCount", kPixels },
    { "Texture3D", "m_DataSize", kPixels },
    { "Texture3D", "image data", kPixels },
    { "Texture3D", "m_StreamData", kPixels },
    { "CubemapArray", "m_Width", kPixels },
    { "CubemapArray", "m_CubemapCount", kPixels },
    { "CubemapArray", "m_Format", kPixels },
    { "CubemapArray", "m_MipCount", kPixels },
    { "CubemapArray", "m_DataSize", kPixels },
    { "CubemapArray", "image data", kPixels },
    { "CubemapArray", "m_StreamData", kPixels },
    { "Shader", "platforms", "the compiled programs are checked as one blob: each platform's offset and lengths against the blob's bytes" },
    { "Shader", "offsets", "the compiled programs are checked as one blob" },
    { "Shader", "compressedLengths", "the compiled programs are checked as one blob" },
    { "Shader", "decompressedLengths", "the compiled programs are checked as one blob" },
    { "Shader", "compressedBlob", "the compiled programs are checked as one blob" },
    { "Shader", "m_ShaderIsBaked", "a baked shader without a blob that decompresses is read as not baked" },
    { "Shader", "m_ParsedForm.m_SubShaders[0].m_Passes[0].m_NameIndices", "a pass's name table is rebuilt from its programs' own names" },
    { "TagManager", "layers", "there are always 32 layers and the first eight are the engine's own; user layers are set by index (layers[8])" },
    { "LightmapSettings", "m_EnlightenSceneMapping", "the reader drops a GI scene mapping whose systems, renderers and atlases do not index each other" },
    { "ParticleSystem", "startDelay.minCurve", "a curve its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ClampVelocityModule.dampen", "the module's check keeps the dampen factor in [0, 1]" },
    { "ParticleSystem", "ClampVelocityModule.magnitude", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ClampVelocityModule.x", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ClampVelocityModule.y", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ClampVelocityModule.z", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ColorBySpeedModule.gradient", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CollisionModule.m_Bounce", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CollisionModule.m_Dampen", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CollisionModule.m_EnergyLossOnCollision", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ColorModule.gradient", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.color0", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.color1", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector0_0", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector0_1", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector0_2", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector0_3", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector1_0", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector1_1", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector1_2", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vector1_3", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "CustomDataModule.vectorComponentCount0", "the module's check keeps the component count in 0 to 4" },
    { "ParticleSystem", "CustomDataModule.vectorComponentCount1", "the module's check keeps the component count in 0 to 4" },
    { "ParticleSystem", "EmissionModule.rateOverDistance", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "EmissionModule.rateOverTime", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ForceModule.x", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ForceModule.y", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ForceModule.z", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InheritVelocityModule.m_Curve", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.enabled", "the initial module is always on" },
    { "ParticleSystem", "InitialModule.gravityModifier", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startColor", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startLifetime", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startRotation", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startRotationX", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startRotationY", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startSize", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startSizeY", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startSizeZ", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "InitialModule.startSpeed", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "LightsModule.intensityCurve", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "LightsModule.rangeCurve", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "NoiseModule.octaveMultiplier", "the module's check keeps the octave multiplier in [0, 1]" },
    { "ParticleSystem", "NoiseModule.quality", "the module's check keeps the quality in 0 to 2" },
    { "ParticleSystem", "NoiseModule.scrollSpeed", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "NoiseModule.strength", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "NoiseModule.strengthY", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "NoiseModule.strengthZ", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationBySpeedModule.curve", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationBySpeedModule.x", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationBySpeedModule.y", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationModule.curve", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationModule.x", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "RotationModule.y", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "ShapeModule.arc", "the shape check keeps the arc in [0, 360]" },
    { "ParticleSystem", "ShapeModule.radius", "the shape check keeps the radius at least 0.0001" },
    { "ParticleSystem", "TrailModule.colorOverLifetime", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "TrailModule.colorOverTrail", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "TrailModule.lifetime", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "TrailModule.ratio", "the trail check keeps the ratio in [0, 1]" },
    { "ParticleSystem", "TrailModule.widthOverTrail", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "UVModule.frameOverTime", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "UVModule.startFrame", "the texture-sheet check keeps the start frame in range" },
    { "ParticleSystem", "VelocityModule.x", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "VelocityModule.y", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "VelocityModule.z", "a curve or gradient its mode does not use is written empty and read back empty" },
    { "ParticleSystem", "prewarm", "a system that does not loop does not prewarm (the main settings' check)" },
    { "PhysicsManager", "m_LayerCollisionMatrix", "a stored matrix under 32 words is completed with words of layers that collide" },
    { "PhysicsManager", "m_SleepThreshold", "kept only while the physics kit runs, which this program does not start" },
    { "PhysicsManager", "m_DefaultContactOffset", "kept only while the physics kit runs" },
    { "PhysicsManager", "m_DefaultSolverIterations", "kept only while the physics kit runs" },
    { "PhysicsManager", "m_DefaultSolverVelocityIterations", "kept only while the physics kit runs" },
    { "AnimationClip", "m_CompressedRotationCurves", "the compressed form exists only in the stream, made from the rotation curves as the clip is written" },
    { "AnimationClip", "m_MuscleClip.m_DeltaPose.m_GoalArray.size", "a static vector always stores its whole capacity" },
    { "AnimationClip", "m_MuscleClip.m_DeltaPose.m_LeftHandPose.m_DoFArray.size", "a static vector always stores its whole capacity" },
    { "AnimationClip", "m_MuscleClip.m_DeltaPose.m_RightHandPose.m_DoFArray.size", "a static vector always stores its whole capacity" },
    { "AnimationClip", "m_MuscleClip.m_DeltaPose.m_DoFArray.size", "a static vector always stores its whole capacity" },
    { "AnimationClip", "m_MuscleClip.m_DeltaPose.m_TDoFArray.size", "a static vector always stores its whole capacity" },
    { "AnimationClip", "m_MuscleClip.m_IndexArray.size", "a static vector always stores its whole capacity" },
    { "Avatar", "m_Avatar.m_Human.data.m_HumanBoneIndex.size", "a static vector always stores its whole capacity" },
    { "Avatar", "m_Avatar.m_Human.data.m_HumanBoneMass.size", "a static vector always stores its whole capacity" },
    { "Avatar", "m_Avatar.m_Human.data.m_LeftHand.data.m_HandBoneIndex.size", "a static vector always stores its whole capacity" },
    { "Avatar", "m_Avatar.m_Human.data.m_RightHand.data.m_HandBoneIndex.size", "a static vector always stores its whole capacity" },
};

// True when a row for this class names the path itself or something that contains it. The test
// asks this for plain fields and for references alike, just before it would compare them.
bool IsKept(const std::string& className, const std::string& path)
{
    // A prefix match alone would be too wide, so the character after the prefix must end a name.
    // With the row InitialModule.startSize, the path InitialModule.startSize.scalar matches
    // because a dot follows, but InitialModule.startSizeY does not, and so it has its own row. The
    // size test comes first and accepts a path equal to the row, where no character follows.
    for (const Kept& kept : kKeptFields)
        if (className == kept.className && path.rfind(kept.path, 0) == 0 &&
            (path.size() == std::strlen(kept.path) || path[std::strlen(kept.path)] == '.' || path[std::strlen(kept.path)] == '['))
            return true;
    // A class or path without a row is compared in full, so a newly added stored field is checked
    // by default.
    return false;
}

// The first concrete class that is the given one or derives from it.
const TypeRecord* ConcreteClassOf(const TypeRecord* type)
{
    // Registry order decides which class is picked when several fit. The result need not be the
    // named class itself: a derived class that comes earlier in the registry wins, and it is still
    // a valid target for a reference of that type.
    for (uint32_t i = 0; i < TypeRegistry::GetRuntimeTypeCount(); ++i)
    {
        // An index may give no type, so null is tested before the record is used. The abstract and
        // factory tests are the same ones the test's own loop applies, because the target is
        // written as a real object and has to be one that can be produced.
        const TypeRecord* candidate = TypeRegistry::GetTypeByRuntimeIndex(i);
        if (candidate != nullptr && !candidate->isAbstract && candidate->factory != nullptr && candidate->IsDerivedFrom(type))
            return candidate;
    }
    // Null tells Describe to leave the reference field out of the description altogether.
    return nullptr;
}

// Gives the text of a number as a float holds it. The value is narrowed to float first, so the
// text names a number that float storage keeps without further rounding.
std::string Float(double value)
{
    // Nine significant digits are enough to tell any two floats apart, so the text converts back
    // to the same float. For example 0.1 + 1 is narrowed and printed as 1.10000002, not 1.1. The
    // longest output of this format, with sign and exponent, fits easily in 64 characters.
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", double(float(value)));
    return text;
}

// A value away from the default that every reader keeps: numbers moved by a
// step that floats hold exactly, flags flipped.
std::string Changed(const std::string& current, const TextFieldLayout& layout, const TextFieldInfo& field)
{
    // The type name and the stored size together choose the branch below: the name tells
    // floating-point and signed types, the size gives the range the new value must stay in.
    const char* type = layout.GetType(field.node);
    const int32_t size = layout.GetField(field.node).byteSize;
    if (std::strcmp(type, "float") == 0 || std::strcmp(type, "double") == 0)
    {
        // Adding 1 works only while it changes the stored float. Below a million, neighbouring
        // floats are at most 0.0625 apart, so the step is not lost; from 16777216 on it can round
        // away and leave the default in place. Infinity plus 1 is still infinity. Such large or
        // non-finite defaults are therefore replaced by plain 1, while a default of 0.5 becomes
        // 1.5.
        const double now = std::strtod(current.c_str(), nullptr);
        return Float(std::isfinite(now) && std::fabs(now) < 1e6 ? now + 1 : 1);
    }
    // Flags are often one byte without the boolean flag.
    if (field.isBoolean || (size == 1 && (current == "0" || current == "1")))
        return current == "0" ? "1" : "0";
    // Reading the first character relies on a non-empty text, which Describe ensures by passing
    // "0" for a missing value. A leading minus marks the value as signed even when the type name
    // is not one of those listed here.
    const bool isSigned = current[0] == '-' || std::strncmp(type, "SInt", 4) == 0 || std::strcmp(type, "int") == 0;
    if (isSigned)
    {
        // A value at the top of its range steps down instead of up. For one byte the limit is 1 <<
        // 7 = 128: 126 becomes 127, but 127 would become 128, which does not fit, so it becomes
        // 126. For eight bytes the shift reaches the sign bit and gives no usable limit, so the
        // size test selects the step up.
        const long long now = std::strtoll(current.c_str(), nullptr, 10);
        return std::to_string(now + 1 < (1ll << (size * 8 - 1)) || size == 8 ? now + 1 : now - 1);
    }
    const unsigned long long now = std::strtoull(current.c_str(), nullptr, 10);
    // The same rule without a sign: one byte holding 254 becomes 255, while 255 + 1 reaches 256
    // and so becomes 254. The size test must stay in front, since shifting a 64-bit value by 64 is
    // undefined. An eight-byte maximum wraps round to 0, which still differs from the default.
    const bool atTop = size < 8 && now + 1 >= (1ull << (size * 8));
    return std::to_string(atTop ? now - 1 : now + 1);
}

// Values the writer or the reader needs to be real, by class and field.
struct Given
{
    const char* className;
    const char* path;
    const char* value;
};
// These texts replace the generated ones both in the description and in the expected values, so
// the fields are still compared after reading. The zeros matter too: without its row, a flag or
// count whose default is 0 would be turned into 1. Class names are matched exactly, which is why
// RenderTexture and CustomRenderTexture each have a row.
const Given kGivenValues[] = {
    // A script asset's class must be found in a script module the data names.
    { "ScriptAsset", "m_AssemblyName", "VororEngine.dll" },
    { "ScriptAsset", "m_Namespace", "VororEngine" },
    { "ScriptAsset", "m_ClassName", "GUISkin" },
    { "ScriptRuntimeManager", "m_AssemblyNames[0]", "VororEngine.dll" },
    // Buttons are stored by key name.
    { "InputManager", "m_Axes[0].negativeButton", "a" },
    { "InputManager", "m_Axes[0].positiveButton", "d" },
    { "InputManager", "m_Axes[0].altNegativeButton", "left" },
    { "InputManager", "m_Axes[0].altPositiveButton", "right" },
    // A render texture's description must be one a device could make.
    { "RenderTexture", "m_DepthFormat", "1" },
    { "CustomRenderTexture", "m_DepthFormat", "1" },
    // Uncompressed, so that the geometry is read as stored.
    { "Mesh", "m_MeshCompression", "0" },
    // Uncompressed, so that the rotation curves are stored as given.
    { "AnimationClip", "m_Compressed", "0" },
    // A muscle constant the load check accepts: its one binding covers the
    // sampled curves (one dense, one constant) and indexes no object table.
    { "AnimationClip", "m_MuscleClip.m_Clip.data.m_StreamedClip.curveCount", "0" },
    { "AnimationClip", "m_ClipBindingConstant.genericBindings[0].isPPtrCurve", "0" },
};

// Unlike IsKept, this wants the whole path to be equal, so a row sets one field and nothing inside
// it. Null means the generated text stands.
const char* GivenValue(const std::string& className, const std::string& path)
{
    for (const Given& given : kGivenValues)
        if (className == given.className && path == given.path)
            return given.value;
    return nullptr;
}

// Carries what Describe worked out from the object to the writing and checking steps. It holds its
// own strings, so it stays usable after the object is destroyed.
struct Described
{
    // The body of the object under test, one indented line for each described field, placed in the
    // file named a.
    std::string lines;
    // The objects that the references point at, placed in the file named refs. It stays empty for
    // a class without described references.
    std::string refs;
    // Path to the text the read-back field must give; references by the local ID of their target.
    std::vector<std::pair<std::string, std::string>> expected;
    // Kept apart from the expected texts because the number a reference reads back as is not known
    // until the files are loaded. The test then translates each local ID with TargetID.
    std::map<std::string, int64_t> references;
};

// Builds the description of an object from its current field values, which must be the defaults,
// since the new values are chosen to differ from them.
Described Describe(Object& object)
{
    Described out;
    ObjectTextReader reader(object);
    const TextFieldValues& values = reader.GetValues();
    std::vector<TextFieldInfo> fields;
    ListTextFields(values.GetLayout(), fields);
    // Local IDs in refs are counted separately from those in a, so both files can have an object
    // 1.
    int64_t nextReference = 1;
    for (const TextFieldInfo& field : fields)
    {
        // Both strings are new for each field, so a field without a value leaves current empty
        // instead of showing the previous field's text.
        std::string current, text;
        values.Get(field.path, current);
        switch (field.kind)
        {
        case TextFieldLayout::kArray:
            // The text of an array is its element count. It becomes 1, unless the default already
            // has one element, when it becomes 2 so that the count still changes.
            text = current == "1" ? "2" : "1";
            break;
        case TextFieldLayout::kBasic:
            text = Changed(current.empty() ? "0" : current, values.GetLayout(), field);
            break;
        case TextFieldLayout::kString:
            // Using the path in the text makes each string different, so two strings stored in
            // each other's place would show up as a mismatch.
            text = "text-of-" + field.path;
            break;
        case TextFieldLayout::kReference:
        {
            // Takes the class name out of a type such as PPtr<Texture>: five characters go from
            // the front and one from the end. That name has 13 characters, and 13 - 6 leaves the 7
            // of Texture.
            std::string name;
            const char* type = values.GetLayout().GetType(field.node);
            name.assign(type + 5, std::strlen(type) - 6);
            const TypeRecord* target = ConcreteClassOf(TypeRegistry::FindTypeByName(name.c_str()));
            if (target == nullptr)
                continue;
            // Each reference field gets a target of its own, even when two fields have the same
            // type, so mixed-up references do not compare equal. The number is raised only here,
            // so skipped fields leave no gaps in the IDs.
            out.refs += "object " + std::to_string(nextReference) + " " + target->className + "\n";
            out.references[field.path] = nextReference;
            text = "@refs:" + std::to_string(nextReference++);
            break;
        }
        // A record has no text of its own to set; the values inside it are fields with longer
        // paths.
        case TextFieldLayout::kRecord:
            continue;
        }
        // Comes after the switch so that a given value wins over the generated one, and before the
        // line is added so that the written and the expected text stay the same.
        if (const char* given = GivenValue(object.GetTypeRecord()->className, field.path))
            text = given;
        out.lines += "  \"" + field.path + "\" " + text + "\n";
        if (field.kind != TextFieldLayout::kReference)
            out.expected.push_back({ field.path, text });
    }
    return out;
}

} // namespace

// Every concrete class of the type registry, described with each of its
// stored fields set away from its default (an array given one element whose
// fields are set), written, and read back by the player's reader: every field
// reads as described.
TEST(PlayerDataRoundTrip, EveryClassKeepsEveryDescribedField)
{
    // Comes before the registry is walked and before the first object is produced.
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-round-trip");
    int classes = 0;
    for (uint32_t i = 0; i < TypeRegistry::GetRuntimeTypeCount(); ++i)
    {
        const TypeRecord* type = TypeRegistry::GetTypeByRuntimeIndex(i);
        if (type == nullptr || type->isAbstract || type->factory == nullptr)
            continue;
        // Adds the class name to the failures reported during this pass of the loop, as most
        // messages below name only the path.
        SCOPED_TRACE(type->className);
        Object* fresh = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        // Must come before Describe, which takes the values it finds as the defaults to move away
        // from.
        fresh->Reset();
        const Described described = Describe(*fresh);
        Object::DestroySingle(fresh);

        // For a class with one reference the text reads: file a, object 1 with its field lines,
        // file refs, then object 1 of the target's class. The line in a points across with
        // @refs:1.
        const std::string text = "file a\nobject 1 " + std::string(type->className) + "\n" + described.lines + "file refs\n" + described.refs;
        PlayerDataDescription description;
        std::string error;
        // A description that does not parse ends the whole test, whereas a failed write below is
        // recorded with its full text and the loop goes on to the next class.
        ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
        if (!WritePlayerData(description, folder.root().string(), error))
        {
            ADD_FAILURE() << error << "\n" << text;
            continue;
        }
        // The folder and the file names are the same for each class, so the files must be read
        // back before the next class is written.
        ReadBack read(folder.root().string(), "a", type, { "refs" });
        ASSERT_NE(read.object, nullptr);
        // Counted only after the object has loaded, so classes that could not be written do not
        // add to the total checked at the end.
        ++classes;
        ObjectTextReader reader(*read.object);
        const TextFieldValues& values = reader.GetValues();
        for (const auto& [path, expected] : described.expected)
        {
            if (IsKept(type->className, path))
                continue;
            // Declared inside the loop so that a failed lookup cannot pass with the text of the
            // field before it.
            std::string got;
            EXPECT_TRUE(values.Get(path, got)) << path;
            EXPECT_EQ(got, expected) << path;
        }
        for (const auto& [path, localID] : described.references)
        {
            if (IsKept(type->className, path))
                continue;
            std::string got;
            // Turns the local ID from the description into the ID that the target has after
            // loading, which is the number a reference field reads as.
            const int32_t target = read.TargetID("refs", localID);
            // Without this check, a target that was not found and a reference that came back null
            // could both read as @0 and compare equal.
            EXPECT_NE(target, 0) << path;
            EXPECT_TRUE(values.Get(path, got)) << path;
            EXPECT_EQ(got, "@" + std::to_string(target)) << path;
        }
    }
    // An empty or mostly empty registry would pass the loop without comparing anything. At least
    // 51 classes must have been written and loaded.
    EXPECT_GT(classes, 50);
}
