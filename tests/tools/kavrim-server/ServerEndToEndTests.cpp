// The kavrim-server program on 127.0.0.1 with the app's online client (on
// the app's test kit, this test acting as the front end's runner) and a bare
// wire client: session, ready, start and 600 steps in order; then the bare
// client goes away, the server asks the online client for its state, and the
// returning client gets a start from that state together with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "online.pb.h"
#include "scripts/app/online/OnlineClient.h"
#include "tests/scripts/app/online/support/OnlineClientKit.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/support/ProcessGroups.h"

namespace
{
namespace pb = kavrim::online;
using servertest::RawWireClient;
using servertest::WirePacket;

// The server as a child process; its "listening on PORT" line gives the port.
class ServerProcess
{
public:
    // Starts the program with its stdout on a pipe and its stderr in the log file, then waits up
    // to 30 s for the first line. When the pipe, the start or the wait fails, m_Port stays 0,
    // which the test checks before it goes on.
    explicit ServerProcess(std::vector<std::string> args)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), VR_KAVRIM_SERVER);
        m_LogPath = testing::TempDir() + "kavrim-server-" + std::to_string(getpid()) + ".log";
        const int log = open(m_LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_Pid = testsupport::forkInGroup();
        if (m_Pid == 0)
        {
            dup2(out[1], 1);
            if (log >= 0) dup2(log, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent gives up its write end, so that a child that dies before it prints makes read
        // return 0 and ends the wait at once instead of after 30 s.
        close(out[1]);
        if (log >= 0) close(log);
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        // 13 is the length of "listening on ": from "listening on 40123\n" atoi reads 40123 and
        // stops at the line end.
        if (line.rfind("listening on ", 0) == 0) m_Port = std::atoi(line.c_str() + 13);
    }
    ~ServerProcess()
    {
        // The server is ended before its log is removed; after StopAndReadLog this call finds
        // m_Pid at -1 and returns.
        Stop();
        std::remove(m_LogPath.c_str());
    }
    int Port() const { return m_Port; }
    // Ends the server (SIGTERM, then SIGKILL after 30 s) and returns its log.
    std::string StopAndReadLog()
    {
        Stop();
        std::ifstream in(m_LogPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void Stop()
    {
        if (m_Pid <= 0) return;
        kill(m_Pid, SIGTERM);
        // 300 waits of 100 ms make the 30 s of grace. m_Pid goes to -1 on both ways out, so a
        // second call cannot signal a process id that may belong to another process by then.
        for (int i = 0; i < 300; ++i)
        {
            if (testsupport::groupLeaderEnded(m_Pid, m_Status)) return void(m_Pid = -1);
            poll(nullptr, 0, 100);
        }
        m_Status = testsupport::endGroup(m_Pid);
        m_Pid = -1;
    }

    std::string m_LogPath;
    pid_t m_Pid = -1;
    int m_Port = 0;
    int m_Status = 0;
};

class ServerEndToEnd : public OnlineClientTest
{
protected:
    // Runs frames (the client's Update) until the handler got the event.
    bool FrameUntil(int32_t id, RawWireClient* other = nullptr, double seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            RunFrames(1);
            for (const onlinetest::Event& e : TakeEvents()) seen.push_back(e.id);
            for (int32_t s : seen)
                if (s == id) return seen.clear(), true;
            if (other) other->Pump();
            poll(nullptr, 0, 1);
        }
        return false;
    }
    // Ids taken from the handler and not yet matched. A match clears the whole list, including ids
    // that came before or with it, so a later wait for the same id needs a new event; a timeout
    // keeps the list.
    std::vector<int32_t> seen;
};

TEST_F(ServerEndToEnd, SessionStartSixHundredStepsAndAResumeFromTheStayingPlayersState)
{
    // Port 0 lets the system choose a free port, which is why it has to be read back from the
    // output; the period of 1 is what InputPeriodValue must show once the session is there.
    ServerProcess server({"--host", "127.0.0.1", "--port", "0", "--period", "1", "--game-only"});
    ASSERT_GT(server.Port(), 0) << "kavrim-server did not report its port";
    Register('A', {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});

    auto* record = static_cast<Kavrim::OnlineServerRecord*>(ScriptRuntime::NewObject(AppClass("OnlineServerRecord")));
    record->host = Text("127.0.0.1");
    record->port = server.Port();
    record->token = Text("match-e2e");
    Call(clientClass, "DispatchReply", client, {record});
    ASSERT_TRUE(FrameUntil(1));
    int32_t number = 0;
    Call(clientClass, "SendSessionRequest", client, {Text("online"), &number});
    ASSERT_TRUE(FrameUntil(4));
    const std::string myId = ScriptRuntime::StringToUtf8(client->PlayerId);
    EXPECT_EQ(client->InputPeriodValue(), 1);

    RawWireClient other;
    ASSERT_TRUE(other.Connect("127.0.0.1", server.Port()));
    pb::NetReq10 join;
    join.set_field1("match-e2e");
    ASSERT_TRUE(other.Send(1, 0, &join));
    WirePacket p;
    ASSERT_TRUE(other.NextOf(1, 0, p));
    pb::NetReply0 accepted;
    ASSERT_TRUE(accepted.ParseFromString(p.payload));
    ASSERT_TRUE(accepted.field1());
    const std::string otherId = accepted.field3();
    EXPECT_NE(otherId, myId);
    ASSERT_TRUE(FrameUntil(6, &other));
    EXPECT_EQ(int32_t(client->Status->field1), 3);

    Call(clientClass, "SendReady", client);
    ASSERT_TRUE(other.Send(0, 1));
    // Both start from this player's console, asked for as a lost peer's
    // state is, with no lost player named.
    ASSERT_TRUE(FrameUntil(9));
    ASSERT_TRUE(client->TakeStateUploadRequest());
    // The bytes 41 42 are "AB" in ASCII, so the start that reaches the bare client must carry "AB"
    // at frame 0.
    const onlinetest::Bytes console = onlinetest::Hex("41 42");
    int32_t atStart = 0;
    Call(clientClass, "SendStateUpload", client, {ByteArray(console), &atStart});
    ASSERT_TRUE(other.NextOf(0, 2, p));
    pb::NetData2 first;
    ASSERT_TRUE(first.ParseFromString(p.payload));
    EXPECT_EQ(first.field1(), 0);
    EXPECT_EQ(first.field2(), "AB");

    const onlinetest::Bytes myPad = onlinetest::Hex("01 00 00 00 00 00 00 00 00 00 00 02");
    pb::NetReq03 otherPad;
    // The explicit length 12 is needed: built from the literal alone, the string would end at its
    // first zero byte and hold 1 byte.
    otherPad.set_field1(std::string("\x03\0\0\0\0\0\0\0\0\0\0\x04", 12));
    // The runner: frames in order, each once its input is known.
    int32_t frame = 0;
    int steps = 0;
    bool started = false, sentPads = false;
    std::string seenByClient, seenByOther;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (steps < 600 && std::chrono::steady_clock::now() < end)
    {
        RunFrames(1);
        Call(clientClass, "ProcessFramePackets", client);
        for (const onlinetest::Event& e : TakeEvents()) started |= e.id == 11;
        // Pads go out once, after event 11. Each has its own first and last byte, so the checks
        // can tell the two players apart and see whether the 12 bytes arrive in order.
        if (started && !sentPads)
        {
            Call(clientClass, "SendPad", client, {ByteArray(myPad)});
            ASSERT_TRUE(other.Send(0, 3, &otherPad));
            sentPads = true;
        }
        for (;;)
        {
            // A null result ends the loop with `frame` unchanged, so the same frame is asked for
            // on the next pass. `frame` therefore ends up as the number of the next frame to take,
            // which later labels the uploaded state.
            auto* input = started ? static_cast<Kavrim::NetData*>(Call(clientClass, "TakeFrameInput", client, {&frame})) : nullptr;
            if (!input) break;
            if (input->field2) seenByClient += "p1@" + std::to_string(frame) + " ";
            if (input->field3) seenByClient += "p2@" + std::to_string(frame) + " ";
            ++frame;
        }
        other.Pump();
        // A timeout of 0 takes what has already come without holding up the online client's
        // frames, and the bound inside the loop keeps the count from passing 600.
        while (steps < 600 && other.NextOf(0, 0, p, 0))
        {
            ++steps;
            if (servertest::DescribeStep(p) != "00") seenByOther += servertest::DescribeStep(p) + " ";
        }
        poll(nullptr, 0, 1);
    }
    ASSERT_EQ(steps, 600);
    EXPECT_NE(seenByClient.find("p1@"), std::string::npos) << seenByClient;
    EXPECT_NE(seenByClient.find("p2@"), std::string::npos) << seenByClient;
    EXPECT_NE(seenByOther.find("p1=010000000000000000000002"), std::string::npos) << seenByOther;
    EXPECT_NE(seenByOther.find("p2=030000000000000000000004"), std::string::npos) << seenByOther;
    EXPECT_GT(frame, 0);

    // The other player goes; the server asks this one for its state.
    other.Close();
    // The stepping loop took its events directly, not through `seen`, and the earlier wait for 9
    // cleared the list, so this needs a second event 9.
    ASSERT_TRUE(FrameUntil(9));
    ASSERT_TRUE(client->TakeStateUploadRequest());
    const onlinetest::Bytes state = onlinetest::Hex("51 52 53 54");
    Call(clientClass, "SendStateUpload", client, {ByteArray(state), &frame});

    RawWireClient back;
    ASSERT_TRUE(back.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(back.Send(1, 0, &join));
    ASSERT_TRUE(back.NextOf(1, 0, p));
    ASSERT_TRUE(accepted.ParseFromString(p.payload));
    EXPECT_TRUE(accepted.field1());
    EXPECT_EQ(accepted.field3(), otherId) << "the returning player takes its place again";
    ASSERT_TRUE(back.NextOf(0, 2, p));
    pb::NetData2 start;
    ASSERT_TRUE(start.ParseFromString(p.payload));
    // The returning player must start at the frame the upload was labelled with and from its
    // bytes: 51 52 53 54 is "QRST".
    EXPECT_EQ(start.field1(), frame);
    EXPECT_EQ(start.field2(), "QRST");

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The staying client must go back to the state it sent as well, so that both go on from the
    // same frame and bytes.
    while (client->get_ResumePending() == 0 && std::chrono::steady_clock::now() < until)
    {
        RunFrames(1);
        Call(clientClass, "ProcessFramePackets", client);
        back.Pump();
        poll(nullptr, 0, 1);
    }
    ASSERT_EQ(client->get_ResumePending(), 1);
    EXPECT_EQ(client->get_ResumeFrame(), frame);
    EXPECT_EQ(BytesOf(client->get_ResumeState()), state);

    // The server has ended before its log is read, so the searches see everything it wrote there.
    const std::string log = server.StopAndReadLog();
    EXPECT_NE(log.find("player " + otherId + " lost"), std::string::npos) << log;
    EXPECT_EQ(log.find("match-e2e"), std::string::npos) << "the token reached the log:\n" << log;
}
} // namespace
