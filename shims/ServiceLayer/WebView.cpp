/*
 * Keeps web views as plain state and, where the page engine supplies one, drives a real page
 * beside each. Create only registers a view; its page is made once it has both a loaded address
 * and a screen size, in whichever order they come. Without a page, the view's own history and
 * loading flag answer the queries. Page events come back through Raise, which updates the view and
 * queues a message for its host object. One non-recursive mutex guards everything, so code running
 * under it must not call a function that locks.
 */
#include "shims/ServiceLayer/WebView.h"

#include <map>
#include <memory>
#include <mutex>

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/PageEngine/PageEngine.h"
#include "shims/ServiceLayer/CallRecord.h"

namespace webview
{
namespace
{
struct Screen
{
    int32_t width = 0, height = 0;
};

struct State
{
    std::mutex mutex;
    std::map<int32_t, ViewState> views;
    // Each view's page, when the engine gave one, and the screen it was sized for.
    std::map<int32_t, std::unique_ptr<pageengine::Page>> pages;
    std::map<int32_t, Screen> screens;
    // Not reset by Clear, so ids aren't reused and a late event from an old page can't reach a
    // newer view.
    int32_t nextId = 1;
    CallRecord<Call> calls{kMaxRecorded};
};

State& S()
{
    static State s;
    return s;
}

// Runs the change on the view under the lock and records the call; false when there is no such view.
template <class Change> bool Apply(int32_t view, const char* what, std::string text, Change change)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    if (it == s.views.end()) return false;
    // An unknown view has returned by now, so the record holds only calls made on existing views.
    // The change runs under the lock and may use S() and PageOf, but not Apply, Ask or Raise.
    s.calls.Add({view, what, std::move(text)});
    change(it->second);
    return true;
}

// Like Apply but for reading: nothing is recorded, and an unknown view answers false.
template <class Query> bool Ask(int32_t view, Query query)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    return it != s.views.end() && query(it->second);
}

// Declared ahead because the page callback in SizePage calls it.
bool Raise(int32_t view, const char* method, const std::string& text, bool endsLoading);

// The view's page under the lock, or null.
pageengine::Page* PageOf(State& s, int32_t view)
{
    auto it = s.pages.find(view);
    return it == s.pages.end() ? nullptr : it->second.get();
}

// An 800 by 600 screen with margins left 10, top 50, right 10 and bottom 0 leaves a page of 780 by
// 550.
int32_t PageWidth(const Screen& screen, const Margins& m) { return screen.width - m.left - m.right; }
int32_t PageHeight(const Screen& screen, const Margins& m) { return screen.height - m.top - m.bottom; }

// Gives the view its page at the screen's size less the margins, or resizes the one it has.
void SizePage(State& s, ViewState& v)
{
    // A view makes its page (and the engine its processes) only once a page is asked for.
    auto screen = s.screens.find(v.id);
    // A negative position means nothing has been loaded yet. The caller holds the lock and simply
    // calls again when a load, a screen size or new margins arrive.
    if (v.at < 0 || screen == s.screens.end() || screen->second.width <= 0 || screen->second.height <= 0) return;
    const int32_t width = PageWidth(screen->second, v.margins), height = PageHeight(screen->second, v.margins);
    if (pageengine::Page* page = PageOf(s, v.id))
    {
        // A resize keeps the page and what it shows; nothing is loaded again.
        page->Resize(width, height);
        return;
    }
    const int32_t id = v.id;
    // The callback captures the id, not the view, because an event can arrive after the view is
    // destroyed; Raise then finds nothing and drops it. It also takes the mutex, so the engine
    // must not run it on this thread from within a page call made under the lock.
    std::unique_ptr<pageengine::Page> page = pageengine::GetEngine().CreatePage(width, height, [id](pageengine::PageEvent event, const std::string& text) {
        switch (event)
        {
        case pageengine::PageEvent::Loaded: Raise(id, kPageLoadedMethod, text, true); break;
        case pageengine::PageEvent::Failed: Raise(id, kPageErrorMethod, text, true); break;
        case pageengine::PageEvent::Unreachable: Raise(id, kPageUnreachableMethod, text, true); break;
        case pageengine::PageEvent::Message: Raise(id, kPageMessageMethod, text, false); break;
        }
    });
    // The view goes on without a page, and the next call here tries again.
    if (!page) return;
    // Only the current address is loaded; earlier entries of the view's history don't reach the
    // new page.
    page->Load(v.history[size_t(v.at)]);
    s.pages[id] = std::move(page);
}

