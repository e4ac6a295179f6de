#pragma once

// A real OpenGL ES 3 context on the software rasteriser (surfaceless EGL)
// with a framebuffer object standing in for the main display, for tests and
// benchmarks that draw through the device.

#include <GLES3/gl32.h>

#include <string>

#include "shims/GfxHost/GfxHost.h"

struct OffscreenGLES
{
    // False with the reason when no context could be made.
    bool Open(int size, std::string& error)
    {
        if (!GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error))
            return false;
        context = GfxHostCreateContext(3, nullptr, &error);
        if (!context || !GfxHostMakeCurrent(context, nullptr))
            return false;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        MainFramebuffer() = framebuffer;
        GfxHostHooks hooks;
        hooks.mainFramebuffer = [] { return unsigned(MainFramebuffer()); };
        GfxHostInstallHooks(hooks);
        return true;
    }

    // After the device on it is gone.
    void Close()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        GfxHostInstallHooks(GfxHostHooks());
        GfxHostCloseDisplay();
    }

    static GLuint& MainFramebuffer()
    {
        static GLuint main = 0;
        return main;
    }

    void* context = nullptr;
    GLuint colour = 0, framebuffer = 0;
};
