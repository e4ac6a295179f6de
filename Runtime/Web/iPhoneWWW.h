// The platform download: the legacy download object over the web transport,
// started at creation with no time-out and redirects left to the host, so the
// transport completes the download buffer when the connection ends. The
// handlers' hooks run on the host's transfer threads.
#pragma once

#include <atomic>

#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/TransportiPhone.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebRequestErrors.h"

class iPhoneWWW;

// The post bytes (copied); tells the owner the fraction sent.
class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(iPhoneWWW* owner, const void* bytes, uint64_t length)
        : UploadHandlerRaw(bytes, length), m_Owner(owner), m_Length(length) {}
    void OnBytesSent(int64_t totalBytesWritten) override;

private:
    iPhoneWWW* m_Owner;
    uint64_t m_Length;
};

// The received bytes; feeds them on to the owner's bundle stream.
class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    explicit iPhoneWWWDownloadBuffer(iPhoneWWW* owner) : m_Owner(owner) {}
    size_t OnReceiveData(const void* bytes, size_t length) override;
    // 0 takes the bundle stream's expected size.
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override;
    uint64_t GetExpectedLength() const { return m_ExpectedLength.load(std::memory_order_relaxed); }
    // Past `bytes` (0: none) the data is refused, which ends the transfer.
    void SetMaxBytes(uint64_t bytes) { m_MaxBytes.store(bytes, std::memory_order_relaxed); }
    uint64_t GetMaxBytes() const { return m_MaxBytes.load(std::memory_order_relaxed); }
    bool WentPastBound() const { return m_PastBound.load(std::memory_order_acquire); }
    int32_t GetErrorCode() const override { return WentPastBound() ? int32_t(kWebErrorWriteError) : DownloadHandlerBuffer::GetErrorCode(); }

private:
    iPhoneWWW* m_Owner;
    std::atomic<uint64_t> m_ExpectedLength{0};
    std::atomic<uint64_t> m_MaxBytes{0};
    std::atomic<bool> m_PastBound{false};
};

class iPhoneWWW : public WWW
{
public:
    iPhoneWWW(const char* url, const void* postData, int64_t postLength, const WWWHeaders& headers, bool cached,
              const Hash128& version, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return GetData(); }
    uint64_t GetSize() override;
    uint64_t GetPartialSize() override { return GetSize(); }
    double GetETA() override;
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    core::string GetError() override;
    core::string GetUrl() override { return m_Response.url; }
    core::string GetResponseHeaders() override;
    bool IsDataReady() override;
    void BlockUntilDone() override;
    Kind GetKind() const override { return kKindPlatform; }
    bool IsDownloadingDone() override;
    void SetMaxBytes(uint64_t bytes) override { m_Download->SetMaxBytes(bytes); }

    // Examines the first delivery for an archive signature once, then hands
    // the bundle stream the bytes it has not seen.
    virtual void FeedAssetBundleStream(bool final);
    virtual uint64_t GetExpectedSize() const { return m_Download->GetExpectedLength(); }

    // The handlers, for the transport and for tests that deliver by hand.
    iPhoneWWWDownloadBuffer* GetDownloadBuffer() const { return m_Download; }
    iPhoneWWWUploadHandler* GetUploadHandler() const { return m_Upload; }
    bool IsPost() const { return m_Upload != nullptr; }

    ~iPhoneWWW() override;

private:
    friend class iPhoneWWWUploadHandler;
    friend class iPhoneWWWDownloadBuffer;

    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;
    ResponseRecord m_Response;
    TransportiPhone m_Transport;
    double m_StartTime = 0;
    std::atomic<double> m_TimeRemaining{0};
    std::atomic<float> m_UploadProgress{0};
    std::atomic<bool> m_DownloadStarted{false};
    // Start refused the transfer before any connection ran.
    bool m_StartFailed = false;
};
