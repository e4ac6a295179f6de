// The engine's HTTP request object. Script code creates one, gives it a URL, a
// method, headers and upload and download handlers, sends it once through the
// script bindings' send steps (which walk it through its states on background
// workers), polls or awaits its asynchronous operation and disposes of it.
//
// The object is one instantiation of a policy template: the transport, the
// reference count, the redirect rules, the response list, the two handler
// interfaces, the header rules and the asynchronous operation are each a
// parameter. Its fields are the send steps' working state and are public for
// them; scripts change a request only in state 1, through the setters below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Web/AtomicRefCounter.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/HeaderHelper.h"
#include "Runtime/Web/RedirectHelper.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/TransportiPhone.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestErrors.h"

class VororWebRequestAsyncOperation;

enum WebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4
};

enum RequestState : int32_t
{
    kRequestCreated = 1,
    kRequestInFlight = 2,
    kRequestDone = 3,
    kRequestFailed = 4
};

template<class Transport, class RefCounter, class Redirect, class Response, class DownloadH, class UploadH, class Headers, class AsyncOp>
class VororWebRequestProto
{
public:
    typedef void (*SendStep)(VororWebRequestProto& request);

    VororWebRequestProto() = default;
    VororWebRequestProto(const VororWebRequestProto&) = delete;
    VororWebRequestProto& operator=(const VororWebRequestProto&) = delete;
    virtual ~VororWebRequestProto() { ReleaseHandlers(); }

    virtual float GetDownloadProgress() const = 0;
    virtual uint64_t GetDownloadedBytes() const = 0;
    virtual float GetUploadProgress() const = 0;
    virtual uint64_t GetUploadedBytes() const = 0;

    void Acquire() { m_References.Retain(); }

    RequestState GetState() const { return RequestState(m_State.load(std::memory_order_acquire)); }
    void SetState(RequestState state) { m_State.store(state, std::memory_order_release); }
    bool IsFinished() const
    {
        const RequestState s = GetState();
        return s == kRequestDone || s == kRequestFailed;
    }
    int32_t GetErrorCode() const { return m_ErrorCode.load(std::memory_order_acquire); }
    void SetErrorCode(int32_t code) { m_ErrorCode.store(code, std::memory_order_release); }

    // The checked setter of script headers; 31 once the request has been sent.
    int32_t SetRequestHeader(const core::string& name, const core::string& value, bool replace)
    {
        if (GetState() != kRequestCreated)
            return kWebErrorCannotModifyRequest;
        return Headers::SetRequestHeader(m_RequestHeaders, name, value, replace);
    }
    // Holds one reference on the new handler (null for none) and drops the
    // old one's; 31 once the request has been sent.
    int32_t SetDownloadHandler(DownloadH* handler) { return ReplaceHandler(m_DownloadHandler, handler); }
    int32_t SetUploadHandler(UploadH* handler) { return ReplaceHandler(m_UploadHandler, handler); }
    DownloadH* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadH* GetUploadHandler() const { return m_UploadHandler; }

    // Fields, in the order the send steps know them.
    RefCounter m_References;
    Transport m_Transport;
    Redirect m_Redirect;
    HeaderMap m_RequestHeaders;
    Response m_Responses;
    DownloadH* m_DownloadHandler = nullptr;
    UploadH* m_UploadHandler = nullptr;
    core::string m_Url{kMemString};
    std::atomic<int32_t> m_Method{kWebRequestGet};
    core::string m_CustomMethod{kMemString};
    std::atomic<int32_t> m_ErrorCode{kWebErrorOK};
    std::atomic<int32_t> m_State{kRequestCreated};
    // Last in, first out; an empty entry pauses the run.
    dynamic_array<SendStep> m_Steps{kMemWebRequest};
    Mutex m_StepMutex;
    std::shared_ptr<AsyncOp> m_AsyncOperation;
    JobFence m_BackgroundFence;
    // Milliseconds; 0 is none.
    uint64_t m_Timeout = 0;
    // Per-request transfer options: true from the start, handed to the transport.
    bool m_TransferOption1 = true;
    bool m_TransferOption2 = true;

protected:
    void ReleaseHandlers()
    {
        if (m_UploadHandler != nullptr)
            m_UploadHandler->Release();
        m_UploadHandler = nullptr;
        if (m_DownloadHandler != nullptr)
            m_DownloadHandler->Release();
        m_DownloadHandler = nullptr;
    }

private:
    template<class H>
    int32_t ReplaceHandler(H*& slot, H* handler)
    {
        if (GetState() != kRequestCreated)
            return kWebErrorCannotModifyRequest;
        if (handler != nullptr)
            handler->Acquire();
        if (slot != nullptr)
            slot->Release();
        slot = handler;
        return kWebErrorOK;
    }
};

template<class Transport>
class VororWebRequestDefaultBase : public VororWebRequestProto<Transport, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler,
                                                               UploadHandler, HeaderHelper, VororWebRequestAsyncOperation>
{
};

class VororWebRequestiPhone : public VororWebRequestDefaultBase<TransportiPhone>
{
};

class VororWebRequest final : public VororWebRequestiPhone
{
public:
    // A new request (state 1, GET, redirect limit 32, one reference), listed
    // among the live requests; null, with the error logged, before the web
    // module has started.
    static VororWebRequest* Create();
    // Drops a reference; the last aborts the transfer and the download
    // handler and destroys the request, on whatever thread that is.
    void Release();

    // Main thread: starts the send steps (prepare, send and one more send per
    // followed redirect, finish) on the background workers and marks the
    // request in progress at once, so nothing can change it any more. 35 when
    // it was started before, 3 without the engine's background queue; else 0.
    // The steps hold a reference of their own until the last one has run.
    int32_t Begin();

    ~VororWebRequest() override;

    // 1 once finished; else the handler's progress, 0 without one.
    float GetDownloadProgress() const override;
    uint64_t GetDownloadedBytes() const override;
    float GetUploadProgress() const override;
    uint64_t GetUploadedBytes() const override;

private:
    VororWebRequest() = default;

    // Runs the steps from the top of the stack under the step mutex until it
    // is empty (then drops the steps' reference) or a pause marker comes up
    // (a main-thread call resumes it later).
    static void RunSteps(void* request);
    // A new runner on the background workers.
    void ScheduleRunner();

    static void PrepareStep(VororWebRequestProto& proto);
    static void TransmitStep(VororWebRequestProto& proto);
    static void RedirectMethodStep(VororWebRequestProto& proto);
    static void FinishStep(VororWebRequestProto& proto);
    static void CompleteStep(VororWebRequestProto& proto);
    int32_t CheckResponse();
    void Complete();
    static void ResolveRedirectOnMainThread(void* request);
    static void FinishContentOnMainThread(void* request);
};
