#include "Runtime/Web/NetworkManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>


void PingRecord::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    ++m_References;
}

void PingRecord::Release()
{
    bool last = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        last = --m_References == 0;
    }
    if (last)
        delete this;
}

int32_t PingRecord::GetTime()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Time;
}

bool PingRecord::IsDone()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Done;
}

void PingRecord::SetResult(int32_t milliseconds)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Time = milliseconds;
    m_Done = true;
}

namespace
{
constexpr size_t kEchoSize = 64; // header and payload
constexpr int kReplyWaitMs = 1000;

uint16_t Checksum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (size & 1)
        sum += uint32_t(bytes[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// The ping thread: one at a time, in queue order, for the life of the process.
class PingThread
{
public:
    void Queue(PingRecord* record)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(record);
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Changed.notify_one();
    }

    ~PingThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
            m_Changed.notify_one();
        }
        if (m_Thread.joinable())
            m_Thread.join();
        for (PingRecord* record : m_Queue)
            record->Release();
    }

    std::atomic<PingSender> sender{nullptr};

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), "Ping");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
            if (m_Stopping)
                return;
            PingRecord* record = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            PingSender send = sender.load();
            record->SetResult((send != nullptr ? send : &SendIcmpEcho)(record->GetAddress()));
            record->Release();
            lock.lock();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<PingRecord*> m_Queue;
    std::thread m_Thread;
    bool m_Stopping = false;
};

PingThread& GetPingThread()
{
    static PingThread thread;
    return thread;
}
} // namespace

namespace NetworkManager
{
void QueuePing(PingRecord* record)
{
    record->Retain();
    GetPingThread().Queue(record);
}

void SetPingSender(PingSender sender)
{
    GetPingThread().sender.store(sender);
}

core::string GetIPAddress(int32_t)
{
    return core::string();
}

int32_t GetPlayerIndex()
{
    return 0;
}
} // namespace NetworkManager

int32_t SendIcmpEcho(const core::string& address)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return -1;
    sockaddr_in target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);

    // An unprivileged echo socket where the system allows one, else a raw one.
    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return -1;
    static std::atomic<uint16_t> s_Sequence{1};
    const uint16_t sequence = s_Sequence.fetch_add(1);
    const uint16_t identifier = uint16_t(getpid());
    uint8_t packet[kEchoSize] = {};
    icmphdr header = {};
    header.type = ICMP_ECHO;
    header.un.echo.id = htons(identifier);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet, &header, sizeof header);
    for (size_t i = sizeof header; i < kEchoSize; ++i)
        packet[i] = uint8_t(i);
    const uint16_t sum = Checksum(packet, kEchoSize);
    std::memcpy(packet + offsetof(icmphdr, checksum), &sum, sizeof sum);

    typedef std::chrono::steady_clock Clock;
    const Clock::time_point sent = Clock::now();
    int32_t result = -1;
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) == ssize_t(sizeof packet))
    {
        const Clock::time_point deadline = sent + std::chrono::milliseconds(kReplyWaitMs);
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                break;
            uint8_t reply[1500];
            sockaddr_in from = {};
            socklen_t fromSize = sizeof from;
            const ssize_t got = recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got <= 0)
                continue;
            size_t at = 0;
            if (raw)
            {
                // A raw socket hands over the IP header too.
                at = size_t(reply[0] & 0x0f) * 4;
            }
            if (size_t(got) < at + sizeof(icmphdr) || from.sin_addr.s_addr != target.sin_addr.s_addr)
                continue;
            icmphdr answer;
            std::memcpy(&answer, reply + at, sizeof answer);
            // The kernel chooses a datagram socket's identifier: the sequence tells.
            if (answer.type != ICMP_ECHOREPLY || ntohs(answer.un.echo.sequence) != sequence ||
                (raw && ntohs(answer.un.echo.id) != identifier))
                continue;
            result = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
            break;
        }
    }
    close(fd);
    return result;
}

core::string GetLocalIP()
{
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0)
    {
        for (ifaddrs* a = list; a; a = a->ifa_next)
        {
            const bool up = (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK);
            if (!up || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
                continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                break;
        }
        freeifaddrs(list);
    }
    return core::string(text);
}