// Runs `use` on a visible view's page under the lock.
template <class Use> bool OnVisiblePage(int32_t view, Use use)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    pageengine::Page* page = PageOf(s, view);
    // Hidden views get no input. The screen lookup below adds no entry, since a page exists only
    // where SizePage found a screen.
    if (it == s.views.end() || !page || !it->second.visible) return false;
    return use(*page, it->second, s.screens[view]);
}

bool Raise(int32_t view, const char* method, const std::string& text, bool endsLoading)
{
    // Copied out under the lock, so the message can be queued after Apply has released it, even if
    // the view is destroyed meanwhile.
    std::string host;
    if (!Apply(view, method, text, [&](ViewState& v) {
            host = v.hostObject;
            if (endsLoading) v.loading = false;
        }))
        return false;
    QueueScriptMessage(host.c_str(), method, text.c_str());
    return true;
}
} // namespace

int32_t Create(const std::string& hostObject, bool transparent, bool modernEngine)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int32_t id = s.nextId++;
    ViewState v;
    v.id = id;
    v.hostObject = hostObject;
    v.transparent = transparent;
    v.modernEngine = modernEngine;
    s.views.emplace(id, std::move(v));
    s.calls.Add({id, "Create", hostObject});
    return id;
}

void Destroy(int32_t view)
{
    State& s = S();
    std::unique_ptr<pageengine::Page> page;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Recorded only if the view existed, so destroying it twice leaves one entry.
        if (s.views.erase(view)) s.calls.Add({view, "Destroy", ""});
        if (auto it = s.pages.find(view); it != s.pages.end())
        {
            page = std::move(it->second);
            s.pages.erase(it);
        }
        s.screens.erase(view);
    }
    // Let go outside the lock: the page's answers take it.
    page.reset();
}

void SetMargins(int32_t view, Margins m)
{
    const std::string text = std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," + std::to_string(m.bottom);
    State& s = S();
    Apply(view, "SetMargins", text, [&](ViewState& v) {
        v.margins = m;
        // Before the first load or screen size this does nothing more, and the stored margins
        // apply when the page is made.
        SizePage(s, v);
    });
}

void SetVisibility(int32_t view, bool visible)
{
    Apply(view, "SetVisibility", visible ? "true" : "false", [&](ViewState& v) { v.visible = visible; });
}

void LoadURL(int32_t view, const std::string& address)
{
    Apply(view, "LoadURL", address, [&](ViewState& v) {
        v.loads.push_back(address);
        // Drops the forward entries, as a browser does. With a, b, c and the position at b (1),
        // loading d cuts the list to a, b, then gives a, b, d with the position at 2.
        v.history.resize(size_t(v.at + 1));
        v.history.push_back(address);
        v.at = int32_t(v.history.size()) - 1;
        // Stays set until a loaded, failed or unreachable event passes through Raise.
        v.loading = true;
        // A new page made by SizePage loads the address just added to the history, so it needs no
        // Load of its own here.
        if (pageengine::Page* page = PageOf(S(), view))
            page->Load(address);
        else
            SizePage(S(), v);
    });
}

void EvaluateJS(int32_t view, const std::string& script)
{
    Apply(view, "EvaluateJS", script, [&](ViewState& v) {
        v.scripts.push_back(script);
        // Without a page the script is only kept, and it isn't run when a page is made later.
        if (pageengine::Page* page = PageOf(S(), view)) page->Evaluate(script);
    });
}

// With a page the engine answers (its history also holds the links followed in the page).
bool IsLoading(int32_t view)
{
    return Ask(view, [&](const ViewState& v) {
        const pageengine::Page* page = PageOf(S(), view);
        return page ? page->IsLoading() : v.loading;
    });
}

bool DrawsPages(int32_t view)
{
    return Ask(view, [&](const ViewState&) { return PageOf(S(), view) != nullptr; });
}

bool CanGoBack(int32_t view)
{
    return Ask(view, [&](const ViewState& v) {
        const pageengine::Page* page = PageOf(S(), view);
        return page ? page->CanGoBack() : v.at > 0;
    });
}

bool CanGoForward(int32_t view)
{
    return Ask(view, [&](const ViewState& v) {
        const pageengine::Page* page = PageOf(S(), view);
        return page ? page->CanGoForward() : v.at + 1 < int32_t(v.history.size());
    });
}

void GoBack(int32_t view)
{
    Apply(view, "GoBack", "", [&](ViewState& v) {
        // The view's own position stops at the first entry, but the page is asked all the same, as
        // it may have followed links this history doesn't hold.
        if (v.at > 0) --v.at;
        if (pageengine::Page* page = PageOf(S(), view)) page->GoBack();
    });
}

