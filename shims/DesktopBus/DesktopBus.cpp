/*
 * Shows desktop notifications over the session bus and delivers position fixes over the system
 * bus, each through its own private D-Bus connection. Both kits send their method calls through
 * Bus::Call, which connects on demand, waits a bounded time and consumes the message it is given.
 * Location is a sequence: Start asks GeoClue for a client object, configures and starts it, Poll
 * turns its LocationUpdated signals into fixes, and Stop ends it. The client path kept in between
 * doubles as the started flag.
 */
#include "shims/DesktopBus/DesktopBus.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace desktopbus
{
namespace
{
// A desktop service answers at once; one that does not is treated as absent
// rather than holding the game's frame.
constexpr int kCallTimeoutMs = 2000;

constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr const char* kGeoName = "org.freedesktop.GeoClue2";
constexpr const char* kGeoManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kGeoManager = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kGeoClient = "org.freedesktop.GeoClue2.Client";
constexpr const char* kGeoLocation = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The service's accuracy level "city": the kilometre accuracy locations start with.
constexpr uint32_t kCityAccuracy = 4;
// Metres a position moves before the service reports it again.
constexpr uint32_t kDistanceThreshold = 500;

bool IsSocket(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The bus's address: the environment's, else the usual socket when it exists.
// Never the library's own fallbacks, which may start a bus of their own.
std::string AddressOf(DBusBusType bus)
{
    const char* named = std::getenv(bus == DBUS_BUS_SESSION ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS");
    if (named && *named) return named;
    std::string socket;
    if (bus == DBUS_BUS_SYSTEM)
        socket = "/run/dbus/system_bus_socket";
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        socket = std::string(runtime) + "/bus";
    // With XDG_RUNTIME_DIR at /run/user/1000 the session address becomes
    // unix:path=/run/user/1000/bus. An empty result tells Bus::Get that there is no bus to try.
    return !socket.empty() && IsSocket(socket) ? "unix:path=" + socket : std::string();
}

// Ties a DBusError to a scope: libdbus needs it initialised before use and its strings freed once
// a call has filled it. Text gives "name: message", or an empty string while no error is set.
struct Error
{
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    std::string Text() const { return std::string(e.name ? e.name : "") + (e.message ? std::string(": ") + e.message : std::string()); }
};

// One private connection to a bus, opened on first need and again after it dropped.
class Bus
{
public:
    explicit Bus(DBusBusType type) : m_Type(type) {}
    ~Bus() { Close(); }

    DBusConnection* Get(std::string* reason)
    {
        // A libdbus connection does not reconnect by itself: a dropped one is discarded here and a
        // new one opened within the same call.
        if (m_Connection && !dbus_connection_get_is_connected(m_Connection)) Close();
        if (m_Connection) return m_Connection;
        const std::string address = AddressOf(m_Type);
        if (address.empty())
        {
            if (reason) *reason = m_Type == DBUS_BUS_SESSION ? "no session bus" : "no system bus";
            return nullptr;
        }
        Error error;
        m_Connection = dbus_connection_open_private(address.c_str(), &error.e);
        // The bus accepts no other calls before a connection has registered. If that fails, Close
        // nulls the pointer, so both kinds of failure meet in the check below, with the error
        // still held.
        if (m_Connection && !dbus_bus_register(m_Connection, &error.e)) Close();
        if (!m_Connection)
        {
            if (reason) *reason = "the bus at " + address + " refused: " + error.Text();
            return nullptr;
        }
        // Libdbus can end the whole process when a bus connection drops; with that off, a lost bus
        // shows as a failed call.
        dbus_connection_set_exit_on_disconnect(m_Connection, FALSE);
        return m_Connection;
    }

    void Close()
    {
        if (!m_Connection) return;
        dbus_connection_close(m_Connection);
        dbus_connection_unref(m_Connection);
        m_Connection = nullptr;
    }

    // Sends the call and takes its reply (owned by the caller); null with the reason.
    DBusMessage* Call(DBusMessage* call, std::string* reason)
    {
        // The message is released below on every path, even without a connection, so callers must
        // not touch it again. When Get fails, it has already written the reason.
        DBusConnection* c = Get(reason);
        DBusMessage* reply = nullptr;
        if (c)
        {
            Error error;
            // An error reply also comes back as null, so a refusal and a timeout differ only in
            // the text. Signals that arrive during the wait stay queued for Poll.
            reply = dbus_connection_send_with_reply_and_block(c, call, kCallTimeoutMs, &error.e);
            if (!reply && reason) *reason = error.Text();
        }
        dbus_message_unref(call);
        return reply;
    }

private:
    DBusBusType m_Type;
    DBusConnection* m_Connection = nullptr;
};

void AppendString(DBusMessageIter* it, const std::string& s)
{
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// A service runs when its name has an owner, or when the bus starts it on the first call.
bool ServiceRuns(Bus& bus, const char* service, std::string* reason)
{
    DBusConnection* c = bus.Get(reason);
    if (!c) return false;
    Error error;
    // A running service settles it with one question. False may also mean that the query failed;
    // the activatable names then decide.
    if (dbus_bus_name_has_owner(c, service, &error.e)) return true;
    DBusMessage* reply =
        bus.Call(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames"), reason);
    bool found = false;
    DBusMessageIter it, names;
    // A null reply, or one that is not an array, leaves found false. The loop ends at the first
    // element that is not a string, or at the array's end.
    if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY)
        for (dbus_message_iter_recurse(&it, &names); dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING; dbus_message_iter_next(&names))
        {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&names, &name);
            found = found || std::strcmp(name, service) == 0;
        }
    if (reply) dbus_message_unref(reply);
    if (!found && reason) *reason = std::string("nothing on the bus is ") + service;
    return found;
}

// ---- notifications ---------------------------------------------------------------------------------

class DBusNotifier final : public Notifier
{
public:
    bool Available(std::string* reason) override { return ServiceRuns(m_Bus, kNotifyName, reason); }

    // Builds the Notify message argument by argument. The order of the appends fixes its
    // signature, susssasa{sv}i, which has to match what the interface expects.
    bool Show(const Notice& notice, std::string* reason) override
    {
        DBusMessage* call = dbus_message_new_method_call(kNotifyName, kNotifyPath, kNotifyName, "Notify");
        DBusMessageIter it, inner;
        dbus_message_iter_init_append(call, &it);
        const uint32_t replaces = 0;
        const int32_t expire = -1; // the service's own default
        AppendString(&it, notice.appName);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
        AppendString(&it, ""); // no icon
        AppendString(&it, notice.summary);
        AppendString(&it, notice.body);
        // The actions and the hints are empty but must still be opened and closed, because their
        // element types are part of the signature.
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &inner);
        dbus_message_iter_close_container(&it, &inner);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &inner);
        dbus_message_iter_close_container(&it, &inner);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expire);
        DBusMessage* reply = m_Bus.Call(call, reason);
        if (!reply) return false;
        dbus_message_unref(reply);
        return true;
    }

private:
    Bus m_Bus{DBUS_BUS_SESSION};
};

// ---- location --------------------------------------------------------------------------------------

DBusMessage* SetProperty(const std::string& path, const char* name, int type, const void* value)
{
    // Here value is the address of the value: of a uint32_t for a number, of a char pointer for a
    // string, as libdbus's basic append expects.
    DBusMessage* call = dbus_message_new_method_call(kGeoName, path.c_str(), kProperties, "Set");
    DBusMessageIter it, variant;
    dbus_message_iter_init_append(call, &it);
    AppendString(&it, kGeoClient);
    AppendString(&it, name);
    // A basic type's code is also its one-character signature: DBUS_TYPE_UINT32 is 'u', so the
    // variant is opened with "u".
    const char signature[2] = {char(type), 0};
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&it, &variant);
    return call;
}

