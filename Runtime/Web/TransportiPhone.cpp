#include "Runtime/Web/TransportiPhone.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "Classes/Voror/WWWConnection.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestErrors.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double SecondsNow()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

TransportiPhone& TransportOf(void* udata)
{
    return *static_cast<TransportiPhone*>(udata);
}

const HostWWWCallbacks kHostCallbacks = {
    [](void* u, int32_t code, const char* message) { TransportOf(u).OnError(code, message); },
    [](void* u, int32_t status, int32_t expectedLength, const char* headerText) { TransportOf(u).OnResponse(status, headerText, expectedLength); },
    [](void* u, const void* bytes, int32_t length, int32_t expectedLength) { TransportOf(u).OnData(bytes, length, expectedLength); },
    [](void* u, int64_t bytesSent, int64_t) { TransportOf(u).OnSendProgress(bytesSent); },
    [](void* u) { TransportOf(u).OnFinished(); },
};

struct PlatformErrorMapping
{
    int32_t platformCode;
    int32_t errorCode;
};

// The platform's URL-loading and network-stack codes, and the HTTP-level ones.
const PlatformErrorMapping kPlatformErrors[] = {
    {-999, kWebErrorAborted},
    {-1000, kWebErrorUnknown},
    {-1001, kWebErrorTimeout},
    {-1002, kWebErrorUnknown},
    {-1003, kWebErrorCannotResolveHost},
    {-1004, kWebErrorCannotConnectToHost},
    {-1005, kWebErrorUnknown},
    {-1006, kWebErrorUnknown},
    {-1007, kWebErrorTooManyRedirects},
    {-1008, kWebErrorUnknown},
    {-1009, kWebErrorNoInternetConnection},
    {-1010, kWebErrorInvalidRedirect},
    {-1011, kWebErrorUnknown},
    {-1012, kWebErrorUnknown},
    {-1013, kWebErrorUnknown},
    {-1014, kWebErrorUnknown},
    {-1015, kWebErrorUnrecognizedContentEncoding},
    {-1016, kWebErrorUnrecognizedContentEncoding},
    {-1102, kWebErrorReadError},
    {-1200, kWebErrorSSLCannotConnect},
    {-1201, kWebErrorSSLCertificateError},
    {-1202, kWebErrorSSLCertificateError},
    {-1203, kWebErrorSSLCertificateError},
    {-1204, kWebErrorSSLCertificateError},
    {-1205, kWebErrorSSLCertificateError},
    {-1206, kWebErrorSSLCertificateError},
    {-3003, kWebErrorWriteError},
    {-72007, kWebErrorTimeout},
    {300, kWebErrorSSLNotSupported},
    {301, kWebErrorUnknown},
    {302, kWebErrorUnknown},
    {303, kWebErrorHeaderNameContainsInvalidCharacters},
    {304, kWebErrorUnknown},
    {305, kWebErrorMalformattedUrl},
    {306, kWebErrorCannotResolveProxy},
    {122, kWebErrorLoginFailed},
};
} // namespace

// Ends transmissions at their deadlines on a thread of its own, so a server
// that sends nothing at all still times out. Remove waits for a time-out it is
// running for that transport, so a transport never goes while it runs.
class TransportDeadlines
{
public:
    static TransportDeadlines& Get()
    {
        // Lives as long as the process: its thread may be waiting when it ends.
        static TransportDeadlines* deadlines = new TransportDeadlines();
        return *deadlines;
    }

    void Add(TransportiPhone* transport, Clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_ThreadStarted)
        {
            m_ThreadStarted = true;
            std::thread([this] { Loop(); }).detach();
        }
        m_Entries.emplace(deadline, transport);
        m_Changed.notify_all();
    }

    void Remove(TransportiPhone* transport)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (auto it = m_Entries.begin(); it != m_Entries.end();)
            it = it->second == transport ? m_Entries.erase(it) : std::next(it);
        m_Changed.wait(lock, [&] { return m_Firing != transport; });
    }

private:
    void Loop()
    {
        pthread_setname_np(pthread_self(), "WebDeadlines");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            if (m_Entries.empty())
            {
                m_Changed.wait(lock);
                continue;
            }
            auto first = m_Entries.begin();
            if (Clock::now() < first->first)
            {
                m_Changed.wait_until(lock, first->first);
                continue;
            }
            TransportiPhone* transport = first->second;
            m_Entries.erase(first);
            m_Firing = transport;
            lock.unlock();
            transport->TimeOut();
            lock.lock();
            m_Firing = nullptr;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::multimap<Clock::time_point, TransportiPhone*> m_Entries;
    TransportiPhone* m_Firing = nullptr;
    bool m_ThreadStarted = false;
};

TransportiPhone::~TransportiPhone()
{
    ReleaseConnection();
}

int32_t TransportiPhone::MapPlatformError(int32_t platformCode)
{
    for (const PlatformErrorMapping& m : kPlatformErrors)
        if (m.platformCode == platformCode)
            return m.errorCode;
    return kWebErrorUnknown;
}

