/*
 * Plays a movie over the window while the engine is paused, drawing its pictures with OpenGL ES in
 * place of the engine's frames. A request becomes an address, a current movie is finished first,
 * and a new playback object pauses the engine, takes over touches and the paused scene, and posts
 * its start to the main thread. The player then reports when it is ready, done or failing, while
 * each paused-scene draw fits the current texture to the window. Every ending goes through
 * finish(), which undoes those steps, clears g_Current and posts the object's own deletion.
 */
#include "Classes/UI/FullScreenMovie.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Classes/MainThreadQueue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/TouchInput.h"
#include "Classes/Voror/VideoPlayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
enum VideoGravity
{
    kGravityAspect,
    kGravityAspectFill,
    kGravityResize
};

// Control mode → cancel on touch (modes 0 and 1 would show playback
// controls, which this host has none of); scaling mode → gravity.
constexpr bool kCancelOnTouch[4] = {false, false, true, false};
// Indexed by scaling mode, so 0 and 2 both fill, 1 fits and 3 stretches. drawFrame() maps a
// gravity back to one of these indices, so a reordering here must be matched there.
constexpr VideoGravity kGravity[4] = {kGravityAspectFill, kGravityAspect, kGravityAspectFill, kGravityResize};

// Checks the name part by part, splitting at both kinds of slash, so ".." counts just as a whole
// part: "a/../b" is refused at its second part, while "a..b" passes. An empty name is refused as
// well, which is how a null path ends up with no address.
bool LeavesFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    size_t start = 0;
    // The bound includes size() so that the empty part after a trailing slash is still a valid
    // compare position. For "a/" the second round starts at 2, compares nothing, and moves start
    // to 3, which ends the loop.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// The picture over the window: one textured rectangle, no buffers.
class MovieDrawer
{
public:
    // Deletes GL objects, so the context they were made on has to be current; finish() arranges
    // that before it lets the drawer go.
    ~MovieDrawer()
    {
        if (m_Program) glDeleteProgram(m_Program);
        if (m_VertexArray) glDeleteVertexArrays(1, &m_VertexArray);
    }

    void draw(uint32_t framebuffer, int width, int height, const float background[4], uint32_t texture,
              const MovieRect& rect)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        // The engine may have left any state behind. Scissor and colour mask would restrict the
        // clear itself; blending, depth, stencil and culling could alter or drop the rectangle.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(background[0], background[1], background[2], background[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear has already happened here, so the window shows the plain background until the
        // player has a first picture, or for good if the program cannot be built.
        if (texture == 0 || rect.width <= 0 || rect.height <= 0 || !ensureProgram()) return;
        glUseProgram(m_Program);
        // Pixels become clip coordinates from -1 to 1. In a 1920 wide window, a rectangle at x 240
        // with width 1440 runs from -0.75 to 0.75. A filling picture may pass beyond that range
        // and is clipped. Both window sizes must be non-zero, which drawFrame() checks.
        const float x0 = rect.x / float(width) * 2 - 1, y0 = rect.y / float(height) * 2 - 1;
        const float x1 = (rect.x + rect.width) / float(width) * 2 - 1, y1 = (rect.y + rect.height) / float(height) * 2 - 1;
        glUniform4f(m_RectLocation, x0, y0, x1, y1);
        glUniform1i(m_TextureLocation, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // An own vertex array with no attributes enabled keeps the engine's attribute setup out of
        // this draw; the corners come from gl_VertexID alone.
        glBindVertexArray(m_VertexArray);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

private:
    // Builds the program at the first picture, when the context is known to be in use for drawing.
    // A failure is remembered in m_Failed, so the build and its message are not repeated on each
    // frame.
    bool ensureProgram()
    {
        if (m_Program) return true;
        if (m_Failed) return false;
        // The corners from the vertex index; the picture's first row at the top.
        static const char* const kVertex =
            "#version 300 es\n"
            "uniform vec4 u_Rect;\n"
            "out vec2 v_UV;\n"
            "void main() {\n"
            "  vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
            "  v_UV = vec2(c.x, 1.0 - c.y);\n"
            "  gl_Position = vec4(mix(u_Rect.xy, u_Rect.zw, c), 0.0, 1.0);\n"
            "}\n";
        // Alpha is forced to 1, so whatever alpha the video texture carries does not reach the
        // window.
        static const char* const kFragment =
            "#version 300 es\n"
            "precision mediump float;\n"
            "uniform sampler2D u_Texture;\n"
            "in vec2 v_UV;\n"
            "out vec4 o_Color;\n"
            "void main() { o_Color = vec4(texture(u_Texture, v_UV).rgb, 1.0); }\n";
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
        GLint linked = 0;
        if (vs && fs)
        {
            m_Program = glCreateProgram();
            glAttachShader(m_Program, vs);
            glAttachShader(m_Program, fs);
            glLinkProgram(m_Program);
            glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        }
        // GL keeps an attached shader until its program is deleted, so the names can be given up
        // right after linking. If either compile failed, no program was made and linked is still
        // 0.
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        if (!linked)
        {
            ConsolePrintf("Full-screen movie: the drawing program could not be built\n");
            if (m_Program) glDeleteProgram(m_Program);
            m_Program = 0;
            m_Failed = true;
            return false;
        }
        m_RectLocation = glGetUniformLocation(m_Program, "u_Rect");
        m_TextureLocation = glGetUniformLocation(m_Program, "u_Texture");
        glGenVertexArrays(1, &m_VertexArray);
        return true;
    }

    static GLuint compile(GLenum type, const char* source)
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok) return shader;
        glDeleteShader(shader);
        return 0;
    }

    GLuint m_Program = 0, m_VertexArray = 0;
    GLint m_RectLocation = -1, m_TextureLocation = -1;
    bool m_Failed = false;
};

