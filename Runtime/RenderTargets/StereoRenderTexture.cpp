/*
 * Takes one or two eye textures from the shared temporary pool and gives them back, with
 * m_Allocated guarding against a second Allocate or Release.
 */
#include "Runtime/RenderTargets/StereoRenderTexture.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/TempBufferPool.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        DebugLogMessage("StereoRenderTexture already allocated.", 0, "", 0, kLogModeError);
        return;
    }
    // Set even when the pool is missing or returns null, so IsAllocated and IsNull can both be
    // true and Release is still due.
    m_Allocated = true;
    TempBufferPool* pool = GetTempBufferPool();
    m_Left = pool ? pool->GetTempBuffer(desc) : nullptr;
    m_Right = pool && desc.vrUsage == 1 ? pool->GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        DebugLogMessage("Can't release a temp StereoRenderTexture that is not allocated.", 0, "", 0, kLogModeError);
        return;
    }
    // The pool may already be gone at shutdown, with every texture it made.
    if (TempBufferPool* pool = GetTempBufferPool())
    {
        // ReleaseTempBuffer ignores null, so a shared pair needs no test here.
        pool->ReleaseTempBuffer(m_Left);
        pool->ReleaseTempBuffer(m_Right);
    }
    m_Allocated = false;
    m_Left = m_Right = nullptr;
}