const char* TransportiPhone::GetMethodText(int32_t method, const core::string& customMethod)
{
    switch (method)
    {
    case 0: return "GET";
    case 1: return "POST";
    case 2: return "PUT";
    case 3: return "HEAD";
    case 4: return customMethod.c_str();
    default: return "unknown";
    }
}

int32_t TransportiPhone::Start(const core::string& url, uint64_t timeoutMilliseconds, int32_t method, const core::string& customMethod,
                               bool, bool, const HeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
                               ResponseRecord* response, bool manualRedirect)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    // The previous transmission's callbacks are over once it is released.
    ReleaseConnection();
    m_StartTime = SecondsNow();
    m_TimeoutSeconds = double(timeoutMilliseconds) / 1000.0;
    const bool timed = timeoutMilliseconds != 0 && timeoutMilliseconds != kNoTimeout;

    HostWWWHeaders hostHeaders;
    if (headers != nullptr)
        for (const auto& [name, value] : *headers)
            hostHeaders.emplace_back(std::string(name.c_str(), name.size()), std::string(value.c_str(), value.size()));

    m_UploadHandler.store(upload, std::memory_order_release);
    m_DownloadHandler.store(download, std::memory_order_release);
    m_Response.store(response, std::memory_order_release);
    m_CompleteOnFinish.store(timeoutMilliseconds == kNoTimeout && download != nullptr, std::memory_order_release);
    m_ErrorCode.store(kWebErrorOK, std::memory_order_release);

    HostWWWConnection* connection;
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        // An Abort that came before this point finds no connection to cancel.
        if (m_Aborted.load(std::memory_order_acquire))
            return kWebErrorAborted;
        connection = HostWWWCreateRequest(kHostCallbacks, this, GetMethodText(method, customMethod), hostHeaders, url.c_str());
        m_Connection.store(connection, std::memory_order_release);
    }

    uint8_t* body = nullptr;
    uint64_t bodyLength = 0;
    if (upload != nullptr)
    {
        const uint64_t remaining = upload->GetRemaining();
        if (remaining > UINT32_MAX)
            return m_ErrorCode = kWebErrorFailedToSendData; // more than one connection can carry
        if (remaining != 0)
        {
            body = static_cast<uint8_t*>(AllocateMemory(size_t(remaining), 16, kMemWebRequest, kAllowFailure, "", __LINE__));
            if (body == nullptr)
                return m_ErrorCode = kWebErrorOutOfMemory;
        }
        while (bodyLength < remaining)
        {
            const uint64_t n = upload->Read(body + bodyLength, 1, remaining - bodyLength);
            if (n == UploadHandler::kReadFailed)
            {
                FreeMemory(body, kMemWebRequest);
                return kWebErrorAborted;
            }
            if (n == 0)
                break;
            bodyLength += std::min(n, remaining - bodyLength);
        }
    }

    if (timed)
        TransportDeadlines::Get().Add(this, Clock::now() + std::chrono::milliseconds(timeoutMilliseconds));
    const uint64_t platformTimeout = timeoutMilliseconds == kNoTimeout ? kNoTimeout : timeoutMilliseconds / 1000;
    HostWWWSendRequest(connection, bodyLength != 0 ? body : nullptr, uint32_t(bodyLength), manualRedirect, platformTimeout);
    // The connection has ended: a time-out running now has finished once this returns.
    if (timed && manualRedirect)
        TransportDeadlines::Get().Remove(this);
    FreeMemory(body, kMemWebRequest);
    // Without manual redirects the connection is still running: an HTTP error
    // it has already reported belongs to the transmission (read through
    // GetError), not to the start, or a fast 404 would look like a refusal.
    return manualRedirect ? m_ErrorCode.load(std::memory_order_acquire) : int32_t(kWebErrorOK);
}

void TransportiPhone::Abort()
{
    // Before the cancel: a transmission waiting in Start returns the moment it
    // is cancelled, and callbacks leave the code alone once aborted.
    m_ErrorCode.store(kWebErrorAborted, std::memory_order_release);
    m_Aborted.store(true, std::memory_order_release);
    // The host's cancel waits for a running callback, which may be blocked on
    // a script handler's full ring that only the caller's thread would empty.
    if (DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire))
        download->OnAbort();
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        if (HostWWWConnection* connection = m_Connection.load(std::memory_order_acquire))
            HostWWWCancel(connection);
    }
}

void TransportiPhone::CancelConnection()
{
    if (HostWWWConnection* connection = m_Connection.load(std::memory_order_acquire))
        HostWWWCancel(connection);
}

void TransportiPhone::Wait()
{
    HostWWWConnection* connection;
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        connection = m_Connection.load(std::memory_order_acquire);
    }
    // Only the waiting side releases the connection, so it stays while waited on.
    if (connection != nullptr)
        HostWWWWaitForCompletion(connection);
}

