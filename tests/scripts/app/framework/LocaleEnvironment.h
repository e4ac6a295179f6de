// The locale variables the host reads its language from, set for a scope and
// restored after; the host forgets what it read at both ends.
#pragma once

#include "Classes/Voror/DeviceInfo.h"
#include "tests/support/ScopedEnvironment.h"

class LocaleEnvironment
{
public:
    explicit LocaleEnvironment(const char* lang)
    {
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            m_Environment.Unset(v);
        m_Environment.Set("LANG", lang);
        HostResetDeviceInfo();
    }
    ~LocaleEnvironment()
    {
        m_Environment.Restore();
        HostResetDeviceInfo();
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    testsupport::ScopedEnvironment m_Environment;
};
