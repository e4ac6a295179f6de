// The frame exchange: game starts (with and without a state to resume),
// input steps with and without payload, the frame numbering for periods 1
// and 2, and how far the known inputs run ahead. Packets go through the
// client's frame handler as the runner thread hands them over.
#include <gtest/gtest.h>

#include "online.pb.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "tests/scripts/app/online/support/OnlineClientKit.h"

namespace
{
namespace pb = kavrim::online;
using Kavrim::NetData;

class FrameExchange : public OnlineClientTest
{
protected:
    void SetUp() override
    {
        OnlineClientTest::SetUp();
        if (HasFatalFailure()) return;
        Register('A', {11});
    }
    void Frame(int type, const std::string* payload)
    {
        if (!payload) return Inject(0, type, nullptr);
        Inject(0, type, *payload);
    }
    void Process() { Call(clientClass, "ProcessFramePackets", client); }
    void Start(int32_t frame, const std::string& state = {})
    {
        pb::NetData2 start;
        start.set_field1(frame);
        if (!state.empty()) start.set_field2(state);
        const std::string payload = start.SerializeAsString();
        Frame(2, &payload);
        Process();
    }
    // An input step for the first pad, marked by its first byte.
    void Step(uint8_t mark)
    {
        pb::NetData step;
        step.set_field2(std::string(1, char(mark)) + std::string(11, '\0'));
        const std::string payload = step.SerializeAsString();
        Frame(0, &payload);
        Process();
    }
    void EmptyStep()
    {
        Frame(0, nullptr);
        Process();
    }
    // What the runner gets for the frame: "wait", "same" (the no-change
    // input) or the mark of the queued input.
    std::string Take(int32_t frame)
    {
        auto* input = static_cast<NetData*>(Call(clientClass, "GetInputsForFrame", client, {&frame}));
        if (!input) return "wait";
        if (input == client->noChangeInput) return "same";
        return input->field2 ? std::to_string(*static_cast<uint8_t*>(ScriptRuntime::ArrayData(input->field2))) : "no pad";
    }
    int32_t Ahead(int32_t frame) { return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(clientClass, "FramesQueued", client, {&frame}))); }
};

TEST_F(FrameExchange, PeriodOneMakesEachStepTheInputOfTheNextFrame)
{
    client->SetInputPeriod(1);
    Start(0);
    EXPECT_EQ(TakeEventText(), "A11:int:0");
    EXPECT_EQ(Take(0), "same");
    EXPECT_EQ(Take(1), "wait");
    Step(7);
    EXPECT_EQ(Take(1), "7");
    EXPECT_EQ(Take(2), "wait");
}

TEST_F(FrameExchange, PeriodTwoSpreadsEachStepOverTwoFrames)
{
    client->SetInputPeriod(2);
    Start(0);
    EXPECT_EQ(Take(0), "same");
    EXPECT_EQ(Take(1), "same");
    EXPECT_EQ(Take(2), "wait");
    Step(1);
    EXPECT_EQ(client->LastInputFrameValue(), 3);
    EXPECT_EQ(Take(2), "1");
    EXPECT_EQ(Take(3), "same");
    EXPECT_EQ(Take(4), "wait");
    Step(2);
    EXPECT_EQ(Take(4), "2");
}

TEST_F(FrameExchange, AStepWithoutPayloadAdvancesByThePeriodAndQueuesNothing)
{
    client->SetInputPeriod(3);
    Start(0);
    EmptyStep();
    EXPECT_EQ(client->LastInputFrameValue(), 5);
    EXPECT_EQ(Take(3), "same");
    Step(9);
    EXPECT_EQ(Take(6), "9");
}

// The start comes on the frame stream, a pause on the reply stream read on
// another thread: a pause status already in is the later news and stays.
TEST_F(FrameExchange, AStartReadAfterAPauseLeavesThePause)
{
    client->Status = Kavrim::NewNetMessage<Kavrim::NetStatus>();
    client->Status->field1 = Kavrim::NetStatusCode(5);
    Start(0);
    EXPECT_EQ(client->Status->field1, Kavrim::NetStatusCode(5));
}

