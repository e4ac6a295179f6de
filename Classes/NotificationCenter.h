#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A small notification centre for plug-ins: observers subscribe to a name
// and are called synchronously, in subscription order, on the posting
// (main) thread.
struct HostNotification
{
    std::string name;
    const void* object = nullptr;                               // the poster
    std::vector<std::pair<std::string, std::string>> userInfo;  // in insertion order

    const std::string* Find(const std::string& key) const;
};

using HostNotificationCallback = std::function<void(const HostNotification&)>;

class HostNotificationCenter
{
public:
    static HostNotificationCenter& Default();

    // Observers are told apart by `observer`; one observer may subscribe to
    // many names. An empty name observes every notification.
    void AddObserver(const void* observer, const std::string& name, HostNotificationCallback callback);
    void RemoveObserver(const void* observer);
    void Post(const HostNotification& notification);
    void Post(const std::string& name, const void* object = nullptr,
        std::vector<std::pair<std::string, std::string>> userInfo = {});
    void RemoveAll();
    size_t ObserverCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const void* observer;
        std::string name;
        HostNotificationCallback callback;
    };
    std::vector<Entry> m_Entries;
};

// Notification names posted by the application controller.
extern const char* const kVororDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kVororDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kVororDidReceiveRemoteNotification;
extern const char* const kVororDidReceiveLocalNotification;
extern const char* const kVororOnOpenURL;
// The life-cycle events of the host's application.
extern const char* const kHostApplicationDidFinishLaunching;
extern const char* const kHostApplicationDidBecomeActive;
extern const char* const kHostApplicationWillResignActive;
extern const char* const kHostApplicationDidEnterBackground;
extern const char* const kHostApplicationWillEnterForeground;
extern const char* const kHostApplicationWillTerminate;
extern const char* const kHostApplicationDidReceiveMemoryWarning;

// Plug-in listeners: each callback that is set is subscribed to its event.
struct LifeCycleListener
{
    HostNotificationCallback didFinishLaunching, didBecomeActive, willResignActive, didEnterBackground,
        willEnterForeground, willTerminate;
};
struct AppDelegateListener : LifeCycleListener
{
    HostNotificationCallback didRegisterForRemoteNotificationsWithDeviceToken,
        didFailToRegisterForRemoteNotificationsWithError, didReceiveRemoteNotification,
        didReceiveLocalNotification, onOpenURL, applicationDidReceiveMemoryWarning;
};
void RegisterLifeCycleListener(const void* observer, const LifeCycleListener& listener);
void RegisterAppDelegateListener(const void* observer, const AppDelegateListener& listener);

// Rendering plug-ins hear about the main display's surface.
struct RenderingSurfaceParams
{
    int msaaSampleCount = 0;
    int renderWidth = 0;  // 0 or less: the screen size
    int renderHeight = 0;
    int srgbFormat = 0;
    int noDepthAndStencil = 0;
    int wantsCVTextureCache = 0; // no texture cache on this host: always 0
};
struct VororDisplaySurfaceGLES;

class RenderPluginDelegate
{
public:
    virtual ~RenderPluginDelegate() = default;
    // Stores the surface and subscribes this delegate to the life-cycle events.
    virtual void mainDisplayInited(VororDisplaySurfaceGLES* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}
    virtual void didBecomeActive(const HostNotification&) {}
    virtual void willResignActive(const HostNotification&) {}
    virtual void didEnterBackground(const HostNotification&) {}
    virtual void willEnterForeground(const HostNotification&) {}
    virtual void willTerminate(const HostNotification&) {}

    VororDisplaySurfaceGLES* mainDisplaySurface = nullptr;
};

// Fans every event out to its delegates, in order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    void mainDisplayInited(VororDisplaySurfaceGLES* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const HostNotification& n) override;
    void willResignActive(const HostNotification& n) override;
    void didEnterBackground(const HostNotification& n) override;
    void willEnterForeground(const HostNotification& n) override;
    void willTerminate(const HostNotification& n) override;

    std::vector<RenderPluginDelegate*> delegateArray; // not owned
};
