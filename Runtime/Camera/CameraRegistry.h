#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;

// Every camera that can render, in two lists ordered by ascending depth:
// cameras with a target texture first each frame, then each display's.
// Changes made while a list renders are queued and applied afterwards.
class CameraRegistry
{
public:
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingCameraChanges();

    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera, void* stackState = nullptr);
    void* GetCurrentStackState() const { return m_CurrentStackState; }

    void RenderOffscreenCameras();
    void RenderCamerasForDisplay(int display);
    bool IsRendering() const { return m_Rendering; }

    bool AnyCameraNeedsMotionVectors() const;
    void UpdatePreviousViewProjections();

    const std::vector<int32_t>& GetDisplayCameras() const { return m_DisplayCameras; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    size_t GetPendingAddCount() const { return m_ToAdd.size(); }
    size_t GetPendingRemoveCount() const { return m_ToRemove.size(); }

    // Renders one camera of a list (cull, velocity, render); replaceable so
    // that a host without a device can still drive the lists.
    using RenderOneCameraFunc = void (*)(Camera& camera);
    void SetRenderOneCameraFunction(RenderOneCameraFunc function) { m_RenderOne = function; }

private:
    void RenderList(const std::vector<int32_t>& list, int display);
    void InsertSorted(std::vector<int32_t>& list, Camera& camera);

    int32_t m_CurrentCamera = 0;
    void* m_CurrentStackState = nullptr;
    std::vector<int32_t> m_DisplayCameras;
    std::vector<int32_t> m_OffscreenCameras;
    std::vector<int32_t> m_ToAdd;
    std::vector<int32_t> m_ToRemove;
    bool m_Rendering = false;
    RenderOneCameraFunc m_RenderOne = nullptr;
};

CameraRegistry& GetCameraRegistry();
// The default per-camera step of the lists.
void RenderCameraOfList(Camera& camera);
