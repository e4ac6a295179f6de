#include "Runtime/Analytics/CloudServiceEvent.h"

#include <cstdio>
#include <string>

#include "shims/JsonKit/JsonKit.h"

namespace VororEngine
{
namespace CloudWebService
{
CloudServiceEvent::CloudServiceEvent(const char* name, int32_t dispatchFlags)
    : m_Name(name ? name : "")
    , m_DispatchFlags(dispatchFlags)
{
}

CloudServiceEvent::~CloudServiceEvent() = default;

void CloudServiceEvent::WriteFields(JsonKit::Value& object) const
{
    // Millisecond times stay far below 2^63.
    object.Set("ts", JsonKit::Value::Integer(int64_t(m_Timestamp)));
}

void CloudServiceEvent::ToJson(const CloudServiceEvent& event, core::string& text, uint32_t version, const char* prefix)
{
    JsonKit::Value root = JsonKit::Value::Dictionary();
    if (version != 0)
    {
        char type[512];
        if (prefix)
            std::snprintf(type, sizeof(type), "%s.%s.v%u", prefix, event.m_Name.c_str(), version);
        else
            std::snprintf(type, sizeof(type), "%s.v%u", event.m_Name.c_str(), version);
        root.Set("type", JsonKit::Value::Text(type));
        JsonKit::Value& message = root.Set("msg", JsonKit::Value::Dictionary());
        event.WriteFields(message);
    }
    else
    {
        root.Set("type", JsonKit::Value::Text(std::string(event.m_Name.c_str(), event.m_Name.size())));
        event.WriteFields(root);
    }
    const std::string json = JsonKit::Write(root);
    text.assign(json.data(), json.size());
}

DataErrorEvent::DataErrorEvent()
    : CloudServiceEvent("error", 1)
{
    m_Parameters.files.resize(2);
}

void DataErrorEvent::WriteFields(JsonKit::Value& object) const
{
    CloudServiceEvent::WriteFields(object);
    object.Set("name", JsonKit::Value::Text("delete_failed"));
    JsonKit::Value& params = object.Set("custom_params", JsonKit::Value::Dictionary());
    params.Set("path", JsonKit::Value::Text(std::string(m_Parameters.path.c_str(), m_Parameters.path.size())));
    params.Set("folder", JsonKit::Value::Text(std::string(m_Parameters.folder.c_str(), m_Parameters.folder.size())));
    JsonKit::Value& files = params.Set("files", JsonKit::Value::List());
    for (const FileEntry& entry : m_Parameters.files)
    {
        JsonKit::Value& item = files.Push(JsonKit::Value::Dictionary());
        item.Set("name", JsonKit::Value::Text(std::string(entry.name.c_str(), entry.name.size())));
        item.Set("result", JsonKit::Value::Integer(entry.result));
        item.Set("locked", JsonKit::Value::Integer(entry.locked));
    }
}
} // namespace CloudWebService
} // namespace VororEngine
