#pragma once

// Web views on a layer of our own. The layer keeps, per view, what the app
// asked of it (the addresses loaded, the margins, the visibility, the scripts
// run in the page, back and forward through its history) and gives each view
// a page of the browser engine (shims/PageEngine) once it knows the screen's
// size: the page draws offscreen at the screen's size less the margins, its
// pictures are taken for the game view and the person's pointer, wheel and
// keys reach it. The page's callbacks (loaded, failed, a message from its
// script) go through the native-to-script message path to the view's hosting
// object, so they arrive on the main thread. Where the engine draws nothing,
// the layer only keeps the record and the callbacks come when someone raises
// them (tests).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pageengine
{
struct Frame;
}

namespace webview
{
// The methods of the hosting object that receive the page's callbacks, each
// with one text.
inline constexpr const char* kPageMessageMethod = "OnPageMessage";
inline constexpr const char* kPageErrorMethod = "OnPageError";
// A load failed for want of a network to the page's host.
inline constexpr const char* kPageUnreachableMethod = "OnPageUnreachable";
inline constexpr const char* kPageLoadedMethod = "OnPageLoaded";
inline constexpr size_t kMaxRecorded = 4096;

struct Margins
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Margins&) const = default;
};

struct ViewState
{
    int32_t id = 0;
    std::string hostObject;
    bool transparent = false;
    bool modernEngine = false;
    Margins margins;
    bool visible = false;
    bool loading = false;             // a load was asked for and no page callback ended it
    std::vector<std::string> loads;   // every address asked for, in order
    std::vector<std::string> scripts; // every script run in the page, in order
    std::vector<std::string> history; // the pages back and forward move through
    int32_t at = -1;                  // the shown page's place in the history
};

struct Call
{
    int32_t view = 0;
    std::string what; // the operation's name
    std::string text; // its address or script, or its numbers as text
};

// A new view hosted by the game object of that name; its id (never 0).
int32_t Create(const std::string& hostObject, bool transparent, bool modernEngine);
void Destroy(int32_t view);
// Every operation below does nothing, and every query answers false, for an id
// that names no view (never made, or destroyed).
void SetMargins(int32_t view, Margins margins);
void SetVisibility(int32_t view, bool visible);
// Loading a page drops the pages ahead of the shown one.
void LoadURL(int32_t view, const std::string& address);
void EvaluateJS(int32_t view, const std::string& script);
bool IsLoading(int32_t view);
// Whether the view has a page of the engine (which needs the screen's size
// first); without one a page asked for stays loading until someone raises
// its callbacks.
bool DrawsPages(int32_t view);
// The screen's size in pixels: the page takes it less the margins.
void SetScreenSize(int32_t view, int32_t width, int32_t height);
// The page's newest picture when newer than `frame.serial`.
bool TakeFrame(int32_t view, pageengine::Frame& frame);
// The person's input, in screen pixels from the top left; only a visible
// view's page gets it, the pointer only inside the page. Button 1 left, 2
// right, 3 middle; wheel steps positive downwards; keys as X keysyms with
// the engine's modifiers.
void PointerMotion(int32_t view, int32_t x, int32_t y);
bool PointerButton(int32_t view, int32_t x, int32_t y, uint32_t button, bool pressed);
void Scroll(int32_t view, int32_t x, int32_t y, int32_t steps);
void Key(int32_t view, uint32_t keysym, bool pressed, uint32_t modifiers);
bool CanGoBack(int32_t view);
bool CanGoForward(int32_t view);
void GoBack(int32_t view);
void GoForward(int32_t view);

// The page side. Each queues the callback for the view's hosting object and
// answers false when the view does not exist. A loaded or error callback ends
// the view's loading.
bool RaisePageMessage(int32_t view, const std::string& text);
bool RaisePageError(int32_t view, const std::string& text);
bool RaisePageLoaded(int32_t view, const std::string& address);

std::optional<ViewState> View(int32_t view);
// The ids of the views that exist, oldest first.
std::vector<int32_t> Views();
std::vector<Call> Recorded();
void Clear(); // every view and the record
} // namespace webview
