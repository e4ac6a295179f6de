#pragma once

// A real OpenGL ES context on the software rasteriser (surfaceless EGL) with a
// framebuffer object standing in for the main display, and a device on it.

#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "shims/GfxHost/GfxHost.h"

class GLESDeviceTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error)) << error;
        m_Context = GfxHostCreateContext(3, nullptr, &error);
        ASSERT_NE(m_Context, nullptr) << error;
        ASSERT_TRUE(GfxHostMakeCurrent(m_Context, nullptr));
        glGenRenderbuffers(1, &m_Colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Colour);
        s_MainFramebuffer = m_Framebuffer;
        GfxHostHooks hooks;
        hooks.mainFramebuffer = [] { return s_MainFramebuffer; };
        GfxHostInstallHooks(hooks);
        device.reset(new GfxDeviceGLES());
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        device->SetViewport({ 0, 0, kSize, kSize });
    }

    void TearDown() override
    {
        device.reset();
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteRenderbuffers(1, &m_Colour);
        GfxHostInstallHooks(GfxHostHooks());
        GfxHostCloseDisplay();
    }

    // The main framebuffer's pixels, RGBA, bottom row first.
    std::vector<uint8_t> ReadMain()
    {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The contents of a texture's level 0, RGBA.
    static std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height)
    {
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
    void* m_Context = nullptr;
    GLuint m_Colour = 0, m_Framebuffer = 0;
};
