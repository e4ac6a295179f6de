#include "shims/ServiceLayer/WebView.h"

#include <map>
#include <mutex>

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/ServiceLayer/CallRecord.h"

namespace webview
{
namespace
{
struct State
{
    std::mutex mutex;
    std::map<int32_t, ViewState> views;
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
    s.calls.Add({view, what, std::move(text)});
    change(it->second);
    return true;
}

template <class Query> bool Ask(int32_t view, Query query)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.views.find(view);
    return it != s.views.end() && query(it->second);
}

bool Raise(int32_t view, const char* method, const std::string& text, bool endsLoading)
{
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
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.views.erase(view)) s.calls.Add({view, "Destroy", ""});
}

void SetMargins(int32_t view, Margins m)
{
    const std::string text = std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," + std::to_string(m.bottom);
    Apply(view, "SetMargins", text, [&](ViewState& v) { v.margins = m; });
}

void SetVisibility(int32_t view, bool visible)
{
    Apply(view, "SetVisibility", visible ? "true" : "false", [&](ViewState& v) { v.visible = visible; });
}

void LoadURL(int32_t view, const std::string& address)
{
    Apply(view, "LoadURL", address, [&](ViewState& v) {
        v.loads.push_back(address);
        v.history.resize(size_t(v.at + 1));
        v.history.push_back(address);
        v.at = int32_t(v.history.size()) - 1;
        v.loading = true;
    });
}

void EvaluateJS(int32_t view, const std::string& script)
{
    Apply(view, "EvaluateJS", script, [&](ViewState& v) { v.scripts.push_back(script); });
}

bool IsLoading(int32_t view)
{
    return Ask(view, [](const ViewState& v) { return v.loading; });
}

bool DrawsPages() { return false; }

bool CanGoBack(int32_t view)
{
    return Ask(view, [](const ViewState& v) { return v.at > 0; });
}

bool CanGoForward(int32_t view)
{
    return Ask(view, [](const ViewState& v) { return v.at + 1 < int32_t(v.history.size()); });
}

void GoBack(int32_t view)
{
    Apply(view, "GoBack", "", [](ViewState& v) {
        if (v.at > 0) --v.at;
    });
}

void GoForward(int32_t view)
{
    Apply(view, "GoForward", "", [](ViewState& v) {
        if (v.at + 1 < int32_t(v.history.size())) ++v.at;
    });
}

bool RaisePageMessage(int32_t view, const std::string& text) { return Raise(view, kPageMessageMethod, text, false); }
bool RaisePageError(int32_t view, const std::string& text) { return Raise(view, kPageErrorMethod, text, true); }
bool RaisePageLoaded(int32_t view, const std::string& address) { return Raise(view, kPageLoadedMethod, address, true); }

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
    std::lock_guard<std::mutex> lock(s.mutex);
    s.views.clear();
    s.calls.Clear();
}
} // namespace webview
