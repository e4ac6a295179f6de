/*
 * Exercises the graphics host without a window system, by opening a surfaceless display, creating
 * contexts on it and drawing into renderbuffers. The fixture opens the display before a test and
 * closes it afterwards; a test then creates a context, makes it current and only then builds a
 * Target, since GL calls need a current context. Other tests check the startup clock and what
 * opening the display does to the environment and the threads of the process.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <utility>
#include <string>

#include "shims/GfxHost/GfxHost.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
// A fatal failure in SetUp skips the test body, so the tests can rely on an open display. TearDown
// runs after the locals of the body are gone.
class SurfacelessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error)) << error;
    }
    void TearDown() override { GfxHostCloseDisplay(); }
};

// Renders into a framebuffer object of its own, as headless displays do.
struct Target
{
    GLuint framebuffer = 0, colour = 0;
    // Needs a current context, and leaves its framebuffer bound so that later clears and reads go
    // to it.
    Target(int width, int height)
    {
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    }
    // The context that made these objects must still be current here, as the names mean nothing
    // without it.
    ~Target()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }
};

// Reads the one pixel at (3, 5), so the bound target must be at least 4 wide and 6 high.
std::array<unsigned char, 4> ClearAndRead(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<unsigned char, 4> pixel{};
    glReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}
} // namespace

TEST_F(SurfacelessTest, ClearedFrameReadsBackItsColour)
{
    std::string error;
    void* context = GfxHostCreateContext(3, nullptr, &error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(GfxHostMakeCurrent(context, nullptr));
    Target target(16, 8);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(ClearAndRead(1.0f, 0.0f, 0.0f, 1.0f), (std::array<unsigned char, 4>{255, 0, 0, 255}));
    // Half of 255 is 127.5, which is stored as 128.
    EXPECT_EQ(ClearAndRead(0.0f, 0.5f, 1.0f, 1.0f), (std::array<unsigned char, 4>{0, 128, 255, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SurfacelessTest, SharedContextsSeeTheMastersObjectsAndScopesRestore)
{
    std::string error;
    void* master = GfxHostCreateContext(3, nullptr, &error);
    ASSERT_NE(master, nullptr) << error;
    void* display = GfxHostCreateContext(3, master, &error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(GfxHostMakeCurrent(master, nullptr));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Completes the master's commands before another context looks for the texture.
    glFinish();
    {
        // Switches to the second context for this block only; its destructor must bring the master
        // back, which the check after the block confirms.
        GfxHostScopedContext scope(display, nullptr);
        EXPECT_EQ(GfxHostGetCurrentContext(), display);
        EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    }
    EXPECT_EQ(GfxHostGetCurrentContext(), master);
}

TEST_F(SurfacelessTest, BadRequestsFailWithATextNotACrash)
{
    std::string error;
    EXPECT_EQ(GfxHostCreateContext(7, nullptr, &error), nullptr);
    EXPECT_NE(error.find("unsupported"), std::string::npos);
    error.clear();
    // A surfaceless display has no windows to draw to, so the request must fail with a text.
    EXPECT_EQ(GfxHostCreateWindowSurface(1, false, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(GfxHostOpenDisplay(GfxHostPlatform::X11, nullptr, &error));
    EXPECT_FALSE(GfxHostSwapBuffers(nullptr));
    // Starts as true, so that a false afterwards must have been written by the call.
    bool reset = true;
    EXPECT_TRUE(QueryHostGLContextLost(&reset));
    EXPECT_FALSE(reset);
}

// The first call sets the zero point, so the exact 0.0 holds only while nothing else in the
// process has asked for the time before.
TEST(TimeSinceStartup, FirstCallIsZeroThenItGrows)
{
    EXPECT_EQ(GetTimeSinceStartup(), 0.0);
    double later = GetTimeSinceStartup();
    EXPECT_GE(later, 0.0);
    EXPECT_LT(later, 60.0);
}

namespace
{
// A shader cache folder that cannot keep a file (here: under /proc, which
// takes no files even from root, as a full disk takes no blocks) starts the
// driver without its disk cache; a writable one leaves the cache on.
TEST(ShaderCache, AnUnwritableCacheFolderStartsTheDriverWithoutIt)
{
    const char* const kDisable = "MESA_SHADER_CACHE_DISABLE";
    testsupport::ScopedEnvironment environment;
    environment.Unset("MESA_SHADER_CACHE_DIR");
    for (const auto& [folder, disabled] : { std::pair{ std::string("/proc/no-cache-here"), true }, std::pair{ std::string("/tmp"), false } })
    {
        // Cleared in each round, as the value left by the first folder would otherwise make the
        // second look disabled too.
        environment.Unset(kDisable);
        environment.Set("XDG_CACHE_HOME", folder);
        std::string error;
        ASSERT_TRUE(GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error)) << error;
        EXPECT_EQ(std::getenv(kDisable) != nullptr, disabled) << folder;
        GfxHostCloseDisplay();
    }
}
} // namespace

namespace
{
// The names of this process's threads.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and the read; its name is then skipped.
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// The software rasteriser draws on the thread that draws: it has no worker
// threads of its own, whose fences it may free while they still signal them.
TEST_F(SurfacelessTest, TheSoftwareRasteriserStartsNoThreadsOfItsOwn)
{
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "0");
    std::string error;
    void* context = GfxHostCreateContext(3, nullptr, &error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(GfxHostMakeCurrent(context, nullptr));
    Target target(64, 64);
    // Draws and finishes before the names are listed, so that workers started only by the first
    // drawing would be seen.
    ClearAndRead(0.0f, 0.0f, 1.0f, 1.0f);
    glFinish();
    for (const std::string& name : ThreadNames()) EXPECT_EQ(name.rfind("llvmpipe", 0), std::string::npos) << name;
}
} // namespace
