#pragma once

// A camera's pair of eye textures from the temporary pool: one texture per
// eye, or one that both eyes share.

class RenderTexture;
struct RenderTextureDesc;

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // A second texture is taken only for per-eye usage (vrUsage 1).
    void Allocate(const RenderTextureDesc& desc);
    void Release();
    bool IsNull() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // Eye 0 or 1; without a right texture both eyes get the left one.
    RenderTexture* GetEye(int eye) const { return eye == 1 && m_Right ? m_Right : m_Left; }

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
};