class FullScreenVideoPlayback;
// Doesn't own the object, which deletes itself. It is null from finish() on, although the object
// lives until its posted deletion runs, so a new movie can start in between.
FullScreenVideoPlayback* g_Current = nullptr;

// One movie on the screen: pauses the engine when made, resumes it when it
// finishes; the host's video player reads its pictures.
class FullScreenVideoPlayback : public host::VideoPlayerDelegate
{
public:
    FullScreenVideoPlayback(std::string path, std::string url, const float color[4], VideoGravity gravity,
                            bool cancelOnTouch)
        : m_Path(std::move(path)), m_URL(std::move(url)), m_Gravity(gravity), m_CancelOnTouch(cancelOnTouch)
    {
        std::copy(color, color + 4, m_Background);
        VororPause(1);
        // From now on the movie lies over the window: every touch lands on it
        // (only mode 2 ends on one), and closing the window ends it.
        HostSetTouchOverlay(
            [this]
            {
                if (m_CancelOnTouch) finish();
            });
        // While the engine is paused its own frames stop, so the host calls drawFrame() instead;
        // the second function is the one for a closing window.
        HostSetPausedScene({[this] { drawFrame(); }, [this] { finish(); }});
        // The start is posted, so finish() may come first. It resets m_Alive, and the expired weak
        // pointer then keeps the lambda from touching an object that is over or already deleted.
        std::weak_ptr<bool> alive = m_Alive;
        HostPerformOnMainThread(
            [this, alive]
            {
                if (!alive.expired()) actuallyStartTheMovie();
            });
    }

    // Runs on a later turn than the constructor, so a failure here reaches finish() after
    // HostPlayFullScreenMovie() has stored g_Current. Both failure paths resume the engine through
    // finish().
    void actuallyStartTheMovie()
    {
        m_Player = std::make_shared<host::VideoPlayer>();
        m_Player->delegate = this;
        if (m_URL.empty())
        {
            ConsolePrintf("[loadVideo]Error: \"%s\" names no file in the data folder's Raw folder\n", m_Path.c_str());
            finish();
        }
        else if (!m_Player->loadVideo(m_URL))
            finish();
    }

