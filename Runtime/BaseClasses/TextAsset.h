#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/String.h"

// An asset of raw bytes (text or not) and the path it was imported from.
class TextAsset : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
public:
    TextAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    // Every byte, zero bytes included.
    const core::string& GetData() const { return m_Data; }
    void SetData(const char* bytes, size_t length) { m_Data.assign(bytes, length); }
    const core::string& GetPathName() const { return m_PathName; }
    void SetPathName(const core::string& path) { m_PathName = path; }

private:
    core::string m_Data;
    core::string m_PathName;
};
