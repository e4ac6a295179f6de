/*
 * Passes named notifications to callbacks, in the order they were registered, on the caller's own
 * stack. The two Register functions turn a struct of callbacks into one entry per event, all under
 * the same observer pointer, which is also the key for removing them. RenderPluginDelegate uses
 * this to route life-cycle events to its own methods, and RenderPluginArrayDelegate hands each
 * call on to the delegates in its array.
 */
#include "Classes/NotificationCenter.h"

#include <algorithm>

// Post compares names by their text, so a string with the same characters matches whether or not
// it comes from these constants.
const char* const kVororDidRegisterForRemoteNotificationsWithDeviceToken = "kVororDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVororDidFailToRegisterForRemoteNotificationsWithError = "kVororDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVororDidReceiveRemoteNotification = "kVororDidReceiveRemoteNotification";
const char* const kVororDidReceiveLocalNotification = "kVororDidReceiveLocalNotification";
const char* const kVororOnOpenURL = "kVororOnOpenURL";
const char* const kHostApplicationDidFinishLaunching = "HostApplicationDidFinishLaunching";
const char* const kHostApplicationDidBecomeActive = "HostApplicationDidBecomeActive";
const char* const kHostApplicationWillResignActive = "HostApplicationWillResignActive";
const char* const kHostApplicationDidEnterBackground = "HostApplicationDidEnterBackground";
const char* const kHostApplicationWillEnterForeground = "HostApplicationWillEnterForeground";
const char* const kHostApplicationWillTerminate = "HostApplicationWillTerminate";
const char* const kHostApplicationDidReceiveMemoryWarning = "HostApplicationDidReceiveMemoryWarning";

// With a repeated key the first entry wins. The pointer leads into userInfo and holds only as long
// as that list is unchanged.
const std::string* HostNotification::Find(const std::string& key) const
{
    for (const auto& entry : userInfo)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

HostNotificationCenter& HostNotificationCenter::Default()
{
    static HostNotificationCenter center;
    return center;
}

// An empty callback is dropped, so the Register functions can pass every field without checking
// which are set. An empty name receives every notification. Nothing is merged: registering twice
// means being called twice.
void HostNotificationCenter::AddObserver(const void* observer, const std::string& name, HostNotificationCallback callback)
{
    if (callback)
        m_Entries.push_back(Entry{observer, name, std::move(callback)});
}

// Drops every entry of this observer, whatever its name.
void HostNotificationCenter::RemoveObserver(const void* observer)
{
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                        [observer](const Entry& e) { return e.observer == observer; }),
        m_Entries.end());
}

void HostNotificationCenter::Post(const HostNotification& notification)
{
    // Observers added or removed by a callback take effect from the next post.
    std::vector<Entry> entries = m_Entries;
    // Walking the copy keeps the loop valid when a callback changes m_Entries. An observer removed
    // during a post can still be called by it, so it must stay alive until the post returns.
    for (const Entry& e : entries)
        if (e.name.empty() || e.name == notification.name)
            e.callback(notification);
}

void HostNotificationCenter::Post(const std::string& name, const void* object,
    std::vector<std::pair<std::string, std::string>> userInfo)
{
    HostNotification n;
    n.name = name;
    n.object = object;
    n.userInfo = std::move(userInfo);
    Post(n);
}

void HostNotificationCenter::RemoveAll()
{
    m_Entries.clear();
}

void RegisterLifeCycleListener(const void* observer, const LifeCycleListener& l)
{
    HostNotificationCenter& c = HostNotificationCenter::Default();
    c.AddObserver(observer, kHostApplicationDidFinishLaunching, l.didFinishLaunching);
    c.AddObserver(observer, kHostApplicationDidBecomeActive, l.didBecomeActive);
    c.AddObserver(observer, kHostApplicationWillResignActive, l.willResignActive);
    c.AddObserver(observer, kHostApplicationDidEnterBackground, l.didEnterBackground);
    c.AddObserver(observer, kHostApplicationWillEnterForeground, l.willEnterForeground);
    c.AddObserver(observer, kHostApplicationWillTerminate, l.willTerminate);
}

// The life-cycle events go through the shared function; the memory warning is registered here, so
// a plain LifeCycleListener does not get it.
void RegisterAppDelegateListener(const void* observer, const AppDelegateListener& l)
{
    RegisterLifeCycleListener(observer, l);
    HostNotificationCenter& c = HostNotificationCenter::Default();
    c.AddObserver(observer, kVororDidRegisterForRemoteNotificationsWithDeviceToken, l.didRegisterForRemoteNotificationsWithDeviceToken);
    c.AddObserver(observer, kVororDidFailToRegisterForRemoteNotificationsWithError, l.didFailToRegisterForRemoteNotificationsWithError);
    c.AddObserver(observer, kVororDidReceiveRemoteNotification, l.didReceiveRemoteNotification);
    c.AddObserver(observer, kVororDidReceiveLocalNotification, l.didReceiveLocalNotification);
    c.AddObserver(observer, kVororOnOpenURL, l.onOpenURL);
    c.AddObserver(observer, kHostApplicationDidReceiveMemoryWarning, l.applicationDidReceiveMemoryWarning);
}

void RenderPluginDelegate::mainDisplayInited(VororDisplaySurfaceGLES* surface)
{
    mainDisplaySurface = surface;
    LifeCycleListener l;
    l.didBecomeActive = [this](const HostNotification& n) { didBecomeActive(n); };
    l.willResignActive = [this](const HostNotification& n) { willResignActive(n); };
    l.didEnterBackground = [this](const HostNotification& n) { didEnterBackground(n); };
    l.willEnterForeground = [this](const HostNotification& n) { willEnterForeground(n); };
    l.willTerminate = [this](const HostNotification& n) { willTerminate(n); };
    // Removing first keeps a second call from doubling the entries. It also drops anything else
    // registered under this pointer. The callbacks hold a bare `this`, so the entries must be
    // removed before the object goes.
    HostNotificationCenter::Default().RemoveObserver(this);
    RegisterLifeCycleListener(this, l);
}

void RenderPluginArrayDelegate::mainDisplayInited(VororDisplaySurfaceGLES* surface)
{
    // The qualified call runs the base version, which stores the surface and registers the array
    // itself, before the members are given the surface.
    RenderPluginDelegate::mainDisplayInited(surface);
    for (RenderPluginDelegate* d : delegateArray)
        d->mainDisplayInited(surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    for (RenderPluginDelegate* d : delegateArray)
        d->onBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    for (RenderPluginDelegate* d : delegateArray)
        d->onAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    for (RenderPluginDelegate* d : delegateArray)
        d->onFrameResolved();
}

// Defines one forwarding method per event; the macro's argument is both the method defined and the
// one called on each delegate, in array order. A further event to be forwarded needs its own line
// below.
#define VR_FORWARD_EVENT(method)                                     \
    void RenderPluginArrayDelegate::method(const HostNotification& n) \
    {                                                                \
        for (RenderPluginDelegate* d : delegateArray)                \
            d->method(n);                                            \
    }
VR_FORWARD_EVENT(didBecomeActive)
VR_FORWARD_EVENT(willResignActive)
VR_FORWARD_EVENT(didEnterBackground)
VR_FORWARD_EVENT(willEnterForeground)
VR_FORWARD_EVENT(willTerminate)
#undef VR_FORWARD_EVENT
