/*
 * Runs an online client component inside the app's test kit and records what its handlers receive.
 * SetUp creates the component and wakes it, Register attaches EventProbe objects as handlers, and
 * packets come in through Inject or from a connected peer. The probes append to g_Events, which
 * TakeEvents empties. That list and g_KeptObjects are file-wide, so SetUp clears both before a
 * test starts.
 */
#include "tests/scripts/app/online/support/OnlineClientKit.h"

#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/support/EngineDouble.h"

namespace
{
std::vector<onlinetest::Event> g_Events;
int g_KeptObjects = 0;

// The script class behind the handlers. The name is a character kept in an int32_t field and
// narrowed back to char when an event is recorded.
struct EventProbe : ScriptRuntime::Object
{
    int32_t name;

    // Turns the argument into text at once, so an event holds no reference to a script object. A
    // boxed 7 becomes "int:7"; a class without a case of its own gives its full name.
    void Handle(int32_t id, ScriptRuntime::Object* argument)
    {
        std::string text = "null";
        if (argument)
        {
            ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(argument);
            const std::string kind = ScriptRuntime::GetClassFullName(k);
            if (kind == "System.String") text = "text:" + ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(argument));
            else if (kind == "System.Boolean") text = *static_cast<bool*>(ScriptRuntime::Unbox(argument)) ? "bool:true" : "bool:false";
            else if (kind == "System.Int32") text = "int:" + std::to_string(*static_cast<int32_t*>(ScriptRuntime::Unbox(argument)));
            else text = kind;
        }
        // With no client instance, the event is recorded as not on the main thread.
        g_Events.push_back({char(name), id, text, Kavrim::OnlineClient::s_Instance && Kavrim::OnlineClient::s_Instance->IsMainThread()});
    }
};

void KeepOnLoad(ScriptRuntime::Object*) { ++g_KeptObjects; }
} // namespace

namespace onlinetest
{
int64_t& ManualOnlineClock::Now()
{
    // Static because the clock callback captures nothing. It keeps its value from one test to the
    // next within a process, so tests should rely on differences. At this start value the app's
    // clock reads 1764403200000.
    static int64_t now = 63'900'000'000'000; // a day in 2025, in milliseconds since 0001-01-01
    return now;
}
// The app's clock counts from 1970-01-01, 62135596800000 ms after 0001-01-01.
ManualOnlineClock::ManualOnlineClock() { Kavrim::SetAppClock([] { return Now() - 62'135'596'800'000; }); }
ManualOnlineClock::~ManualOnlineClock() { Kavrim::SetAppClock(nullptr); }
} // namespace onlinetest

void OnlineClientTest::DefineTestClasses(ScriptRuntime::ModuleBuilder& m)
{
    // The names given here are the ones Handler looks up, so both places must change together.
    m.DefineClass<EventProbe>("OnlineTests", "EventProbe")
        .Field("name", &EventProbe::name)
        .Method<&EventProbe::Handle>("Handle", {"id", "argument"});
}

void OnlineClientTest::SetUp()
{
    g_Events.clear();
    g_KeptObjects = 0;
    OnlineTest::SetUp();
    // A fatal assertion in the base SetUp just returns from that function, so the failure has to
    // be checked here before its results are used.
    if (HasFatalFailure()) return;
    // Installed before Awake is sent, so that the call counted below is caught.
    EngineDouble::Add<&KeepOnLoad>("VororEngine.Object::DontDestroyOnLoad");
    clientClass = AppClass("OnlineClient");
    client = static_cast<Kavrim::OnlineClient*>(world.AddComponent(world.NewGameObject("Online"), clientClass));
    EngineDouble::Send(client, "Awake");
    ASSERT_EQ(Kavrim::OnlineClient::get_Instance(), client);
    ASSERT_EQ(g_KeptObjects, 1) << "the client's object survives scene loads";
}

void OnlineClientTest::TearDown()
{
    // The client is null when SetUp stopped early. OnDestroy goes out while the handles and the
    // base kit are still in place.
    if (client) EngineDouble::Send(client, "OnDestroy");
    for (uint32_t h : m_Handles) ScriptRuntime::FreeGCHandle(h);
    m_Handles.clear();
    OnlineTest::TearDown();
}

