#pragma once

// A built-in shader from the resources file the build packs, made into a
// shader object that name lookups find.

#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

constexpr int64_t kBlitCopyLocalID = 20005;

// Null (after a test failure) when the resources file lacks it.
inline Shader* LoadPackedBuiltinShader(int64_t localID)
{
    Shader* shader = MakeObject<Shader>();
    const bool read = ReadPackedShader("voror default resources", localID, *shader);
    EXPECT_TRUE(read);
    if (!read)
    {
        Object::DestroySingle(shader);
        return nullptr;
    }
    shader->Awake(0);
    return shader;
}
