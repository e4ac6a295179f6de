// The product's page engine: WPE WebKit with the fdo backend exporting each
// picture in shared memory (no graphics device needed, so it runs the same
// in a window, under Xvfb and headless). WebKit lives on one thread with its
// own main context; the layer's calls are posted there, and what the layer
// asks back (loading, history, the newest picture) is kept under a lock.
#include "shims/PageEngine/PageEngine.h"

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace pageengine
{
namespace
{
constexpr const char* kBackendLibrary = "libWPEBackend-fdo-1.0.so.1";
// The name the page's script posts to: window.webkit.messageHandlers.app.postMessage(text).
constexpr const char* kMessageHandler = "app";
constexpr const char* kErrorPage = "<html><center><font size=+5 color='red'>An error occurred:<br>%s</font></center></html>";

std::string EscapedHtml(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    return out;
}

// A load that failed for want of a network to the host, not for the host's
// own answer: a refused connection means the network works.
bool Unreachable(const GError* error)
{
    if (!error) return false;
    if (error->domain == G_RESOLVER_ERROR) return error->code != G_RESOLVER_ERROR_INTERNAL;
    return error->domain == G_IO_ERROR && (error->code == G_IO_ERROR_NETWORK_UNREACHABLE || error->code == G_IO_ERROR_HOST_UNREACHABLE);
}

// WebKit asks the desktop's accessibility bus for its address as it starts a
// page's process and prints a warning when there is none (no desktop
// session, a bare X server). Asked here first: the address it has is handed
// on, so pages stay readable to assistive tools; with none, WebKit is told
// so (an empty address), and neither looks nor warns. An address the person
// set is left alone.
void SettleAccessibilityBus()
{
    constexpr const char* kWebKitAddress = "WEBKIT_A11Y_BUS_ADDRESS";
    if (std::getenv(kWebKitAddress)) return;
    std::string address;
    if (const char* own = std::getenv("AT_SPI_BUS_ADDRESS"); own && *own)
        address = own;
    else if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"); session && *session)
    {
        // Without a session bus nothing is asked: the lookup would start one.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
        {
            constexpr int kTimeoutMs = 1000;
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                                          G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
            if (reply)
            {
                const char* found = nullptr;
                g_variant_get(reply, "(&s)", &found);
                if (found) address = found;
                g_variant_unref(reply);
            }
            g_object_unref(bus);
        }
    }
    setenv(kWebKitAddress, address.c_str(), 1);
}

uint32_t Now()
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The thread WebKit runs on, started with the first page.
class Thread
{
public:
    static Thread& Get()
    {
        // Never destroyed: WebKit's own threads may outlive the exit's destructors.
        static Thread* thread = new Thread();
        return *thread;
    }

    bool Ready() const { return m_Ready; }

    // Runs `work` on WebKit's thread, later.
    void Post(std::function<void()> work)
    {
        auto* job = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            m_Context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

private:
    Thread()
    {
        // Before WebKit's thread starts and reads the environment.
        SettleAccessibilityBus();
        m_Context = g_main_context_new();
        std::mutex mutex;
        std::condition_variable started;
        bool done = false;
        std::thread([this, &mutex, &started, &done] {
            g_main_context_push_thread_default(m_Context);
            const bool ready = wpe_loader_init(kBackendLibrary) && wpe_fdo_initialize_shm();
            if (!ready) std::fprintf(stderr, "web pages: the page engine's backend (%s) does not start\n", kBackendLibrary);
            {
                std::lock_guard<std::mutex> lock(mutex);
                m_Ready = ready;
                done = true;
            }
            started.notify_one();
            GMainLoop* loop = g_main_loop_new(m_Context, FALSE);
            g_main_loop_run(loop);
        }).detach();
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [&] { return done; });
    }

    GMainContext* m_Context = nullptr;
    bool m_Ready = false;
};

// What the layer's thread and WebKit's share about one page.
struct Shared
{
    mutable std::mutex mutex;
    Frame frame;
    bool loading = false;
    bool canBack = false;
    bool canForward = false;
    Listener listener;
    std::atomic<bool> closed{false};
};

// The WebKit side of one page; lives on WebKit's thread only.
struct Native
{
    std::shared_ptr<Shared> shared;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    wpe_view_backend* backend = nullptr;
    WebKitWebView* view = nullptr;
    uint32_t pointerButtons = 0;

    void Tell(PageEvent event, const std::string& text)
    {
        if (!shared->closed && shared->listener) shared->listener(event, text);
    }

    void Mirror()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->loading = webkit_web_view_is_loading(view);
        shared->canBack = webkit_web_view_can_go_back(view);
        shared->canForward = webkit_web_view_can_go_forward(view);
    }

    // A picture in shared memory: copied as RGBA from the bottom row up, then handed back.
    static void ExportShm(void* data, wpe_fdo_shm_exported_buffer* exported)
    {
        Native* self = static_cast<Native*>(data);
        wl_shm_buffer* buffer = wpe_fdo_shm_exported_buffer_get_shm_buffer(exported);
        const int32_t width = wl_shm_buffer_get_width(buffer), height = wl_shm_buffer_get_height(buffer);
        const int32_t stride = wl_shm_buffer_get_stride(buffer);
        const uint32_t format = wl_shm_buffer_get_format(buffer);
        if (width > 0 && height > 0 && stride >= width * 4 && (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888))
        {
            wl_shm_buffer_begin_access(buffer);
            const uint8_t* pixels = static_cast<const uint8_t*>(wl_shm_buffer_get_data(buffer));
            std::lock_guard<std::mutex> lock(self->shared->mutex);
            Frame& f = self->shared->frame;
            f.width = width;
            f.height = height;
            f.rgba.resize(size_t(width) * size_t(height) * 4);
            for (int32_t y = 0; y < height; ++y)
            {
                const uint8_t* from = pixels + size_t(y) * size_t(stride);
                uint8_t* to = f.rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
                // Little-endian ARGB words: blue, green, red, alpha in memory.
                for (int32_t x = 0; x < width; ++x, from += 4, to += 4)
                {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                    to[3] = format == WL_SHM_FORMAT_ARGB8888 ? from[3] : 255;
                }
            }
            ++f.serial;
            wl_shm_buffer_end_access(buffer);
        }
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self->exportable, exported);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(self->exportable);
    }

    bool Create(int32_t width, int32_t height)
    {
        static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &Native::ExportShm, nullptr, nullptr};
        exportable = wpe_view_backend_exportable_fdo_create(&client, this, uint32_t(width), uint32_t(height));
        if (!exportable) return false;
        backend = wpe_view_backend_exportable_fdo_get_view_backend(exportable);
        // The view's backend owns the exportable, and so this, from here: both
        // go when WebKit lets go of the view, never while it may still draw.
        WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(
            backend,
            [](gpointer data) {
                Native* self = static_cast<Native*>(data);
                wpe_view_backend_exportable_fdo_destroy(self->exportable);
                delete self;
            },
            this);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
        g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                             char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                             static_cast<Native*>(data)->Tell(PageEvent::Message, text ? text : "");
                             g_free(text);
                         }),
                         this);
        // A context of our own, never let go: the default one is let go by an
        // exit handler on whichever thread exits, which WebKit refuses.
        static WebKitWebContext* context = webkit_web_context_new();
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context", context, "user-content-manager",
                                            content, nullptr));
        g_object_unref(content);
        wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                         wpe_view_activity_state_in_window);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                             Native* self = static_cast<Native*>(data);
                             self->Mirror();
                             if (event == WEBKIT_LOAD_FINISHED) self->Tell(PageEvent::Loaded, webkit_web_view_get_uri(v) ? webkit_web_view_get_uri(v) : "");
                         }),
                         this);
        g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent, char* uri, GError* error, gpointer data) -> gboolean {
                             // A load given up for another one is no failure.
                             if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
                             Native* self = static_cast<Native*>(data);
                             const std::string why = error && error->message ? error->message : "";
                             char* page = g_strdup_printf(kErrorPage, EscapedHtml(why).c_str());
                             webkit_web_view_load_alternate_html(v, page, uri, nullptr);
                             g_free(page);
                             self->Tell(Unreachable(error) ? PageEvent::Unreachable : PageEvent::Failed, why);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                         G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
                             static_cast<Native*>(data)->Mirror();
                         }),
                         this);
        return true;
    }

    // Ends the page: deletes this now, or once WebKit lets go of the view.
    void Close()
    {
        if (!view)
        {
            if (exportable) wpe_view_backend_exportable_fdo_destroy(exportable);
            delete this;
            return;
        }
        g_signal_handlers_disconnect_by_data(view, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
        g_object_unref(view);
    }
};

