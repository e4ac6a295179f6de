/*
 * Defines the numbers that tag allocations, from one list macro that is expanded wherever a
 * parallel table is needed. The enum here and the name array behind GetMemLabelName both come from
 * it, so an identifier and its name cannot drift apart. Position in the list is the identifier:
 * TempLabels is 0, Default is 5 and AssetReference is 131. Numbers from 132 up belong to
 * allocators added at run time.
 */
#pragma once

#include <cstdint>

// A memory label says what an allocation is for; it picks the allocator and
// names the memory in the out-of-memory report.
typedef int32_t MemLabel;

// The built-in labels in identifier order (0 to 131).
#define VR_MEMORY_LABEL_LIST(X) \
    X(TempLabels) \
    X(TempAlloc) \
    X(TempJobAlloc) \
    X(TempOverflow) \
    X(RegularLabels) \
    X(Default) \
    X(Permanent) \
    X(Log) \
    X(NewDelete) \
    X(MallocFree) \
    X(Thread) \
    X(PVS) \
    X(Manager) \
    X(DynamicGeometry) \
    X(VertexData) \
    X(ImmediateGeometry) \
    X(Geometry) \
    X(BatchedGeometry) \
    X(Particles) \
    X(Texture) \
    X(Shader) \
    X(Material) \
    X(TextureCache) \
    X(GfxDevice) \
    X(GfxThread) \
    X(Animation) \
    X(Audio) \
    X(AudioData) \
    X(AudioProcessing) \
    X(AudioTemp) \
    X(SoundMixer) \
    X(SoundMixerStream) \
    X(SoundMixerSample) \
    X(SoundMixerExtraDSP) \
    X(Font) \
    X(Physics) \
    X(Physics2D) \
    X(Serialization) \
    X(Input) \
    X(IO) \
    X(IO2) \
    X(ThreadStack) \
    X(JobScheduler) \
    X(TextAsset) \
    X(GarbageCollector) \
    X(GLib) \
    X(GLibImage) \
    X(ManagedRuntime) \
    X(ScriptCode) \
    X(ScriptingNativeRuntime) \
    X(BaseObject) \
    X(Resource) \
    X(Renderer) \
    X(Transform) \
    X(File) \
    X(Network) \
    X(WebCam) \
    X(Profiler) \
    X(MemoryProfiler) \
    X(MemoryProfilerString) \
    X(Culling) \
    X(Skinning) \
    X(Terrain) \
    X(TerrainPhysics) \
    X(Shadow) \
    X(STL) \
    X(String) \
    X(StaticString) \
    X(DynamicArray) \
    X(UTF16String) \
    X(Utility) \
    X(Curl) \
    X(PoolAlloc) \
    X(AI) \
    X(AssetServerCache) \
    X(TypeTree) \
    X(ScriptManager) \
    X(Substance) \
    X(Sprites) \
    X(GI) \
    X(Vova) \
    X(ClusterRenderer) \
    X(ClusterInput) \
    X(Director) \
    X(GPUMemory) \
    X(CloudService) \
    X(WebRequest) \
    X(VR) \
    X(SceneManager) \
    X(Video) \
    X(LazyScriptCache) \
    X(Speech) \
    X(SceneLoad) \
    X(ManagedAttributeManager) \
    X(NativeArray) \
    X(Camera) \
    X(Test) \
    X(EditorGui) \
    X(EditorUtility) \
    X(VersionControl) \
    X(UndoBuffer) \
    X(Undo) \
    X(AssetDatabase) \
    X(AssetUsage) \
    X(StreamingManager) \
    X(PreviewImage) \
    X(AssetImporter) \
    X(RestService) \
    X(FBXImporter) \
    X(EditorGi) \
    X(Yaml) \
    X(License) \
    X(CADImporter) \
    X(VororConnect) \
    X(WebViewCallback) \
    X(Collab) \
    X(PSP2GXMBuffers) \
    X(PSP2GXMVertexData) \
    X(PS4ShaderUcode) \
    X(WinRTTLS) \
    X(XboxOneGpuOnionMemory) \
    X(XboxOneGpuGarlicMemory) \
    X(WiiUMP4) \
    X(CafeOSDynLoad) \
    X(InvalidAlloc) \
    X(SketchUp) \
    X(SpatialMapping) \
    X(GestureRecognition) \
    X(HolographicPersistence) \
    X(HolographicSharing) \
    X(HolographicAnchors) \
    X(AssetReference)

// Order matters beyond the numbering. The memory manager treats 0 to 3, up to kMemTempOverflow, as
// temporary labels and compares against that bound, so an entry inserted among the first four
// changes which requests take the temporary paths. A remap value of 0 means "no remap" there, so
// the first label cannot be a remap target.
enum MemLabelIdentifier : int32_t
{
// X(TempAlloc), the second entry, becomes kMemTempAlloc with the value 1.
#define VR_MEMORY_LABEL_ENUM(name) kMem##name,
    VR_MEMORY_LABEL_LIST(VR_MEMORY_LABEL_ENUM)
#undef VR_MEMORY_LABEL_ENUM
    kMemLabelCount,
    // Identifiers from here on name the custom allocators (slot = identifier - kMemFirstCustom).
    kMemFirstCustom = kMemLabelCount
};

// Catches an entry added or dropped by accident, which would also shift the custom identifiers;
// two swapped entries pass unnoticed.
static_assert(kMemLabelCount == 132, "the built-in label table has 132 entries");

// Display name of a built-in label; "Custom" for custom identifiers.
const char* GetMemLabelName(MemLabel label);
