/*
 * Creates and destroys web requests and turns their handlers' counters into progress. Create puts
 * a request on the live list and the destructor takes it off. The asynchronous operation holds a
 * reference of its own, so the request it polls stays alive until the operation is gone.
 */
#include "Runtime/Web/VororWebRequest.h"

#include <cstring>
#include <new>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Web/VororWebRequestAsyncOperation.h"
#include "Runtime/Web/WebRequestModule.h"

void AtomicRefCounter::ReportOverRelease()
{
    DebugLogMessage("A web object was released more often than it was acquired; the release is ignored", 0, "", __LINE__, kLogModeAssert);
}

VororWebRequest* VororWebRequest::Create()
{
    if (!WebRequestModule::IsInitialized())
    {
        DebugLogMessage("Cannot create web request without initializing the system", 0, "", 0, kLogModeError);
        return nullptr;
    }
    void* block = AllocateMemory(sizeof(VororWebRequest), 16, kMemWebRequest, kAllocateOptionNone, "", __LINE__);
    std::memset(block, 0, sizeof(VororWebRequest));
    VororWebRequest* request = new (block) VororWebRequest();
    request->m_Redirect.SetRedirectLimit(RedirectHelper::kDefaultLimit);
    GetLiveRequestList().Add(request);
    return request;
}

void VororWebRequest::Release()
{
    if (!m_References.Release())
        return;
    m_Transport.Abort();
    // The transport knows the handler only from Start until the connection finishes, so its Abort
    // may not have reached it.
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
    this->~VororWebRequest();
    // Create built the object in a block from AllocateMemory, hence the explicit destructor call
    // and the matching label here.
    FreeMemory(this, kMemWebRequest);
}

VororWebRequest::~VororWebRequest()
{
    // Off the list first, so it never offers a request whose handlers are gone. The base
    // destructor releases handlers again, harmlessly, as the pointers are null by then.
    GetLiveRequestList().Remove(this);
    ReleaseHandlers();
}

float VororWebRequest::GetDownloadProgress() const
{
    if (IsFinished())
        return 1.f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.f;
}

uint64_t VororWebRequest::GetDownloadedBytes() const
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetBytesReceived() : 0;
}

float VororWebRequest::GetUploadProgress() const
{
    if (IsFinished())
        return 1.f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.f;
}

uint64_t VororWebRequest::GetUploadedBytes() const
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0;
}

VororWebRequestAsyncOperation::VororWebRequestAsyncOperation(VororWebRequest* request)
    : m_Request(request)
{
    m_Request->Acquire();
}

VororWebRequestAsyncOperation::~VororWebRequestAsyncOperation()
{
    m_Request->Release();
    m_Request = nullptr;
}

bool VororWebRequestAsyncOperation::IsDone() const
{
    return m_Request->IsFinished();
}

float VororWebRequestAsyncOperation::GetProgress() const
{
    if (m_Request->IsFinished())
        return 1.f;
    const int handlers = (m_Request->GetUploadHandler() != nullptr) + (m_Request->GetDownloadHandler() != nullptr);
    if (handlers == 0)
        return 0.f;
    // A finished upload and a half-done download give (1 + 0.5) / 2 = 0.75. If the request
    // finishes after the check above, a missing handler counts as 1 too, so one handler can yield
    // 2 / 1; the clamp below brings that back to 1.
    const float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / float(handlers);
    if (!(progress > 0.f))
        return 0.f;
    return progress < 1.f ? progress : 1.f;
}
