/*
 * Keeps a copy of the newest frame the host resolved and turns it into a PNG on request. The
 * controller registered at the end makes the caller's FrameCapture the render delegate, so
 * onFrameResolved refills the stored pixels, and WritePng later encodes whatever it finds there.
 * Both use the same buffer and size under one mutex.
 */
#include "tools/voror-player/FrameCapture.h"

#include <cstring>
#include <fstream>

#include "Libraries/Plugins/KavrimAppController.h"
#include "Classes/Voror/DisplayManager.h"
#include "Runtime/Image/ImageEncoding.h"
#include "utils/RegularFile.h"

void FrameCapture::onFrameResolved()
{
    if (mainDisplaySurface == nullptr)
        return;
    // Reading into a local vector leaves the mutex free during the readback, and a failed read
    // keeps the previous frame.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadResolvedFrameGLES(mainDisplaySurface, pixels, width, height))
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pixels.swap(pixels);
    m_Width = width;
    m_Height = height;
}

bool FrameCapture::WritePng(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Pixels.empty())
    {
        error = "no frame was shown to write to " + path;
        return false;
    }
    // What the screen shows has no transparency: the picture is RGB. The
    // encoder writes the last stored row first, so GL's bottom-up rows come
    // out top first.
    std::vector<uint8_t> rgb(m_Pixels.size() / 4 * 3);
    // Four stored bytes become three: pixel 2 goes from offset 8 to offset 6 without its alpha
    // byte.
    for (size_t i = 0, n = m_Pixels.size() / 4; i < n; ++i)
        std::memcpy(&rgb[i * 3], &m_Pixels[i * 4], 3);
    dynamic_array<uint8_t> png;
    if (!EncodePNG(rgb.data(), m_Width, m_Height, m_Width * 3, 3, png))
    {
        error = "cannot write " + path + ": the picture does not encode";
        return false;
    }
    if (std::string why; !ReplaceRegularFile(path, png.data(), png.size(), why))
    {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

namespace
{
// The app's controller, reading back every frame it shows.
class CapturingController : public KavrimAppController
{
public:
    explicit CapturingController(FrameCapture& capture) : m_Capture(capture) {}
    void shouldAttachRenderDelegate() override { setRenderDelegate(&m_Capture); }

private:
    FrameCapture& m_Capture;
};
} // namespace

const char* const kFrameCaptureControllerClass = "VororPlayerCaptureController";

void RegisterFrameCaptureController(FrameCapture& capture)
{
    HostRegisterAppControllerClass(kFrameCaptureControllerClass, [&capture] { return std::make_unique<CapturingController>(capture); });
}
