#include "tests/tools/kavrim-server/TestPostgres.h"
#include "tests/support/LoopbackPort.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace servertest
{
namespace
{
constexpr double kStartSeconds = 120; // failure guards only
constexpr const char* kUser = "kavrim";

// The newest installed server's program folder; "" when none is.
std::string ServerPrograms()
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(entry.path() / "bin" / "postgres") && std::filesystem::exists(entry.path() / "bin" / "initdb"))
            found.push_back(entry.path() / "bin");
    if (found.empty()) return {};
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
    });
    return found.back().string();
}
} // namespace

TestPostgres::TestPostgres()
{
    const std::string programs = ServerPrograms();
    if (programs.empty())
    {
        m_Missing = true;
        m_Why = "the PostgreSQL server programs (initdb, postgres) are not installed; scripts/setup installs them";
        return;
    }
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    if (geteuid() == 0)
    {
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user)
        {
            m_Why = "running as root and there is no unprivileged user to run the server as";
            return;
        }
        uid = user->pw_uid;
        gid = user->pw_gid;
        if (chown(m_Folder.root().c_str(), uid, gid) != 0)
        {
            m_Why = "cannot hand the temporary folder to the server's user";
            return;
        }
    }
    const std::string data = m_Folder.path("data");
    {
        ChildGroup initdb(programs + "/initdb", {"-D", data, "-U", kUser, "-A", "trust", "-E", "UTF8", "--no-sync", "--no-instructions"},
                          m_Folder.path("initdb.txt"), uid, gid);
        if (initdb.Wait(kStartSeconds) != 0)
        {
            m_Why = "initdb failed: " + initdb.Output();
            return;
        }
    }
    m_Programs = programs;
    m_Data = data;
    m_Uid = uid;
    m_Gid = gid;
    // A port another program takes between the look and the start is tried again.
    for (int attempt = 0; attempt < 3 && m_Port == 0; ++attempt) StartOn(testsupport::UnusedLoopbackPort());
}

bool TestPostgres::StartOn(int port)
{
    m_Server = std::make_unique<ChildGroup>(m_Programs + "/postgres",
                                            std::vector<std::string>{"-D", m_Data, "-h", "127.0.0.1", "-p", std::to_string(port), "-k", m_Folder.root().string(),
                                                                     "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off",
                                                                     "-c", "max_connections=20", "-c", "shared_buffers=16MB"},
                                            m_Folder.path("server.txt"), m_Uid, m_Gid);
    const std::string probe = "host=127.0.0.1 port=" + std::to_string(port) + " user=" + kUser + " dbname=postgres connect_timeout=5";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
    while (std::chrono::steady_clock::now() < end && m_Server->Wait(0) < 0)
    {
        if (PQping(probe.c_str()) == PQPING_OK)
        {
            m_Port = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_Why = "the server did not come up: " + m_Server->Output();
    return false;
}

void TestPostgres::Halt()
{
    if (m_Server) m_Server->Stop(SIGINT, kStartSeconds);
    m_Server.reset();
}

bool TestPostgres::Resume() { return m_Port > 0 && StartOn(m_Port); }

TestPostgres::~TestPostgres()
{
    // A fast shutdown; the group is killed after it in any case.
    if (m_Server) m_Server->Stop(SIGINT, 30);
}

std::string TestPostgres::Connection(const std::string& schema) const
{
    return "host=127.0.0.1 port=" + std::to_string(m_Port) + " user=" + kUser + " dbname=postgres options='-c search_path=" + schema + "'";
}
} // namespace servertest
