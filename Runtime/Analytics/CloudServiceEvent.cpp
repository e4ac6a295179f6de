#include "Runtime/Analytics/CloudServiceEvent.h"

#include <cstdio>
#include <string_view>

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

void CloudServiceEvent::WriteFields(JsonKit::Writer& writer) const
{
    writer.UnsignedMember("ts", m_Timestamp);
}

void CloudServiceEvent::WriteText(JsonKit::Writer& writer, const char* name, const core::string& value)
{
    writer.TextMember(name, std::string_view(value.c_str(), value.size()));
}

void CloudServiceEvent::ToJson(const CloudServiceEvent& event, core::string& text, uint32_t version, const char* prefix)
{
    JsonKit::Writer writer;
    writer.StartObject();
    writer.Key("type");
    if (version != 0)
    {
        char type[512];
        if (prefix)
            std::snprintf(type, sizeof(type), "%s.%s.v%u", prefix, event.m_Name.c_str(), version);
        else
            std::snprintf(type, sizeof(type), "%s.v%u", event.m_Name.c_str(), version);
        writer.Text(type);
        writer.Key("msg");
        writer.StartObject();
        event.WriteFields(writer);
        writer.EndObject();
    }
    else
    {
        writer.Text(std::string_view(event.m_Name.c_str(), event.m_Name.size()));
        event.WriteFields(writer);
    }
    writer.EndObject();
    const std::string_view json = writer.GetText();
    text.assign(json.data(), json.size());
}

DataErrorEvent::DataErrorEvent()
    : CloudServiceEvent("error", 1)
{
    m_Parameters.files.resize(2);
}

void DataErrorEvent::WriteFields(JsonKit::Writer& writer) const
{
    CloudServiceEvent::WriteFields(writer);
    writer.TextMember("name", "delete_failed");
    writer.Key("custom_params");
    writer.StartObject();
    WriteText(writer, "path", m_Parameters.path);
    WriteText(writer, "folder", m_Parameters.folder);
    writer.Key("files");
    writer.StartList();
    for (const FileEntry& entry : m_Parameters.files)
    {
        writer.StartObject();
        WriteText(writer, "name", entry.name);
        writer.IntegerMember("result", entry.result);
        writer.IntegerMember("locked", entry.locked);
        writer.EndObject();
    }
    writer.EndList();
    writer.EndObject();
}
} // namespace CloudWebService
} // namespace VororEngine