TEST_F(FrameExchange, AStartWithAStateIsResumedFromItsFrame)
{
    client->SetInputPeriod(3);
    client->Status = Kavrim::NewNetMessage<Kavrim::NetStatus>();
    client->Status->field1 = Kavrim::NetStatusCode(1);
    Start(120, "state bytes");
    EXPECT_EQ(TakeEventText(), "A11:int:120");
    EXPECT_EQ(client->get_ResumePending(), 1);
    EXPECT_EQ(client->get_ResumeFrame(), 120);
    EXPECT_EQ(BytesOf(client->get_ResumeState()), onlinetest::Bytes({'s', 't', 'a', 't', 'e', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_EQ(client->LastInputFrameValue(), 122);
    EXPECT_EQ(client->Status->field1, Kavrim::NetStatusCode(4));
    // The runner takes the resume, loads the state and goes on at 121.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(clientClass, "get_stateReceived", client))), 1);
    client->set_ResumePending(0);
    EXPECT_EQ(Take(121), "same");
    EXPECT_EQ(Take(122), "same");
    EXPECT_EQ(Take(123), "wait");
    Step(4);
    EXPECT_EQ(Take(123), "4");
}

TEST_F(FrameExchange, AStartWithoutPayloadIsFrameZeroWithNothingToResume)
{
    client->SetInputPeriod(1);
    Frame(2, nullptr);
    Process();
    EXPECT_EQ(TakeEventText(), "A11:int:0");
    EXPECT_EQ(client->get_ResumePending(), 0);
    EXPECT_EQ(client->LastInputFrameValue(), 0);
}

TEST_F(FrameExchange, ASecondStartEmptiesWhatTheFirstQueued)
{
    client->SetInputPeriod(1);
    Start(0);
    Step(1);
    Step(2);
    Start(0);
    EXPECT_EQ(Take(1), "wait");
    Step(3);
    EXPECT_EQ(Take(1), "3");
}

TEST_F(FrameExchange, FramesAheadCountsFromTheLastKnownFrame)
{
    client->SetInputPeriod(1);
    Start(13);
    EXPECT_EQ(Ahead(10), 3);
    Start(9);
    EXPECT_EQ(Ahead(10), -1);
}

TEST_F(FrameExchange, AStartBelowFrameZeroIsDroppedAndOtherTypesToo)
{
    client->SetInputPeriod(1);
    Start(5);
    TakeEventText();
    Start(-1);
    Frame(1, nullptr);
    Frame(9, nullptr);
    Process();
    EXPECT_EQ(TakeEventText(), "");
    EXPECT_EQ(client->LastInputFrameValue(), 5);
}

TEST_F(FrameExchange, ADamagedStepEndsTheBatch)
{
    client->SetInputPeriod(1);
    Start(0);
    const std::string damaged("\x12\x09", 2); // field 2 runs past the end
    Frame(0, &damaged);
    Frame(0, nullptr);
    EXPECT_NE(CallRaising(clientClass, "ProcessReceived", client), nullptr);
    EXPECT_EQ(client->LastInputFrameValue(), 0);
}

TEST_F(FrameExchange, AResetEmptiesTheBufferAndKeepsTheResumeFrame)
{
    client->SetInputPeriod(1);
    Start(50, "s");
    Step(1);
    bool withEvent = false;
    Call(clientClass, "ResetSession", client, {&withEvent});
    EXPECT_EQ(client->LastInputFrameValue(), -1);
    EXPECT_EQ(client->get_ResumePending(), 0);
    EXPECT_EQ(client->get_ResumeFrame(), 50);
    EXPECT_EQ(Take(0), "wait");
}
} // namespace
