// How a started request runs: a stack of steps that background workers take
// from the top under the request's step mutex. What must touch script code
// (the redirect target, a script download handler's completion, the
// operation's completion) is handed to the main thread behind a pause marker;
// the main-thread call then schedules a new runner, so the steps of one
// request never overlap. Failures end as error codes and state 4; nothing is
// raised on a worker.
#include <chrono>
#include <memory>
#include <thread>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/VororWebRequestAsyncOperation.h"

namespace
{
const char kVersionHeader[] = "X-Voror-Version";
const char kVersionText[] = "5.6.3p4";
const char kContentType[] = "Content-Type";
const char kDefaultContentType[] = "application/octet-stream";
const char kLocation[] = "Location";
// How long the finish step sleeps while the main thread still hands data to a script handler.
constexpr auto kPendingDataPoll = std::chrono::milliseconds(10);

VororWebRequest& Of(void* request)
{
    return *static_cast<VororWebRequest*>(request);
}

// A location that names a scheme of its own ("scheme:" before any '/', '?' or
// '#') other than http or https.
bool NamesUnfollowableScheme(const core::string& location)
{
    size_t i = 0;
    const char* s = location.c_str();
    const size_t n = location.size();
    if (n == 0 || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return false;
    while (i < n && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' ||
                     s[i] == '.'))
        ++i;
    if (i == n || s[i] != ':')
        return false;
    const core::string scheme(s, i);
    return StrICmp(scheme.c_str(), "http") != 0 && StrICmp(scheme.c_str(), "https") != 0;
}

void CompleteOperationOnMainThread(void* held)
{
    // The last holder of the operation may be this one: dropping it drops the
    // operation's reference on its request.
    std::unique_ptr<std::shared_ptr<VororWebRequestAsyncOperation>> operation(static_cast<std::shared_ptr<VororWebRequestAsyncOperation>*>(held));
    (*operation)->InvokeCompletionCallback();
}
} // namespace

int32_t VororWebRequest::Begin()
{
    BackgroundJobQueue* jobs = GetBackgroundJobQueue();
    Mutex::AutoLock lock(m_StepMutex);
    if (GetState() != kRequestCreated)
        return kWebErrorAlreadySent;
    if (jobs == nullptr)
        return kWebErrorSDKError;
    // Pushed in reverse: they run prepare, transmit, finish.
    m_Steps.push_back(&FinishStep);
    m_Steps.push_back(&TransmitStep);
    m_Steps.push_back(&PrepareStep);
    SetState(kRequestInFlight);
    Acquire();
    ScheduleRunner();
    return kWebErrorOK;
}

void VororWebRequest::ScheduleRunner()
{
    m_BackgroundFence = GetBackgroundJobQueue()->ScheduleJobDepends(&RunSteps, this, JobFence());
}

void VororWebRequest::RunSteps(void* request)
{
    VororWebRequest& r = Of(request);
    bool paused = false;
    {
        Mutex::AutoLock lock(r.m_StepMutex);
        while (!r.m_Steps.empty())
        {
            SendStep step = r.m_Steps.back();
            r.m_Steps.pop_back();
            if (step == nullptr)
            {
                // The reference passes on to the runner the main thread schedules.
                paused = true;
                break;
            }
            step(r);
        }
    }
    if (!paused)
        r.Release();
}

void VororWebRequest::PrepareStep(VororWebRequestProto& proto)
{
    VororWebRequest& r = static_cast<VororWebRequest&>(proto);
    if (UploadHandler* upload = r.m_UploadHandler)
    {
        upload->Rewind();
        if (HeaderHelper::GetHeader(r.m_RequestHeaders, kContentType) == nullptr)
        {
            const core::string& type = upload->GetContentType();
            HeaderHelper::SetRequestHeader(r.m_RequestHeaders, kContentType, type.empty() ? core::string(kDefaultContentType) : type, true);
        }
    }
    HeaderHelper::SetHeader(r.m_RequestHeaders, kVersionHeader, kVersionText, true);
    if (DownloadHandler* download = r.m_DownloadHandler)
    {
        const int32_t error = download->PreSendCheck();
        r.SetErrorCode(error);
        if (error != kWebErrorOK)
            return;
    }
    r.SetErrorCode(r.m_Transport.GetError());
}

void VororWebRequest::TransmitStep(VororWebRequestProto& proto)
{
    VororWebRequest& r = static_cast<VororWebRequest&>(proto);
    if (r.GetErrorCode() != kWebErrorOK)
        return;
    const ResponseRecord* last = r.m_Responses.GetLastResponse();
    if (last != nullptr && last->status.IsDone())
        return;
    UploadHandler* upload = r.m_UploadHandler;
    if (upload != nullptr)
        upload->Rewind();
    // After a redirect only a 307 carries the body again.
    const bool withBody = last == nullptr || !last->status.IsRedirect() || last->status.GetStatusCode() == 307;
    ResponseRecord& response = r.m_Responses.AppendResponse();
    r.SetState(kRequestInFlight);
    int32_t error = r.m_Transport.Send(r.m_Url, r.m_Timeout, r.m_Method.load(), r.m_CustomMethod, r.m_TransferOption1, r.m_TransferOption2,
                                       &r.m_RequestHeaders, withBody ? upload : nullptr, r.m_DownloadHandler, &response);
    if (IsWebRequestSuccess(error))
        error = r.CheckResponse();
    r.SetErrorCode(error);
}

