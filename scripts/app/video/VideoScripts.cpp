#include "scripts/app/AppModule.h"
#include "scripts/app/video/VideoPlayerPlugin.h"
#include "scripts/app/video/VideoScreens.h"

namespace Kavrim
{
void DefineVideo(ScriptRuntime::ModuleBuilder& m)
{
    DefineVideoPlayerPlugin(m);
}

void DefineVideoScreens(ScriptRuntime::ModuleBuilder& m)
{
    DefineVideoScreenClasses(m);
}
} // namespace Kavrim
