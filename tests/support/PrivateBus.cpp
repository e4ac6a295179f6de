#include "tests/support/PrivateBus.h"

#include <dbus/dbus.h>

#include <cstring>

namespace testsupport
{
PrivateBus::PrivateBus()
{
    dbus_threads_init_default();
    daemon_ = std::make_unique<Process>("/usr/bin/dbus-daemon",
                                        std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1",
                                                                 "--address=unix:dir=" + folder_.root().string()},
                                        folder_.path("daemon.txt"));
    if (!daemon_->started() || !daemon_->waitForText("\n", 30)) return;
    const std::string out = daemon_->output();
    address_ = out.substr(0, out.find('\n'));
    if (address_.rfind("unix:", 0) != 0) address_.clear();
}

BusStandIn::~BusStandIn() { Stop(); }

bool BusStandIn::Start(const std::string& address, const std::string& name, std::string* error)
{
    DBusError e;
    dbus_error_init(&e);
    connection_ = dbus_connection_open_private(address.c_str(), &e);
    if (connection_ && dbus_bus_register(connection_, &e) &&
        dbus_bus_request_name(connection_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &e) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    {
        thread_ = std::thread([this] { Serve(); });
        return true;
    }
    if (error) *error = e.message ? e.message : "the name is taken";
    dbus_error_free(&e);
    return false;
}

void BusStandIn::Serve()
{
    // Bounded waits, so the loop sees the stop flag.
    while (!stop_ && dbus_connection_read_write(connection_, 50))
        while (DBusMessage* m = dbus_connection_pop_message(connection_))
        {
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL)
            {
                DBusMessage* reply = nullptr;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    reply = Handle(m);
                }
                if (!reply) reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not served by the stand-in");
                dbus_connection_send(connection_, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(m);
        }
}

void BusStandIn::Send(DBusMessage* message)
{
    dbus_connection_send(connection_, message, nullptr);
    dbus_message_unref(message);
}

void BusStandIn::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_)
    {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }
}

// ---- the notification service ----------------------------------------------------------------------

std::vector<RecordedNotice> NotificationServiceStandIn::notices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

DBusMessage* NotificationServiceStandIn::Handle(DBusMessage* call)
{
    if (!dbus_message_is_method_call(call, "org.freedesktop.Notifications", "Notify")) return nullptr;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    dbus_uint32_t replaces = 0;
    DBusMessageIter it;
    // The leading (s, u, s, s, s); the actions, hints and timeout are not recorded.
    if (!dbus_message_iter_init(call, &it)) return nullptr;
    const int types[] = {DBUS_TYPE_STRING, DBUS_TYPE_UINT32, DBUS_TYPE_STRING, DBUS_TYPE_STRING, DBUS_TYPE_STRING};
    void* values[] = {&app, &replaces, &icon, &summary, &body};
    for (size_t i = 0; i < 5; ++i)
    {
        if (dbus_message_iter_get_arg_type(&it) != types[i]) return dbus_message_new_error(call, DBUS_ERROR_INVALID_ARGS, "Notify (susss...)");
        dbus_message_iter_get_basic(&it, values[i]);
        dbus_message_iter_next(&it);
    }
    notices_.push_back({app, summary, body});
    DBusMessage* reply = dbus_message_new_method_return(call);
    const dbus_uint32_t id = dbus_uint32_t(notices_.size());
    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    return reply;
}

// ---- the location service --------------------------------------------------------------------------

namespace
{
constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

void AppendDouble(DBusMessageIter* dict, const char* key, double value)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "d", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}
} // namespace

std::string LocationServiceStandIn::desktopId()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return desktopId_;
}

bool LocationServiceStandIn::started()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

DBusMessage* LocationServiceStandIn::Handle(DBusMessage* call)
{
    const char* path = dbus_message_get_path(call);
    if (dbus_message_is_method_call(call, "org.freedesktop.GeoClue2.Manager", "GetClient"))
    {
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &kClientPath, DBUS_TYPE_INVALID);
        return reply;
    }
    if (dbus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Set") && path && std::strcmp(path, kClientPath) == 0)
    {
        DBusMessageIter it, variant;
        const char *iface = nullptr, *name = nullptr;
        dbus_message_iter_init(call, &it);
        dbus_message_iter_get_basic(&it, &iface);
        dbus_message_iter_next(&it);
        dbus_message_iter_get_basic(&it, &name);
        dbus_message_iter_next(&it);
        dbus_message_iter_recurse(&it, &variant);
        if (std::strcmp(name, "DesktopId") == 0 && dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING)
        {
            const char* id = nullptr;
            dbus_message_iter_get_basic(&variant, &id);
            desktopId_ = id;
        }
        return dbus_message_new_method_return(call);
    }
    if (dbus_message_is_method_call(call, "org.freedesktop.GeoClue2.Client", "Start"))
    {
        // The service refuses a client that has not named its application.
        if (desktopId_.empty()) return dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "no DesktopId");
        started_ = true;
        DBusMessage* signal = dbus_message_new_signal(kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated");
        const char* none = "/";
        dbus_message_append_args(signal, DBUS_TYPE_OBJECT_PATH, &none, DBUS_TYPE_OBJECT_PATH, &kLocationPath, DBUS_TYPE_INVALID);
        Send(signal);
        return dbus_message_new_method_return(call);
    }
    if (dbus_message_is_method_call(call, "org.freedesktop.GeoClue2.Client", "Stop"))
    {
        started_ = false;
        return dbus_message_new_method_return(call);
    }
    if (dbus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "GetAll") && path && std::strcmp(path, kLocationPath) == 0)
    {
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter it, dict, entry, variant, parts;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        AppendDouble(&dict, "Latitude", latitude);
        AppendDouble(&dict, "Longitude", longitude);
        AppendDouble(&dict, "Altitude", altitude);
        AppendDouble(&dict, "Accuracy", accuracy);
        const char* key = "Timestamp";
        const dbus_uint64_t micros = 0, whole = seconds;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(tt)", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &parts);
        dbus_message_iter_append_basic(&parts, DBUS_TYPE_UINT64, &whole);
        dbus_message_iter_append_basic(&parts, DBUS_TYPE_UINT64, &micros);
        dbus_message_iter_close_container(&variant, &parts);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&it, &dict);
        return reply;
    }
    return nullptr;
}
} // namespace testsupport
