#pragma once

// The browser engine the web-view layer draws pages with, as the layer calls
// it. A page renders offscreen at the size it is given; the layer takes its
// newest picture to lay over the game view and hands it the person's pointer,
// wheel and keys. The product's engine runs on a thread of its own: every
// operation only asks it, and its answers (a page loaded, a load failed, a
// message from the page's script) reach the listener on that thread. Where
// no engine can run, `CreatePage` gives null and the layer says pages cannot
// be shown. Tests install a double with `SetEngine`.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pageengine
{
// A page's picture: RGBA, 4 bytes a pixel, rows from the bottom up as
// textures take them.
struct Frame
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint64_t serial = 0; // grows with every new picture; 0: none yet
};

enum class PageEvent
{
    Loaded,  // text: the page's address
    Failed,  // text: why, as the engine says it (the error page then shows)
    // As Failed, where the cause is that no network reaches the page's host
    // (its name not resolved, no route to it): the person is offline.
    Unreachable,
    Message, // text: what the page's script posted
};
// Called on the engine's thread.
using Listener = std::function<void(PageEvent, const std::string&)>;

// Keys by their X keysyms (0x20-0x7e the characters themselves).
enum Modifier : uint32_t
{
    kModControl = 1u << 0,
    kModShift = 1u << 1,
    kModAlt = 1u << 2,
};

// One page. Coordinates are the page's pixels, from its top left corner.
class Page
{
public:
    virtual ~Page() = default;
    virtual void Load(const std::string& address) = 0;
    virtual void Evaluate(const std::string& script) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual void PointerMotion(int32_t x, int32_t y) = 0;
    // Button 1 left, 2 right, 3 middle.
    virtual void PointerButton(int32_t x, int32_t y, uint32_t button, bool pressed) = 0;
    // Wheel steps; positive scrolls down.
    virtual void Scroll(int32_t x, int32_t y, int32_t steps) = 0;
    virtual void Key(uint32_t keysym, bool pressed, uint32_t modifiers) = 0;
    virtual bool IsLoading() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    // The newest picture into `frame` when it is newer than `frame.serial`.
    virtual bool TakeFrame(Frame& frame) const = 0;
};

class Engine
{
public:
    virtual ~Engine() = default;
    // Null when no page can be drawn here.
    virtual std::unique_ptr<Page> CreatePage(int32_t width, int32_t height, Listener listener) = 0;
};

// The engine in use: the product's unless a test installed another.
Engine& GetEngine();
// Null restores the product's engine.
void SetEngine(Engine* engine);
// An engine that draws nothing, for tests of the layer without pages.
Engine& AbsentEngine();
} // namespace pageengine
