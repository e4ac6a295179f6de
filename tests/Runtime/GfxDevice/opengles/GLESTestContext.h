#pragma once

// A real OpenGL ES context on the software rasteriser (surfaceless EGL) with a
// framebuffer object standing in for the main display, and a device on it.

#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "tests/support/OffscreenGLES.h"

class GLESDeviceTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Offscreen.Open(kSize, error)) << error;
        m_Framebuffer = s_MainFramebuffer = m_Offscreen.framebuffer;
        device.reset(new GfxDeviceGLES());
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        device->SetViewport({ 0, 0, kSize, kSize });
        // The fixed vertex layouts the player resolves at its graphics start.
        GetMeshVertexFormatManager().InitializeStaticFormats();
    }

    void TearDown() override
    {
        device.reset();
        m_Offscreen.Close();
    }

    // The main framebuffer's pixels, RGBA, bottom row first.
    std::vector<uint8_t> ReadMain()
    {
        const ReadBindingKept kept;
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The contents of a texture's level 0, RGBA.
    static std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height)
    {
        const ReadBindingKept kept;
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDeleteFramebuffers(1, &fb);
        return pixels;
    }

    std::unique_ptr<GfxDeviceGLES> device;
    static inline unsigned s_MainFramebuffer = 0;

private:
    // The device's read binding as it was: the reads here happen behind its back.
    struct ReadBindingKept
    {
        GLint name = 0;
        ReadBindingKept() { glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &name); }
        ~ReadBindingKept() { glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(name)); }
    };

    OffscreenGLES m_Offscreen;
    GLuint m_Framebuffer = 0;
};
