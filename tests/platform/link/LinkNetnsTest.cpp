// Link play across two network namespaces joined by a veth pair, with delay
// and loss where the kernel offers netem. Skipped where unprivileged
// namespaces cannot be made.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/platform/link/LinkProcessHelpers.h"

using namespace linktest;

namespace
{

constexpr int kNoNamespaces = 77;

TEST_F(LinkPlay, LockstepHoldsAcrossNamespacesWithLossAndDelay)
{
    const testsupport::RunResult run = testsupport::runProgram(
        testsupport::sourcePath("tests/platform/link/link-netns.sh"),
        {path(""), testsupport::playerPath(), kDemo, std::to_string(port_), "600"}, 120);
    if (run.exitCode == kNoNamespaces) GTEST_SKIP() << "network namespaces cannot be made here";
    const std::string server = testsupport::readText(path("server.log")),
                      client = testsupport::readText(path("client.log"));
    ASSERT_EQ(run.exitCode, 0) << run.describe() << server << "\n---\n" << client;
    EXPECT_NE(client.find("client exit 0"), std::string::npos) << client;
    ASSERT_FALSE(HashLine(server).empty()) << server;
    EXPECT_EQ(HashLine(server), HashLine(client)) << server << "\n---\n" << client;
    std::cout << run.output;
}

} // namespace
