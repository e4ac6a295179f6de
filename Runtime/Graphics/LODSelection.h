#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Math/Vector.h"

class Camera;

// One LOD group as the selection reads it. Distances are in view-size units
// (the view's height at the object's distance over the LOD bias).
struct LODSelectionRecord
{
    enum { kMaxLevels = 8 };
    Vector3f referencePoint;
    float lod0Start = 0;
    float cullDistance = 0;
    uint32_t lodCount = 0;
    float endDistances[kMaxLevels] = {};
    // A positive float: fade band at the level's end; the pattern 0x80000000:
    // fade across the whole level; 0x80000001 and 0x80000003: timed cross-fade.
    uint32_t fadeParameters[kMaxLevels] = {};
    uint32_t forcedMask = 0;
};

struct LODCullingParameters
{
    bool orthographic = false;
    Vector3f position;
    float fieldOfView = 60.0f; // degrees
    float orthographicSize = 5.0f;
};

struct CameraLODState
{
    const Camera* camera = nullptr;
    double lastUpdate = 0;
    std::vector<uint8_t> masks;
    std::vector<float> fades;
};

// Which LOD levels each group shows for a camera, and how far a cross-fade
// between two levels has gone. Group 0 is a permanent empty group.
class LODSelectionManager
{
public:
    LODSelectionManager();

    struct Results
    {
        const uint8_t* masks;
        const float* fades;
        int count;
    };
    // `now` is seconds since start-up; within 1 ms of the last update the
    // previous results are handed out again.
    Results ComputeForCamera(const LODCullingParameters& params, const Camera* camera, float deltaTime, double now);
    void PruneCameraStates(double now);
    void RemoveCamera(const Camera* camera);

    // Grows every camera's arrays with the new group; returns its index.
    int AddGroup(const LODSelectionRecord& record);
    LODSelectionRecord& GetGroup(int index) { return m_Groups[index]; }
    int GetGroupCount() const { return int(m_Groups.size()); }
    int GetCameraStateCount() const { return int(m_States.size()); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }

    void UpdateGroups(const LODCullingParameters& params, float deltaTime, uint8_t* masks, float* fades) const;

private:
    std::vector<LODSelectionRecord> m_Groups;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeDuration = 0.5f;
    std::vector<std::unique_ptr<CameraLODState>> m_States;
};

// The built-in manager between start-up and shutdown, else null.
LODSelectionManager* GetLODSelectionManager();
void CreateLODSelectionManager();
void DestroyLODSelectionManager();
// Slot 0 holds the built-in manager; no extension fills other slots on this host.
void GetLODSelectionManagersForCamera(const Camera* camera, std::vector<LODSelectionManager*>& out, bool skipExtensions);

// A renderer's fade from its LOD mask and its group's mask and fade.
float ComputeLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade);