class WpePage final : public Page
{
public:
    WpePage(int32_t width, int32_t height, Listener listener) : m_Shared(std::make_shared<Shared>())
    {
        m_Shared->listener = std::move(listener);
        m_Native = new Native();
        m_Native->shared = m_Shared;
        Native* native = m_Native;
        Thread::Get().Post([native, width, height] {
            if (!native->Create(std::max(width, 1), std::max(height, 1))) native->Tell(PageEvent::Failed, "the page engine cannot make a page");
        });
    }
    ~WpePage() override
    {
        m_Shared->closed = true;
        Native* native = m_Native;
        Thread::Get().Post([native] { native->Close(); });
    }

    void Load(const std::string& address) override
    {
        {
            // Loading from now on, before WebKit says so.
            std::lock_guard<std::mutex> lock(m_Shared->mutex);
            m_Shared->loading = true;
        }
        OnView([address](Native& n) { webkit_web_view_load_uri(n.view, address.c_str()); });
    }
    void Evaluate(const std::string& script) override
    {
        OnView([script](Native& n) { webkit_web_view_run_javascript(n.view, script.c_str(), nullptr, nullptr, nullptr); });
    }
    void GoBack() override { OnView([](Native& n) { webkit_web_view_go_back(n.view); }); }
    void GoForward() override { OnView([](Native& n) { webkit_web_view_go_forward(n.view); }); }
    void Resize(int32_t width, int32_t height) override
    {
        OnView([width, height](Native& n) { wpe_view_backend_dispatch_set_size(n.backend, uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1))); });
    }
    void PointerMotion(int32_t x, int32_t y) override
    {
        OnView([x, y](Native& n) {
            wpe_input_pointer_event e{wpe_input_pointer_event_type_motion, Now(), x, y, 0, 0, n.pointerButtons};
            wpe_view_backend_dispatch_pointer_event(n.backend, &e);
        });
    }
    void PointerButton(int32_t x, int32_t y, uint32_t button, bool pressed) override
    {
        OnView([x, y, button, pressed](Native& n) {
            const uint32_t bit = button >= 1 && button <= 3 ? uint32_t(wpe_input_pointer_modifier_button1) << (button - 1) : 0;
            n.pointerButtons = pressed ? n.pointerButtons | bit : n.pointerButtons & ~bit;
            wpe_input_pointer_event e{wpe_input_pointer_event_type_button, Now(), x, y, button, pressed ? 1u : 0u, n.pointerButtons};
            wpe_view_backend_dispatch_pointer_event(n.backend, &e);
        });
    }
    void Scroll(int32_t x, int32_t y, int32_t steps) override
    {
        OnView([x, y, steps](Native& n) {
            // The engine's wheel: negative values scroll down, in pixels of about a line's step.
            wpe_input_axis_event e{wpe_input_axis_event_type_motion, Now(), x, y, 0, -steps * 40, 0};
            wpe_view_backend_dispatch_axis_event(n.backend, &e);
        });
    }
    void Key(uint32_t keysym, bool pressed, uint32_t modifiers) override
    {
        OnView([keysym, pressed, modifiers](Native& n) {
            wpe_input_keyboard_event e{Now(), keysym, 0, pressed, modifiers};
            wpe_view_backend_dispatch_keyboard_event(n.backend, &e);
        });
    }
    bool IsLoading() const override { return Read(&Shared::loading); }
    bool CanGoBack() const override { return Read(&Shared::canBack); }
    bool CanGoForward() const override { return Read(&Shared::canForward); }
    bool TakeFrame(Frame& frame) const override
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        if (m_Shared->frame.serial == 0 || m_Shared->frame.serial <= frame.serial) return false;
        frame = m_Shared->frame;
        return true;
    }

private:
    template <class Work> void OnView(Work work)
    {
        Native* native = m_Native;
        Thread::Get().Post([native, work] {
            if (native->view) work(*native);
        });
    }
    bool Read(bool Shared::*field) const
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        return m_Shared.get()->*field;
    }

    std::shared_ptr<Shared> m_Shared;
    Native* m_Native; // closed on WebKit's thread
};

class WpeEngine final : public Engine
{
public:
    std::unique_ptr<Page> CreatePage(int32_t width, int32_t height, Listener listener) override
    {
        if (!Thread::Get().Ready()) return nullptr;
        return std::make_unique<WpePage>(width, height, std::move(listener));
    }
};
} // namespace

Engine& ProductEngine()
{
    static WpeEngine engine;
    return engine;
}
} // namespace pageengine
