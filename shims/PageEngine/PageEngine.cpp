/*
 * GetEngine hands out the engine last given to SetEngine, or the product's when that is null.
 */
#include "shims/PageEngine/PageEngine.h"

#include <atomic>

namespace pageengine
{
Engine& ProductEngine(); // PageEngineWpe.cpp, or NoPageEngine.cpp where the library is absent

namespace
{
class Absent final : public Engine
{
public:
    std::unique_ptr<Page> CreatePage(int32_t, int32_t, Listener) override { return nullptr; }
};

std::atomic<Engine*> s_Installed{nullptr};
} // namespace

Engine& AbsentEngine()
{
    static Absent absent;
    return absent;
}

Engine& GetEngine()
{
    // Loaded once, so the test and the use see the same pointer even if SetEngine runs in between.
    Engine* installed = s_Installed.load();
    return installed ? *installed : ProductEngine();
}

void SetEngine(Engine* engine) { s_Installed.store(engine); }
} // namespace pageengine
