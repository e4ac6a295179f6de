#pragma once

// The picture behind --png: every frame the host presents is read back from
// its surface as it is resolved, and the last one is written as a PNG.

#include <mutex>
#include <string>
#include <vector>

#include "Classes/NotificationCenter.h"

class FrameCapture : public RenderPluginDelegate
{
public:
    // On the thread that renders, with the main display's context current.
    void onFrameResolved() override;
    // The last frame read back as a PNG at `path`; false with a message when
    // no frame was shown or the file cannot be written.
    bool WritePng(const std::string& path, std::string& error);

private:
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Pixels; // RGBA rows, bottom row first
    int m_Width = 0, m_Height = 0;
};

// The application controller class that hands the host's present to
// `capture` (it outlives the run); name it in the host's options.
extern const char* const kFrameCaptureControllerClass;
void RegisterFrameCaptureController(FrameCapture& capture);