ScriptRuntime::DelegateObject* OnlineClientTest::Handler(char name)
{
    ScriptRuntime::Class* probeClass = AppClass("EventProbe", "OnlineTests");
    // The cache outlives a single call, so a new domain generation empties it before a pointer
    // from the earlier domain can be handed out.
    static std::vector<std::pair<char, EventProbe*>> probes;
    static uint32_t generation = 0;
    if (generation != ScriptRuntime::GetDomainGeneration())
    {
        probes.clear();
        generation = ScriptRuntime::GetDomainGeneration();
    }
    EventProbe* probe = nullptr;
    for (auto& [n, p] : probes)
        if (n == name) probe = p;
    if (!probe)
    {
        probe = static_cast<EventProbe*>(ScriptRuntime::NewObject(probeClass));
        probe->name = name;
        // The strong handle keeps the probe alive for the raw pointer in the cache until TearDown
        // frees it.
        m_Handles.push_back(ScriptRuntime::NewGCHandle(probe, ScriptRuntime::kHandleStrong));
        probes.emplace_back(name, probe);
    }
    // A new delegate each time: handlers compare by target and method.
    return ScriptRuntime::NewDelegate(AppClass("NetEventHandler"), probe, ScriptRuntime::FindMethod(probeClass, "Handle", 2));
}

// Makes one RegisterHandler call for all the ids: {4, 5} becomes a script Int32 array of length 2.
void OnlineClientTest::Register(char name, std::initializer_list<int32_t> ids)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), intptr_t(ids.size()));
    int i = 0;
    for (int32_t id : ids) ScriptRuntime::ArrayAt<int32_t>(a, i++) = id;
    Call(clientClass, "RegisterHandler", client, {Handler(name), a});
}

std::vector<onlinetest::Event> OnlineClientTest::TakeEvents()
{
    std::vector<onlinetest::Event> out;
    out.swap(g_Events);
    return out;
}

std::string OnlineClientTest::TakeEventText()
{
    std::string s;
    for (const onlinetest::Event& e : TakeEvents())
    {
        if (!s.empty()) s += ' ';
        // A char plus a std::string concatenates, so handler 'A', id 4 and a null argument give
        // "A4:null".
        s += e.handler + std::to_string(e.id) + ":" + e.argument;
    }
    return s;
}

// A null payload makes a packet without one, while an empty vector makes a packet that has a
// payload of size 0. The string overload takes the second path even for "".
void OnlineClientTest::Inject(int category, int type, const onlinetest::Bytes* payload)
{
    const uint8_t typeByte = OnlineWire::MakeTypeByte(category, type);
    client->SocketClient->Enqueue(Kavrim::NetPacket::Make(typeByte, payload ? payload->data() : nullptr,
                                                          payload ? payload->size() : 0, payload != nullptr));
}

void OnlineClientTest::Inject(int category, int type, const std::string& payload)
{
    const onlinetest::Bytes bytes(payload.begin(), payload.end());
    Inject(category, type, &bytes);
}

ScriptRuntime::ExceptionObject* OnlineClientTest::UpdateClient() { return CallRaising(clientClass, "Update", client); }

bool OnlineClientTest::ConnectToPeer()
{
    if (!peer.Listening()) return false;
    int32_t port = peer.Port();
    Call(clientClass, "Connect", client, {Text(peer.Host()), &port});
    if (!peer.Accept()) return false;
    // The peer can accept before the client has noticed its own connection, so its state is polled
    // before Update runs.
    if (!onlinetest::WaitUntil([&] { return client->SocketClient->get_State() == Kavrim::kSocketConnected; })) return false;
    return UpdateClient() == nullptr;
}

// Parses m_PeerBytes from the start with a fresh reader in each round, until one whole packet is
// there. The bytes after that packet stay for the next call.
std::string OnlineClientTest::PeerPacket()
{
    for (;;)
    {
        OnlineWire::PacketReader reader(1 << 16);
        std::string out;
        if (reader.Feed(m_PeerBytes.data(), m_PeerBytes.size(), [&](const OnlineWire::Packet& p) {
                // Later packets in the same bytes are passed over here. The type byte always adds
                // two digits, so even the packet "00" leaves the text non-empty.
                if (!out.empty()) return;
                out = onlinetest::ToHex(&p.typeByte, 1);
                if (p.hasPayload) out += " : " + onlinetest::ToHex(p.payload, p.payloadSize);
            }) != OnlineWire::FrameError::kNone)
            return "broken";
        if (!out.empty())
        {
            // Drop exactly the first packet's bytes.
            const OnlineWire::LengthPrefix prefix = OnlineWire::ReadLengthPrefix(m_PeerBytes.data(), m_PeerBytes.size());
            // The length excludes its own prefix: a packet starting with 0f takes 1 + 15 = 16
            // bytes.
            m_PeerBytes.erase(m_PeerBytes.begin(), m_PeerBytes.begin() + ptrdiff_t(prefix.size + prefix.value));
            return out;
        }
        // Receive waits for the full count, so a single byte is requested; a larger count could
        // wait for bytes that never come.
        const onlinetest::Bytes more = peer.Receive(1, 20);
        // Also reached when the client closed the connection. A partial packet stays in
        // m_PeerBytes.
        if (more.empty()) return "";
        m_PeerBytes.insert(m_PeerBytes.end(), more.begin(), more.end());
    }
}