    // The video's size is known now, so fitting may be raised to filling when the player's check
    // agrees. The change stays in m_Gravity and applies to each later frame.
    void onPlayerReady() override
    {
        const host::VideoPlayer::Size screen = screenSize();
        if (m_Gravity == kGravityAspect && host::VideoPlayer::CheckScalingModeAspectFill(m_Player->videoSize(), screen))
            m_Gravity = kGravityAspectFill;
        // This host draws the pictures itself: the player reads them into textures.
        if (!m_Player->playToTexture()) finish();
    }
    void onPlayerDidFinishPlayingVideo() override { finish(); }
    void onPlayerError(const std::string*) override { finish(); }

    void drawFrame()
    {
        VororAppController* app = GetAppController();
        DisplayConnection* display = app ? app->mainDisplay() : nullptr;
        VororDisplaySurfaceGLES* s = display ? display->surface() : nullptr;
        // Until the posted start has made the player there is nothing to draw, and a surface of
        // zero size would divide by zero in the drawer.
        if (!s || s->renderWidth == 0 || s->renderHeight == 0 || !m_Player) return;
        const uintptr_t texture = m_Player->curFrameTexture();
        const host::VideoPlayer::Size video = m_Player->videoSize();
        // The inverse of kGravity: resize gives 3, aspect 1 and fill 2, so FullScreenMovieRect()
        // arrives at the same gravity again.
        const int scaling = m_Gravity == kGravityResize ? 3 : m_Gravity == kGravityAspect ? 1 : 2;
        const MovieRect rect = FullScreenMovieRect(scaling, video.width, video.height, float(s->renderWidth),
                                                   float(s->renderHeight));
        if (!m_Drawer) m_Drawer = std::make_unique<MovieDrawer>();
        m_Drawer->draw(s->engineFramebuffer, int(s->renderWidth), int(s->renderHeight), m_Background,
                       uint32_t(texture), rect);
        // The device's idea of the bound state no longer holds.
        if (IsGfxDevice()) GetGfxDevice()->InvalidateState();
        app->callbackPresent();
    }

    // Ends the movie once; the object goes on a later turn of the run loop
    // (this may run inside the player's own call).
    void finish()
    {
        // The player can report an end or error while a failed call also leads here, so a second
        // call must do nothing.
        if (m_Finished) return;
        m_Finished = true;
        HostSetTouchOverlay(nullptr);
        HostSetPausedScene({});
        if (m_Player)
        {
            // The delegate is cleared before unloading, so callbacks made during the unload no
            // longer arrive here.
            m_Player->delegate = nullptr;
            m_Player->unloadPlayer();
        }
        if (g_Current == this) g_Current = nullptr;
        m_Alive.reset();
        // The lambda takes over the player and drawer. The player thus outlives a callback of its
        // own that may be on the stack now, and shared ownership lets the lambda be copied, which
        // a unique_ptr capture would forbid.
        std::shared_ptr<host::VideoPlayer> player = std::move(m_Player);
        std::shared_ptr<MovieDrawer> drawer(std::move(m_Drawer));
        FullScreenVideoPlayback* self = this;
        HostPerformOnMainThread(
            [self, player, drawer]() mutable
            {
                // The drawing program lives on the main display's context.
                VororAppController* app = GetAppController();
                DisplayConnection* display = app ? app->mainDisplay() : nullptr;
                VororDisplaySurfaceGLES* s = display ? display->surface() : nullptr;
                if (s && s->context)
                {
                    // Makes the display's context current for the drawer's destructor, which
                    // deletes the program and vertex array.
                    GfxHostScopedContext scope(s->context, s->eglSurface);
                    drawer.reset();
                }
                delete self;
            });
        if (EngineIsPaused()) VororPause(0);
    }

private:
    host::VideoPlayer::Size screenSize() const
    {
        VororAppController* app = GetAppController();
        DisplayConnection* display = app ? app->mainDisplay() : nullptr;
        int w = 0, h = 0;
        if (display) display->renderingSize(&w, &h);
        return {float(w), float(h)};
    }

