/*
 * Stores each texture call as plain data that a test can inspect, and gives each test a clean
 * device and default caps. Textures made by the fixture's helpers go through the installed device
 * and are destroyed in TearDown while it is still installed. Tests can hold back the release of
 * shared pixel data to imitate a device that lags behind.
 */
#pragma once

// A recording device for texture tests, installed as the current device, and
// the object model started once with the texture classes.

#include <cstring>
#include <vector>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

class TextureRecordingDevice : public RecordingGfxDevice
{
public:
    // Holds a copied prefix of the pixels next to their full size. The address is only for
    // comparing with the source buffer, as that memory may be gone by the time a test looks at it.
    struct Upload
    {
        uint32_t id;
        std::vector<uint8_t> bytes;
        size_t size;
        int width, height, format, mipCount;
        uint32_t flags;
        int colorSpace;
        const uint8_t* address;
    };
    struct Params
    {
        uint32_t id;
        int dimension, filter, wrap, aniso;
    };

    void UploadTexture2D(uint32_t id, int, const uint8_t* data, size_t size, int width, int height, int format, int mipCount,
        uint32_t flags, int colorSpace) override
    {
        uploads.push_back({ id, std::vector<uint8_t>(data, data + std::min<size_t>(size, keepBytes)), size, width, height, format,
            mipCount, flags, colorSpace, data });
    }
    void SetTextureParams(uint32_t id, int dimension, int filter, int wrap, int aniso, float) override
    {
        params.push_back({ id, dimension, filter, wrap, aniso });
    }
    void UploadTextureCubeArray(uint32_t id, const uint8_t*, size_t size, int faceSize, int width, int count, int format, int mipCount,
        uint32_t flags, int colorSpace) override
    {
        // Keeps no pixels or address; the count of faces sits in the height field.
        uploads.push_back({ id, {}, size, width, count, format, mipCount, flags, colorSpace, nullptr });
        cubeArrayFaceSizes.push_back(faceSize);
    }
    void DeleteTexture(uint32_t id) override { deleted.push_back(id); }
    // The three kinds of copy share one counter, so a test learns that a copy was made but not
    // which kind.
    void CopyTexture(uint32_t, uint32_t) override { ++copies; }
    void CopyTextureElement(uint32_t, int, int, uint32_t, int, int) override { ++copies; }
    void CopyTextureRegion(uint32_t, int, int, int, int, int, int, uint32_t, int, int, int, int) override { ++copies; }
    // Like a threaded device with its queue behind: the references stay until Flush.
    void ReleaseSharedTextureData(ThreadSharedObject* object) override
    {
        if (holdReleases)
            held.push_back(object);
        else if (object)
            object->Release();
    }
    // Clearing the list makes a second call harmless, including the one from the destructor, where
    // releasing the same reference twice would corrupt the count.
    void Flush()
    {
        for (ThreadSharedObject* o : held)
            o->Release();
        held.clear();
    }
    ~TextureRecordingDevice() override { Flush(); }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<uint32_t> deleted;
    std::vector<int> cubeArrayFaceSizes;
    std::vector<ThreadSharedObject*> held;
    bool holdReleases = false;
    int copies = 0;
    size_t keepBytes = 64;
};

// Registers nothing itself; it is passed to StartObjectModel as the class hook and only names the
// texture classes.
inline void RegisterTextureTestClasses()
{
    (void)&gTextureClasses;
}

// Starts the object model once and installs a fresh recording device for one test.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Function static, so it outlives the fixture object, which is built anew for every test,
        // and the initializers run once per process.
        static bool started = false;
        if (!started)
        {
            RunStaticInitializers(); // the log-once set among them
            started = true;
        }
        StartObjectModel(nullptr, &RegisterTextureTestClasses);
        // Tests lower caps such as npot and the maximum size, so each one starts again from the
        // defaults.
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&device);
    }
    // The order matters: objects go while the device is still installed, since destroying a
    // texture may call it, then held references are dropped, then the device is detached before
    // this fixture's member dies. The master limit and filtering mode are global and would
    // otherwise carry over.
    void TearDown() override
    {
        for (Object* o : made)
            Object::DestroySingle(o);
        made.clear();
        device.Flush();
        SetGfxDevice(nullptr);
        SetMasterTextureLimit(0, false);
        SetAnisotropicFilteringForced(1, true);
    }
    // Returns null when creation is refused, and only real textures are queued for destruction.
    Texture2D* Make(int width, int height, int format, bool mipmap = false)
    {
        Texture2D* t = Texture2D::CreateFromScript(width, height, format, mipmap, false, nullptr);
        if (t)
            made.push_back(t);
        return t;
    }
    Texture2D* MakeEmpty()
    {
        Texture2D* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(t);
        return t;
    }

    TextureRecordingDevice device;
    // The fixture destroys these objects in TearDown, so a test must not destroy one itself.
    std::vector<Object*> made;
};
