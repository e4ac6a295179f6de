// A PostgreSQL server of the test's own: initdb in a temporary folder, the
// server on 127.0.0.1 (a free port), in a process group of its own, run as
// an unprivileged user when the test runs as root (the server refuses root).
// Ended when this goes out of scope. Each case takes a schema of its own.
#pragma once

#include <memory>
#include <string>

#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"

namespace servertest
{
class TestPostgres
{
public:
    TestPostgres();
    ~TestPostgres();

    bool Running() const { return m_Port > 0; }
    // The server programs are not installed (scripts/setup installs them).
    bool Missing() const { return m_Missing; }
    // Why it does not run.
    const std::string& Why() const { return m_Why; }
    // A libpq connection text whose tables go to `schema` (which the caller makes).
    std::string Connection(const std::string& schema) const;
    // A fast shutdown, and the server started again on the same port and data
    // (a restart with time between, for clients to find it away).
    void Halt();
    bool Resume();

private:
    bool StartOn(int port);

    std::string m_Programs, m_Data;
    uid_t m_Uid = uid_t(-1);
    gid_t m_Gid = gid_t(-1);
    testsupport::TempFolder m_Folder{"postgres"};
    std::unique_ptr<ChildGroup> m_Server;
    int m_Port = 0;
    bool m_Missing = false;
    std::string m_Why;
};
} // namespace servertest