int32_t TransportiPhone::WaitForResult()
{
    Wait();
    return GetError();
}

void TransportiPhone::WaitAndClose()
{
    Wait();
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    CancelConnection();
}

void TransportiPhone::ReleaseConnection()
{
    // A time-out must not run on a connection about to go.
    TransportDeadlines::Get().Remove(this);
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    if (HostWWWConnection* connection = m_Connection.exchange(nullptr, std::memory_order_acq_rel))
        HostWWWDestroy(connection);
}

bool TransportiPhone::IsDone()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    HostWWWConnection* connection = m_Connection.load(std::memory_order_acquire);
    return connection == nullptr || HostWWWGetRequest(connection);
}

int64_t TransportiPhone::GetStatusCode() const
{
    const ResponseRecord* response = m_Response.load(std::memory_order_acquire);
    return response != nullptr ? response->status.GetStatusCode() : -1;
}

core::string TransportiPhone::GetErrorMessage() const
{
    std::lock_guard<std::mutex> lock(m_MessageMutex);
    return m_ErrorMessage;
}

bool TransportiPhone::CheckTimeout()
{
    if (m_TimedOut.load(std::memory_order_acquire))
        return true;
    if (m_TimeoutSeconds <= 0 || SecondsNow() - m_StartTime < m_TimeoutSeconds)
        return false;
    TimeOut();
    return true;
}

void TransportiPhone::TimeOut()
{
    // A transmission that ended before its deadline keeps its result.
    HostWWWConnection* connection = m_Connection.load(std::memory_order_acquire);
    if (connection == nullptr || HostWWWGetRequest(connection))
        return;
    if (m_TimedOut.exchange(true, std::memory_order_acq_rel))
        return;
    // The result first: whoever waits for the connection reads it the moment
    // the cancel ends the wait, and callbacks change nothing once aborted.
    m_Aborted.store(true, std::memory_order_release);
    m_ErrorCode.store(kWebErrorAborted, std::memory_order_release);
    ReportError(-1001, "The connection timed out.");
    if (DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire))
        download->OnAbort();
    // From a callback the host lets its own transfer be cancelled; from the
    // deadline thread the cancel waits for a running callback to return.
    CancelConnection();
}

void TransportiPhone::OnResponse(int32_t status, const char* headerText, int32_t expectedLength)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return;
    ResponseRecord* response = m_Response.load(std::memory_order_acquire);
    DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire);
    if (response != nullptr)
        response->status.SetStatusCode(status);
    if (headerText != nullptr)
    {
        if (response != nullptr)
            HeaderHelper::ParseHeaderText(response->headers, headerText);
        if (download != nullptr)
            download->SetHeadersReceived();
    }
    if (expectedLength > 0 && download != nullptr)
        download->OnReceiveContentLength(uint64_t(expectedLength));
}

void TransportiPhone::OnReceiveData(const void* bytes, int32_t length, int32_t expectedLength)
{
    if (m_Aborted.load(std::memory_order_acquire) || CheckTimeout())
        return;
    // A redirect's own body is not the content.
    if (StatusHelper::IsRedirectStatus(GetStatusCode()))
        return;
    DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire);
    if (download == nullptr || length <= 0)
        return;
    // Announced before every chunk; 0 would only mean "unknown".
    if (expectedLength > 0)
        download->OnReceiveContentLength(uint64_t(expectedLength));
    if (download->OnReceiveData(bytes, size_t(length)) < size_t(length))
    {
        // A handler that cannot hold the data (out of memory) ends the transfer with its error,
        // unless an abort woke it: an abort keeps its own code.
        const int32_t error = download->GetErrorCode();
        if (!IsWebRequestSuccess(error) && !m_Aborted.exchange(true, std::memory_order_acq_rel))
        {
            m_ErrorCode.store(error, std::memory_order_release);
            CancelConnection();
        }
    }
}

void TransportiPhone::OnSendProgress(int64_t totalBytesWritten)
{
    if (CheckTimeout())
        return;
    if (UploadHandler* upload = m_UploadHandler.load(std::memory_order_acquire))
        upload->OnBytesSent(totalBytesWritten);
}

void TransportiPhone::OnError(int32_t platformCode, const char* message)
{
    if (!m_Aborted.load(std::memory_order_acquire))
        ReportError(platformCode, message);
}

void TransportiPhone::ReportError(int32_t platformCode, const char* message)
{
    if (ResponseRecord* response = m_Response.load(std::memory_order_acquire))
        response->status.SetStatusCode(platformCode);
    if (message != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_MessageMutex);
        m_ErrorMessage = message;
    }
    m_ErrorCode.store(MapPlatformError(platformCode), std::memory_order_release);
}

void TransportiPhone::OnFinished()
{
    DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire);
    if (m_CompleteOnFinish.exchange(false, std::memory_order_acq_rel) && download != nullptr)
        download->OnCompleteContent();
    m_DownloadHandler.store(nullptr, std::memory_order_release);
}
