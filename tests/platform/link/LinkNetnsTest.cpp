// Link play across two network namespaces joined by a veth pair, with delay
// and loss where the kernel offers netem. Skipped where unprivileged
// namespaces cannot be made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/platform/link/LinkProcessHelpers.h"

using namespace linktest;

namespace
{

constexpr int kNoNamespaces = 77;

TEST_F(LinkPlay, LockstepHoldsAcrossNamespacesWithLossAndDelay)
{
    const std::string script = std::string(VR_SOURCE_DIR) + "/tests/platform/link/link-netns.sh";
    const std::string command = "timeout 120 " + script + " " + path("") + " " + kPlayer + " " + kDemo + " " +
                                std::to_string(port_) + " 600 > " + path("netns.log") + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespaces) GTEST_SKIP() << "network namespaces cannot be made here";
    auto read = [&](const std::string& name)
    {
        std::ifstream in(path(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string server = read("server.log"), client = read("client.log");
    ASSERT_EQ(WEXITSTATUS(status), 0) << read("netns.log") << server << "\n---\n" << client;
    EXPECT_NE(client.find("client exit 0"), std::string::npos) << client;
    ASSERT_FALSE(HashLine(server).empty()) << server;
    EXPECT_EQ(HashLine(server), HashLine(client)) << server << "\n---\n" << client;
    std::cout << read("netns.log");
}

} // namespace
