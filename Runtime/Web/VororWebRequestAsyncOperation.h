// The asynchronous operation a script gets when it sends a request: done once
// the request has finished, with a progress over both handlers. It holds a
// reference on its request until it goes. Held by the script's operation
// record (shared ownership); never queued on the loading thread.
#pragma once

#include "Runtime/SceneManager/PreloadManager.h"

class VororWebRequest;

class VororWebRequestAsyncOperation : public PreloadManagerOperation
{
public:
    explicit VororWebRequestAsyncOperation(VororWebRequest* request);
    ~VororWebRequestAsyncOperation() override;

    bool IsDone() const override;
    // 1 once finished; else the mean of the handlers' progress (a missing one
    // counts 0), 0 without handlers.
    float GetProgress() const override;
    int GetPriority() const override { return 0; }
    void SetPriority(int) override {}
    bool GetAllowSceneActivation() const override { return true; }
    void SetAllowSceneActivation(bool) override {}

    VororWebRequest* GetRequest() const { return m_Request; }

protected:
    void RunOnLoadingThread() override {}

private:
    VororWebRequest* m_Request;
};
