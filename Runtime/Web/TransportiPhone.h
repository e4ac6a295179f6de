// The transport of web requests and of the legacy download object: one
// transmission at a time (the first request, then each followed redirect) as a
// host connection (Classes/Voror/WWWConnection.h), whose callbacks come back on
// the host's transfer threads as a status, response headers, data for the
// download handler, body progress for the upload handler and an error code of
// the web request error table.
//
// Two modes. Web requests start with manual redirects: Start blocks until the
// connection has ended and returns its result; their own finish step completes
// the download handler. The legacy download object starts without them and
// with no time-out (kNoTimeout), so Start returns at once and the transport
// completes the download handler when the connection ends.
//
// A time-out ends the transmission at its deadline with 14 (status -1001),
// whether or not data is arriving. After Abort or a time-out the transport
// stays aborted and every later Start returns 17.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/String.h"
#include "Runtime/Web/HeaderHelper.h"

class DownloadHandler;
class UploadHandler;
struct ResponseRecord;
struct HostWWWConnection;

class TransportiPhone
{
public:
    // Milliseconds that mean "no time-out" and, with a download handler, that
    // the transport completes it at the end of the connection.
    static constexpr uint64_t kNoTimeout = UINT64_MAX;

    TransportiPhone() = default;
    ~TransportiPhone();
    TransportiPhone(const TransportiPhone&) = delete;
    TransportiPhone& operator=(const TransportiPhone&) = delete;

    // One transmission. method: 0 GET, 1 POST, 2 PUT, 3 HEAD, 4 the custom
    // method, other values are sent as "unknown". A timeout of 0 means none.
    // The two options are accepted and not used. The body is the upload
    // handler's remaining bytes, read whole before the connection starts. The
    // response record gets the status and the headers. Returns the error code
    // (with manual redirects, the transmission's result; without, the start's
    // own: 0 once the connection runs).
    int32_t Start(const core::string& url, uint64_t timeoutMilliseconds, int32_t method, const core::string& customMethod,
                  bool option1, bool option2, const HeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
                  ResponseRecord* response, bool manualRedirect);
    // Start with manual redirects: the web request's transmit step.
    int32_t Send(const core::string& url, uint64_t timeoutMilliseconds, int32_t method, const core::string& customMethod,
                 bool option1, bool option2, const HeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
                 ResponseRecord* response)
    {
        return Start(url, timeoutMilliseconds, method, customMethod, option1, option2, headers, upload, download, response, true);
    }
    // Any thread: 17, and the transport stays aborted; cancels the connection
    // (a transfer blocked in a script download handler wakes first).
    void Abort();
    // Until the connection has ended.
    void Wait();
    int32_t WaitForResult();
    void WaitAndClose();
    void ReleaseConnection();
    bool IsDone();

    // The response's status, -1 without a response record.
    int64_t GetStatusCode() const;
    int32_t GetError() const { return m_ErrorCode.load(std::memory_order_acquire); }
    core::string GetErrorMessage() const;

    static int32_t MapPlatformError(int32_t platformCode);
    static const char* GetMethodText(int32_t method, const core::string& customMethod);

    // The host connection's callbacks (its transfer thread).
    void OnResponse(int32_t status, const char* headerText, int32_t expectedLength);
    void OnReceiveData(const void* bytes, int32_t length, int32_t expectedLength);
    // The host's name for OnReceiveData.
    void OnData(const void* bytes, int32_t length, int32_t expectedLength) { OnReceiveData(bytes, length, expectedLength); }
    void OnSendProgress(int64_t totalBytesWritten);
    void OnError(int32_t platformCode, const char* message);
    void OnFinished();

private:
    friend class TransportDeadlines;
    // True when the transmission has timed out (now, or earlier).
    bool CheckTimeout();
    void TimeOut();
    void CancelConnection();
    // The status, message and mapped code of a platform error.
    void ReportError(int32_t platformCode, const char* message);

    std::atomic<UploadHandler*> m_UploadHandler{nullptr};
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    std::atomic<ResponseRecord*> m_Response{nullptr};
    mutable std::mutex m_MessageMutex;
    core::string m_ErrorMessage;
    // Guards replacing, cancelling and releasing the connection; callbacks,
    // which only run while it lives, read it without the lock.
    std::mutex m_ConnectionMutex;
    std::atomic<HostWWWConnection*> m_Connection{nullptr};
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_CompleteOnFinish{false};
    std::atomic<bool> m_TimedOut{false};
    std::atomic<int32_t> m_ErrorCode{0};
    double m_StartTime = 0;
    double m_TimeoutSeconds = 0;
};