int32_t VororWebRequest::CheckResponse()
{
    ResponseRecord& last = *m_Responses.GetLastResponse();
    const int64_t status = m_Transport.GetStatusCode();
    last.status.SetStatusCode(status);
    if (!StatusHelper::IsRedirectStatus(status))
        return m_Transport.GetError();
    if (const int32_t error = m_Redirect.OnRedirectStatus(status))
        return error;
    if (HeaderHelper::GetHeader(last.headers, kLocation) == nullptr)
        return kWebErrorInvalidRedirect;
    m_Steps.push_back(&TransmitStep);
    m_Steps.push_back(&RedirectMethodStep);
    m_Steps.push_back(nullptr);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&ResolveRedirectOnMainThread, this);
    return kWebErrorOK;
}

void VororWebRequest::ResolveRedirectOnMainThread(void* request)
{
    VororWebRequest& r = Of(request);
    // Waits for the runner that queued this call to reach its pause marker.
    Mutex::AutoLock lock(r.m_StepMutex);
    const core::string location = *HeaderHelper::GetHeader(r.m_Responses.GetLastResponse()->headers, kLocation);
    int32_t error = kWebErrorOK;
    core::string next;
    // A server must not point a request at a local file or any other scheme:
    // such a target is never fetched.
    if (NamesUnfollowableScheme(location))
        error = kWebErrorUnsupportedProtocol;
    else
        next = RedirectHelper::ResolveRedirectUrl(r.m_Url, location, error);
    r.m_Url = next;
    if (error != kWebErrorOK)
        r.SetErrorCode(error);
    r.ScheduleRunner();
}

void VororWebRequest::RedirectMethodStep(VororWebRequestProto& proto)
{
    VororWebRequest& r = static_cast<VororWebRequest&>(proto);
    const ResponseRecord* last = r.m_Responses.GetLastResponse();
    if (last != nullptr && RedirectHelper::ChangesMethodToGet(last->status.GetStatusCode()))
    {
        r.m_Method.store(kWebRequestGet);
        if (r.m_DownloadHandler == nullptr)
            DebugLogMessage(FormatString("Redirect to %s expects a GET, but DownloadHandler is not set", r.m_Url.c_str()).c_str(), 0, "", 0,
                            kLogModeWarning);
    }
    // A refused target keeps its error; the transmit step then sends nothing.
    if (IsWebRequestSuccess(r.GetErrorCode()))
        r.SetErrorCode(r.m_Transport.GetError());
}

void VororWebRequest::FinishStep(VororWebRequestProto& proto)
{
    VororWebRequest& r = static_cast<VororWebRequest&>(proto);
    if (r.GetErrorCode() < kWebErrorUnknown)
        r.m_Transport.WaitAndClose();
    r.m_Transport.ReleaseConnection();
    DownloadHandler* download = r.m_DownloadHandler;
    if (download == nullptr)
    {
        r.Complete();
        return;
    }
    // A script handler's data reaches its script only through the main
    // thread's pump; an aborted or unbound handler has none pending.
    while (download->HasPendingData())
        std::this_thread::sleep_for(kPendingDataPoll);
    if (r.GetErrorCode() >= kWebErrorUnknown)
    {
        download->OnAbort();
        r.Complete();
        return;
    }
    download->OnTransferFinished();
    if (!download->WantsMainThreadCompletion())
    {
        download->OnCompleteContent();
        r.Complete();
        return;
    }
    r.m_Steps.push_back(&CompleteStep);
    r.m_Steps.push_back(nullptr);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&FinishContentOnMainThread, &r);
}

void VororWebRequest::FinishContentOnMainThread(void* request)
{
    VororWebRequest& r = Of(request);
    Mutex::AutoLock lock(r.m_StepMutex);
    r.m_DownloadHandler->OnCompleteContent();
    r.ScheduleRunner();
}

void VororWebRequest::CompleteStep(VororWebRequestProto& proto)
{
    static_cast<VororWebRequest&>(proto).Complete();
}

void VororWebRequest::Complete()
{
    int32_t error = GetErrorCode();
    if (m_DownloadHandler != nullptr && error < kWebErrorUnknown)
        error = m_DownloadHandler->GetErrorCode();
    // The code before the state: whoever sees the state reads its code.
    SetErrorCode(error);
    SetState(error < kWebErrorUnknown ? kRequestDone : kRequestFailed);
    if (m_AsyncOperation)
    {
        auto* held = new std::shared_ptr<VororWebRequestAsyncOperation>(std::move(m_AsyncOperation));
        m_AsyncOperation.reset();
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&CompleteOperationOnMainThread, held);
    }
}
