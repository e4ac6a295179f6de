#include "Runtime/Web/iPhoneWWW.h"

#include <string>

#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WWWBundleStream.h"
#include "Runtime/Web/WebRequestErrors.h"
#include "shims/GfxHost/GfxHost.h"

void iPhoneWWWUploadHandler::OnBytesSent(int64_t totalBytesWritten)
{
    if (m_Length != 0 && totalBytesWritten >= 0)
        m_Owner->m_UploadProgress.store(float(totalBytesWritten) / float(m_Length), std::memory_order_relaxed);
}

size_t iPhoneWWWDownloadBuffer::OnReceiveData(const void* bytes, size_t length)
{
    m_Owner->m_DownloadStarted.store(true, std::memory_order_release);
    // Counted as decoded: a small compressed answer that expands past its reader's bound stops there too.
    const uint64_t bound = GetMaxBytes();
    if (bound != 0 && (length > bound || GetDataLength() > bound - length))
    {
        m_PastBound.store(true, std::memory_order_release);
        return 0;
    }
    const size_t taken = DownloadHandlerBuffer::OnReceiveData(bytes, length);
    m_Owner->m_TimeRemaining.store(EstimateTimeRemaining(GetDataLength(), GetExpectedLength(), m_Owner->m_StartTime),
                                   std::memory_order_relaxed);
    m_Owner->FeedAssetBundleStream(false);
    return taken;
}

void iPhoneWWWDownloadBuffer::OnReceiveContentLength(uint64_t length)
{
    if (length == 0)
        if (WWWBundleStream* stream = m_Owner->GetBundleStream())
            length = stream->GetExpectedSize();
    m_ExpectedLength.store(length, std::memory_order_relaxed);
    DownloadHandlerBuffer::OnReceiveContentLength(length);
}

void iPhoneWWWDownloadBuffer::OnCompleteContent()
{
    m_Owner->FeedAssetBundleStream(true);
    DownloadHandlerBuffer::OnCompleteContent();
}

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, int64_t postLength, const WWWHeaders& headers, bool cached,
                     const Hash128& version, uint32_t crc)
    : WWW(cached, version, crc)
{
    m_StartTime = GetTimeSinceStartup();
    int32_t method = 0;
    if (postData != nullptr && postLength >= 1)
    {
        m_Upload = VR_NEW(iPhoneWWWUploadHandler, kMemWebRequest)(this, postData, uint64_t(postLength));
        method = 1;
    }
    m_Response.url = url;
    // The transport's map folds letter case: of names equal but for case, the
    // byte-wise first (upper case) is the one sent.
    HeaderMap requestHeaders;
    for (const auto& [name, value] : headers)
        if (HeaderHelper::GetHeader(requestHeaders, name) == nullptr)
            requestHeaders.emplace(name, value);
    m_Download = VR_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest)(this);
    const int32_t result = m_Transport.Start(m_Response.url, TransportiPhone::kNoTimeout, method, core::string(), false, false,
                                             &requestHeaders, m_Upload, m_Download, &m_Response, false);
    if (!IsWebRequestSuccess(result))
    {
        // Refused before a connection ran (a body no connection can carry, no memory).
        m_StartFailed = true;
        SetError(GetWebRequestErrorText(result));
        m_Download->OnCompleteContent();
    }
}

iPhoneWWW::~iPhoneWWW()
{
    // With the last reference gone nobody reads the answer: a transfer still
    // waiting for one ends here, or this wait could last for ever.
    if (!m_Transport.IsDone())
        m_Transport.Abort();
    m_Transport.WaitAndClose();
    m_Transport.ReleaseConnection();
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Download->Release();
}

const uint8_t* iPhoneWWW::GetData()
{
    return static_cast<const uint8_t*>(m_Download->GetData());
}

uint64_t iPhoneWWW::GetSize()
{
    return m_Download->GetDataLength();
}

double iPhoneWWW::GetETA()
{
    return m_Download->IsDone() ? 0 : m_TimeRemaining.load(std::memory_order_relaxed);
}

void iPhoneWWW::Cancel()
{
    m_Transport.Abort();
}

float iPhoneWWW::GetProgress()
{
    return m_Download->GetProgress();
}

float iPhoneWWW::GetUploadProgress()
{
    return m_DownloadStarted.load(std::memory_order_acquire) ? 1.f : m_UploadProgress.load(std::memory_order_relaxed);
}

core::string iPhoneWWW::GetError()
{
    if (m_Download->WentPastBound())
        return core::string(("the answer is larger than the " + std::to_string(m_Download->GetMaxBytes()) + " bytes its reader takes").c_str());
    // An answer that ended short of the length it announced (when sent as it is, not compressed) says so.
    core::string message = m_Transport.GetErrorMessage();
    const uint64_t announced = m_Download->GetExpectedLength(), size = m_Download->GetDataLength();
    if (!message.empty() && announced > size && m_Download->GetHeadersReceived() &&
        HeaderHelper::GetHeader(m_Response.headers, core::string("Content-Encoding")) == nullptr)
        return core::string(("the answer says it has " + std::to_string(announced) + " bytes, not " + std::to_string(size)).c_str());
    return message.empty() ? WWW::GetError() : message;
}

core::string iPhoneWWW::GetResponseHeaders()
{
    // The transport fills the map once, before it marks the headers received.
    if (!m_Download->GetHeadersReceived())
        return core::string();
    return HeaderHelper::ToHeaderText(m_Response.headers);
}

bool iPhoneWWW::IsDataReady()
{
    return m_Download->IsDone();
}

bool iPhoneWWW::IsDownloadingDone()
{
    // An answer past its bound was cut off there: nothing more comes of it.
    if (m_StartFailed || m_Download->WentPastBound() || m_Transport.GetError() == kWebErrorAborted)
        return true;
    if (!m_Transport.IsDone())
        return false;
    return m_Download->IsDone();
}

void iPhoneWWW::BlockUntilDone()
{
    m_Transport.Wait();
    if (WWWBundleStream* stream = GetBundleStream())
        stream->WaitUntilDone();
}

void iPhoneWWW::FeedAssetBundleStream(bool final)
{
    if (!m_SignatureExamined)
    {
        LockPartialData();
        const uint64_t size = GetPartialSize();
        const bool archive = size != 0 && IsArchiveSignature(GetPartialData(), size_t(size < 12 ? size : 12));
        UnlockPartialData();
        if (archive)
        {
            // The list holds one reference until a sweep completes it; this download the other.
            WWWBundleStream* stream = VR_NEW(WWWBundleStream, kMemFile)(GetUrl(), m_Version, m_CRC, GetPriority(), m_Cached);
            stream->Retain();
            m_BundleStream.store(stream, std::memory_order_release);
        }
        // Once, whatever it showed: a first delivery too short for a signature never streams.
        m_SignatureExamined = true;
    }
    if (WWWBundleStream* stream = GetBundleStream())
    {
        LockPartialData();
        const uint64_t size = GetPartialSize();
        const uint8_t* data = GetPartialData();
        stream->Feed(data != nullptr ? data + m_FedBytes : nullptr, size - m_FedBytes, final);
        m_FedBytes = size;
        UnlockPartialData();
    }
}