void GoForward(int32_t view)
{
    Apply(view, "GoForward", "", [&](ViewState& v) {
        if (v.at + 1 < int32_t(v.history.size())) ++v.at;
        if (pageengine::Page* page = PageOf(S(), view)) page->GoForward();
    });
}

void SetScreenSize(int32_t view, int32_t width, int32_t height)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    if (it == s.views.end()) return;
    Screen& screen = s.screens[view];
    // An unchanged size is skipped only when a page exists; otherwise the call goes on and gives
    // SizePage another chance to make one.
    if (screen.width == width && screen.height == height && PageOf(s, view)) return;
    screen = {width, height};
    SizePage(s, it->second);
}

bool TakeFrame(int32_t view, pageengine::Frame& frame)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const pageengine::Page* page = PageOf(s, view);
    return page && page->TakeFrame(frame);
}

namespace
{
// A screen point in the page's own pixels; false outside the page.
bool InPage(const ViewState& v, const Screen& screen, int32_t x, int32_t y, int32_t& px, int32_t& py)
{
    // Both results are written even when the answer is false; PointerButton relies on that. With
    // margins left 10 and top 50, screen point (15, 60) becomes (5, 10). The right and bottom
    // edges are exclusive.
    px = x - v.margins.left;
    py = y - v.margins.top;
    return px >= 0 && py >= 0 && px < PageWidth(screen, v.margins) && py < PageHeight(screen, v.margins);
}
} // namespace

void PointerMotion(int32_t view, int32_t x, int32_t y)
{
    OnVisiblePage(view, [&](pageengine::Page& page, const ViewState& v, const Screen& screen) {
        int32_t px, py;
        if (!InPage(v, screen, x, y, px, py)) return false;
        page.PointerMotion(px, py);
        return true;
    });
}

// True when the page took the button, so the caller can tell whether the event was used.
bool PointerButton(int32_t view, int32_t x, int32_t y, uint32_t button, bool pressed)
{
    return OnVisiblePage(view, [&](pageengine::Page& page, const ViewState& v, const Screen& screen) {
        // InPage must come first in the condition below, as it fills px and py. With a left margin
        // of 10, a release at x 5 reaches the page as -5.
        int32_t px, py;
        // A release outside still ends the press the page saw.
        if (!InPage(v, screen, x, y, px, py) && pressed) return false;
        page.PointerButton(px, py, button, pressed);
        return true;
    });
}

void Scroll(int32_t view, int32_t x, int32_t y, int32_t steps)
{
    OnVisiblePage(view, [&](pageengine::Page& page, const ViewState& v, const Screen& screen) {
        int32_t px, py;
        if (!InPage(v, screen, x, y, px, py)) return false;
        page.Scroll(px, py, steps);
        return true;
    });
}

void Key(int32_t view, uint32_t keysym, bool pressed, uint32_t modifiers)
{
    // Keys carry no position, so visibility is the only test.
    OnVisiblePage(view, [&](pageengine::Page& page, const ViewState&, const Screen&) {
        page.Key(keysym, pressed, modifiers);
        return true;
    });
}

// These take the same path as the engine's own events and answer false for an unknown view.
bool RaisePageMessage(int32_t view, const std::string& text) { return Raise(view, kPageMessageMethod, text, false); }
bool RaisePageError(int32_t view, const std::string& text) { return Raise(view, kPageErrorMethod, text, true); }
bool RaisePageLoaded(int32_t view, const std::string& address) { return Raise(view, kPageLoadedMethod, address, true); }

// Returns a copy that later changes don't touch. Its history and loading flag are the view's own
// and may differ from the page's.
std::optional<ViewState> View(int32_t view)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    if (it == s.views.end()) return std::nullopt;
    return it->second;
}

std::vector<int32_t> Views()
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<int32_t> ids;
    // The map is ordered by id, so views come out in the order they were created.
    for (const auto& [id, v] : s.views) ids.push_back(id);
    return ids;
}

std::vector<Call> Recorded()
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls.Calls();
}

void Clear()
{
    State& s = S();
    // Declared outside the locked block so the swapped-out pages are destroyed after the lock is
    // released, for the same reason as in Destroy.
    std::map<int32_t, std::unique_ptr<pageengine::Page>> pages;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.views.clear();
        pages.swap(s.pages);
        s.screens.clear();
        s.calls.Clear();
    }
}
} // namespace webview