// A fix from the location object's properties (an a{sv}); unknown or
// mistyped entries are skipped: the service is outside this program.
Fix FixOf(DBusMessage* reply)
{
    // Fields start at zero, so a property the service leaves out reads as 0, and a reply of
    // another shape gives a Fix of zeros.
    Fix fix;
    DBusMessageIter it, entries;
    if (!dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return fix;
    dbus_message_iter_recurse(&it, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries))
    {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
        dbus_message_iter_recurse(&entry, &value);
        const int type = dbus_message_iter_get_arg_type(&value);
        if (type == DBUS_TYPE_DOUBLE)
        {
            double d = 0;
            dbus_message_iter_get_basic(&value, &d);
            const std::pair<const char*, double*> fields[] = {
                {"Latitude", &fix.latitude}, {"Longitude", &fix.longitude}, {"Altitude", &fix.altitude}, {"Accuracy", &fix.accuracy}};
            for (const auto& [name, field] : fields)
                if (std::strcmp(key, name) == 0) *field = d;
        }
        else if (type == DBUS_TYPE_STRUCT && std::strcmp(key, "Timestamp") == 0)
        {
            // (seconds, microseconds) since 1970
            DBusMessageIter parts;
            dbus_message_iter_recurse(&value, &parts);
            uint64_t seconds = 0, micros = 0;
            // Without a first part of the right type, timestamp stays 0; without the second, the
            // fix keeps whole seconds.
            if (dbus_message_iter_get_arg_type(&parts) != DBUS_TYPE_UINT64) continue;
            dbus_message_iter_get_basic(&parts, &seconds);
            if (dbus_message_iter_next(&parts) && dbus_message_iter_get_arg_type(&parts) == DBUS_TYPE_UINT64)
                dbus_message_iter_get_basic(&parts, &micros);
            // Seconds 100 with microseconds 250000 give 100.25.
            fix.timestamp = double(seconds) + double(micros) / 1e6;
        }
    }
    return fix;
}

class GeoClueLocator final : public Locator
{
public:
    bool Available() override { return ServiceRuns(m_Bus, kGeoName, nullptr); }

