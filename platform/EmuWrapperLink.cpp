// The host object's link-play operations: the link manager exists only while
// link play runs, and every operation does nothing without it.
#include "platform/ClientServerManager.h"
#include "platform/EmuWrapper.h"

// Reuses a manager that already exists, so a failed start also ends link play that was running:
// StopLink drops the manager on either failure, and linkManager_ is left set only after a success.
bool EmuWrapper::StartLinkServer(const char* address, int32_t port)
{
    if (!linkManager_) linkManager_ = std::make_unique<ClientServerManager>();
    if (linkManager_->StartServer(address, port)) return true;
    StopLink();
    return false;
}

bool EmuWrapper::StartLinkClient(uint32_t address, int32_t port)
{
    if (!linkManager_) linkManager_ = std::make_unique<ClientServerManager>();
    if (linkManager_->StartClient(address, port)) return true;
    StopLink();
    return false;
}

void EmuWrapper::AttachLinkConsole()
{
    if (linkManager_) linkManager_->AttachConsole(&console_);
}

// Safe to repeat: the second call finds no manager and returns.
void EmuWrapper::StopLink()
{
    if (!linkManager_) return;
    linkManager_->Stop();
    linkManager_.reset();
}

void EmuWrapper::RunLinkFrame()
{
    linkManager_->SyncFrame();
    CheckAddOnStart();
    // A link callback may have stopped link play during the step.
    if (!linkManager_) return;
    // A link step need not advance the console, so sound is queued only when the counter has
    // moved: with lastSoundedFrame_ at 500, a step that ends at 500 queues nothing and one that
    // ends at 501 queues one buffer.
    if (soundOutput_ && console_.frameCounter > lastSoundedFrame_)
    {
        lastSoundedFrame_ = console_.frameCounter;
        sound_.QueueBuffer(soundFrame_.get());
    }
    // Only a client changes its pace here; FarBehind is asked first, so it wins when both hold.
    if (linkManager_->GetRole() == ClientServerManager::kClient)
    {
        currentPeriod_ = linkManager_->FarBehind() ? fastestPeriod_
                         : linkManager_->Behind()  ? fasterPeriod_
                                                   : normalPeriod_;
    }
}

void EmuWrapper::Pause()
{
    paused_ = true;
    if (linkManager_) linkManager_->Pause();
}

void EmuWrapper::Resume()
{
    paused_ = false;
    if (linkManager_) linkManager_->Resume();
}

// In a link role pad1 goes to the manager's queue, not to the console, and pad2 is ignored.
// Without one, both pads are set directly under mutex_.
void EmuWrapper::SetInputs(const uint8_t* pad1, const uint8_t* pad2)
{
    if (linkManager_ && linkManager_->GetRole() != ClientServerManager::kNone)
        linkManager_->QueueInput(pad1);
    else
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (HasConsole()) console_.setInputs(pad1, pad2);
    }
}