    // m_Path is the name as requested and serves the error message; m_URL is what gets loaded, and
    // is empty when the name was refused.
    std::string m_Path, m_URL;
    float m_Background[4] = {};
    VideoGravity m_Gravity;
    bool m_CancelOnTouch;
    bool m_Finished = false;
    // Its value is never read; what counts is whether it still exists, as the posted start holds a
    // weak pointer to it.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    std::shared_ptr<host::VideoPlayer> m_Player;
    std::unique_ptr<MovieDrawer> m_Drawer;
};
} // namespace

std::string FullScreenMovieFolder()
{
    // The player works in its data folder (the engine's start makes it current).
    const std::string raw = GetFileSystem().ToAbsolute(core::string("Raw")).c_str();
    // Before the engine's file system knows a folder: the process's own.
    return raw.empty() || raw[0] != '/' ? std::filesystem::absolute(raw).string() : raw;
}

std::string FullScreenMovieURL(const std::string& path)
{
    if (path.find("://") != std::string::npos) return path;
    if (!path.empty() && path[0] == '/') return "file://" + path;
    if (LeavesFolder(path)) return std::string();
    return "file://" + FullScreenMovieFolder() + "/" + path;
}

// For a 640x480 video in a 1920x1080 window the ratios are 3 and 2.25. Fitting takes 2.25 and
// gives 1440x1080 at (240, 0); filling takes 3 and gives 1920x1440 at (0, -180), cut off above and
// below.
MovieRect FullScreenMovieRect(int scalingMode, float videoWidth, float videoHeight, float screenWidth, float screenHeight)
{
    const VideoGravity gravity = kGravity[scalingMode >= 0 && scalingMode <= 3 ? scalingMode : 1];
    // An unknown video size takes the whole window, which also keeps zero out of the divisions
    // below.
    if (gravity == kGravityResize || videoWidth <= 0 || videoHeight <= 0) return {0, 0, screenWidth, screenHeight};
    const float fit = std::min(screenWidth / videoWidth, screenHeight / videoHeight);
    const float fill = std::max(screenWidth / videoWidth, screenHeight / videoHeight);
    const float scale = gravity == kGravityAspect ? fit : fill;
    const float w = videoWidth * scale, h = videoHeight * scale;
    return {(screenWidth - w) / 2, (screenHeight - h) / 2, w, h};
}

void HostPlayFullScreenMovie(const char* path, const float color[4], int controlMode, int scalingMode)
{
    if (controlMode < 0 || controlMode > 3)
    {
        ConsolePrintf("Full-screen movie: control mode %d is not one of 0..3; playing with mode 0\n", controlMode);
        controlMode = 0;
    }
    if (scalingMode < 0 || scalingMode > 3)
    {
        ConsolePrintf("Full-screen movie: scaling mode %d is not one of 0..3; playing with mode 1\n", scalingMode);
        scalingMode = 1;
    }
    const std::string url = FullScreenMovieURL(path ? path : "");
    // Finishing the old movie resumes the engine and the new object pauses it again, so this has
    // to come before the constructor. Done afterwards, it would clear the new movie's overlay and
    // paused scene.
    FinishCurrentFullScreenMovie();
    g_Current = new FullScreenVideoPlayback(path ? path : "", url, color, kGravity[scalingMode],
                                            kCancelOnTouch[controlMode]);
}

bool HostIsMoviePlaying()
{
    return g_Current != nullptr;
}

void FinishCurrentFullScreenMovie()
{
    if (g_Current) g_Current->finish();
}

void EnginePlayFullScreenMovie(const char* path, const uint8_t rgba[4], int controlMode, int scalingMode)
{
    // Unlike HostPlayFullScreenMovie(), a request made during a movie is dropped and the current
    // one plays on.
    if (path == nullptr || path[0] == '\0' || HostIsMoviePlaying()) return;
    KeyboardHide();
    const float color[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    HostPlayFullScreenMovie(path, color, controlMode, scalingMode);
}
