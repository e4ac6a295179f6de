#include "Runtime/RenderTargets/RenderTexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ModuleClassRegistrar gRenderTargetClasses([] {
    RegisterNativeClass<RenderTexture, Texture>("RenderTexture", "", 84, false);
    RegisterNativeClass<LowerResBlitTexture, Texture>("LowerResBlitTexture", "", 1480428607, false);
});
