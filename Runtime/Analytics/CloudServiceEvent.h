// Analytics events and their one-line JSON form. The versioned form is
// {"type":"<prefix>.<name>.v<version>","msg":{...}}; version 0 is one flat
// object beginning with "type" (the bare name). Members come out in the order
// an event writes them, straight through the engine's one JSON layer's writer
// (JsonKit::Writer).
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/String.h"

namespace JsonKit
{
class Writer;
}

namespace VororEngine
{
namespace CloudWebService
{
class CloudServiceEvent
{
public:
    CloudServiceEvent(const char* name, int32_t dispatchFlags);
    virtual ~CloudServiceEvent();
    CloudServiceEvent(const CloudServiceEvent&) = delete;
    CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

    // Writes this event's members into the object the writer has open: "ts"
    // first, then a derived event's own.
    virtual void WriteFields(JsonKit::Writer& writer) const;

    // `prefix` may be null (no service name in the type).
    static void ToJson(const CloudServiceEvent& event, core::string& text, uint32_t version, const char* prefix);

    const core::string& GetName() const { return m_Name; }
    int32_t GetDispatchFlags() const { return m_DispatchFlags; }
    // Milliseconds since 1970; 0 until the sender sets it.
    uint64_t GetTimestamp() const { return m_Timestamp; }
    void SetTimestamp(uint64_t milliseconds) { m_Timestamp = milliseconds; }

protected:
    // A member whose value is an engine string.
    static void WriteText(JsonKit::Writer& writer, const char* name, const core::string& value);

private:
    core::string m_Name;
    int32_t m_DispatchFlags;
    uint64_t m_Timestamp = 0;
};

// Reports a session folder that could not be deleted after delivery.
class DataErrorEvent : public CloudServiceEvent
{
public:
    struct FileEntry
    {
        core::string name;
        int32_t result = 0; // 1: deleted or missing
        int32_t locked = 0; // 1: another holder had it locked
    };
    struct Parameters
    {
        core::string path;
        core::string folder;
        std::vector<FileEntry> files;
    };

    DataErrorEvent();
    void WriteFields(JsonKit::Writer& writer) const override;

    Parameters& GetParameters() { return m_Parameters; }
    const Parameters& GetParameters() const { return m_Parameters; }

private:
    Parameters m_Parameters;
};
} // namespace CloudWebService
} // namespace VororEngine