    bool Start(const std::string& desktopId, std::string* reason) override
    {
        // Ends an earlier run first, so that a second Start does not leave the old client running
        // and its match rule in place.
        Stop();
        DBusMessage* reply = m_Bus.Call(dbus_message_new_method_call(kGeoName, kGeoManagerPath, kGeoManager, "GetClient"), reason);
        const char* path = nullptr;
        if (!reply) return false;
        Error error;
        if (!dbus_message_get_args(reply, &error.e, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        {
            if (reason) *reason = "the location service answered no client: " + error.Text();
            dbus_message_unref(reply);
            return false;
        }
        m_Client = path;
        dbus_message_unref(reply);
        const char* id = desktopId.c_str();
        // The settings have to reach the client before Start does, and GeoClue identifies the
        // application by DesktopId. The last slot is filled below.
        DBusMessage* calls[] = {SetProperty(m_Client, "DesktopId", DBUS_TYPE_STRING, &id),
                                SetProperty(m_Client, "RequestedAccuracyLevel", DBUS_TYPE_UINT32, &kCityAccuracy),
                                SetProperty(m_Client, "DistanceThreshold", DBUS_TYPE_UINT32, &kDistanceThreshold),
                                nullptr};
        m_Rule = "type='signal',sender='" + std::string(kGeoName) + "',interface='" + kGeoClient + "',member='LocationUpdated',path='" + m_Client + "'";
        // Subscribes before Start goes out, so that an update sent right after it is not missed.
        // With a null error, libdbus sends the request without waiting for an answer.
        if (DBusConnection* c = m_Bus.Get(reason)) dbus_bus_add_match(c, m_Rule.c_str(), nullptr);
        calls[3] = dbus_message_new_method_call(kGeoName, m_Client.c_str(), kGeoClient, "Start");
        bool ok = true;
        for (DBusMessage* call : calls)
        {
            // After the first failure the remaining calls are not sent, but they are still owned
            // here and have to be released; Call released the others.
            if (!ok)
            {
                dbus_message_unref(call);
                continue;
            }
            DBusMessage* answer = m_Bus.Call(call, reason);
            ok = answer != nullptr;
            if (answer) dbus_message_unref(answer);
        }
        // An empty path marks the locator as not started, so Poll returns false and a later Stop
        // sends nothing.
        if (!ok) m_Client.clear();
        return ok;
    }

    bool Poll(const std::function<void(const Fix&)>& onFix, std::string* reason) override
    {
        if (m_Client.empty()) return false;
        DBusConnection* c = m_Bus.Get(reason);
        // The timeout of 0 takes in what has already arrived without waiting for more.
        if (!c || !dbus_connection_read_write(c, 0) || !dbus_connection_get_is_connected(c))
        {
            if (reason && c) *reason = "the system bus went";
            m_Client.clear();
            return false;
        }
        while (DBusMessage* m = dbus_connection_pop_message(c))
        {
            const char* oldPath = nullptr;
            const char* newPath = nullptr;
            // The path is compared too, so another client's signals are dropped. The old
            // location's path is read only to reach the second argument.
            if (dbus_message_is_signal(m, kGeoClient, "LocationUpdated") && m_Client == (dbus_message_get_path(m) ? dbus_message_get_path(m) : "") &&
                dbus_message_get_args(m, nullptr, DBUS_TYPE_OBJECT_PATH, &oldPath, DBUS_TYPE_OBJECT_PATH, &newPath, DBUS_TYPE_INVALID))
            {
                // The signal carries only the new location's object path; its values take a
                // second, bounded call. newPath points into m, which is therefore released last.
                // If the call fails, this fix is skipped and the loop goes on.
                DBusMessage* call = dbus_message_new_method_call(kGeoName, newPath, kProperties, "GetAll");
                const char* iface = kGeoLocation;
                dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
                if (DBusMessage* properties = m_Bus.Call(call, nullptr))
                {
                    onFix(FixOf(properties));
                    dbus_message_unref(properties);
                }
            }
            dbus_message_unref(m);
        }
        return true;
    }

    void Stop() override
    {
        if (m_Client.empty()) return;
        if (DBusMessage* reply = m_Bus.Call(dbus_message_new_method_call(kGeoName, m_Client.c_str(), kGeoClient, "Stop"), nullptr))
            dbus_message_unref(reply);
        if (DBusConnection* c = m_Bus.Get(nullptr)) dbus_bus_remove_match(c, m_Rule.c_str(), nullptr);
        m_Client.clear();
    }

private:
    Bus m_Bus{DBUS_BUS_SYSTEM};
    // m_Client is the client's object path, empty while no updates run. m_Rule keeps the
    // subscription's exact text, since removal has to name the same rule.
    std::string m_Client, m_Rule;
};

Notifier* s_Notifier = nullptr;
Locator* s_Locator = nullptr;
} // namespace

Notifier& GetNotifier()
{
    // Built on the first call, even with a double installed, but it opens no connection until it
    // is used.
    static DBusNotifier standard;
    return s_Notifier ? *s_Notifier : standard;
}

Locator& GetLocator()
{
    static GeoClueLocator standard;
    return s_Locator ? *s_Locator : standard;
}

void SetNotifier(Notifier* notifier) { s_Notifier = notifier; }
void SetLocator(Locator* locator) { s_Locator = locator; }
} // namespace desktopbus
