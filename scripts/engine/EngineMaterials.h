// The shader and material classes of the script API. Members that take a
// property name turn it into its id with Shader.PropertyToID and go through
// the engine's calls by id.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
struct Shader : Object
{
    // A shader of that name, else one the name is an alias of; null for none.
    static Shader* Find(ScriptRuntime::String* name);
    bool get_isSupported();
    // -1 for null; the same text gives the same id for the whole run.
    static int32_t PropertyToID(ScriptRuntime::String* name);
    static int32_t PropertyToID(const char* name);
};

struct Material : Object
{
    void ConstructorWithShader(Shader* shader);
    void ConstructorWithMaterial(Material* source);

    Shader* get_shader();
    void set_shader(Shader* shader);
    Texture* get_mainTexture();
    void set_mainTexture(Texture* texture);
    // The main colour ("_Color"); zero when the shader has none.
    Color get_color();
    void set_color(Color color);
    // The main texture's ("_MainTex") offset and scale.
    Vector2 get_mainTextureOffset();
    void set_mainTextureOffset(Vector2 offset);
    Vector2 get_mainTextureScale();
    void set_mainTextureScale(Vector2 scale);
    int32_t get_passCount();
    bool SetPass(int32_t pass);

    bool HasProperty(int32_t nameID);
    bool HasProperty(ScriptRuntime::String* name);
    void SetInt(int32_t nameID, int32_t value);
    void SetInt(ScriptRuntime::String* name, int32_t value);
    void SetFloat(int32_t nameID, float value);
    void SetFloat(ScriptRuntime::String* name, float value);
    float GetFloat(int32_t nameID);
    float GetFloat(ScriptRuntime::String* name);
    void SetColor(int32_t nameID, Color color);
    void SetColor(ScriptRuntime::String* name, Color color);
    Color GetColor(int32_t nameID);
    Color GetColor(ScriptRuntime::String* name);
    void SetVector(int32_t nameID, Vector4 vector);
    void SetVector(ScriptRuntime::String* name, Vector4 vector);
    Vector4 GetVector(int32_t nameID);
    Vector4 GetVector(ScriptRuntime::String* name);
    void SetMatrix(int32_t nameID, Matrix4x4 matrix);
    void SetMatrix(ScriptRuntime::String* name, Matrix4x4 matrix);
    void SetBuffer(int32_t nameID, ComputeBuffer* buffer);
    void SetBuffer(ScriptRuntime::String* name, ComputeBuffer* buffer);
    void SetTexture(int32_t nameID, Texture* texture);
    void SetTexture(ScriptRuntime::String* name, Texture* texture);
    Texture* GetTexture(int32_t nameID);
    Texture* GetTexture(ScriptRuntime::String* name);
    void SetTextureOffset(int32_t nameID, Vector2 offset);
    void SetTextureOffset(ScriptRuntime::String* name, Vector2 offset);
    void SetTextureScale(int32_t nameID, Vector2 scale);
    void SetTextureScale(ScriptRuntime::String* name, Vector2 scale);
    // (z, w) and (x, y) of the texture's scale-and-offset vector.
    Vector2 GetTextureOffset(int32_t nameID);
    Vector2 GetTextureOffset(ScriptRuntime::String* name);
    Vector2 GetTextureScale(int32_t nameID);
    Vector2 GetTextureScale(ScriptRuntime::String* name);
    // (scale x, scale y, offset x, offset y)
    Vector4 GetTextureScaleAndOffset(int32_t nameID);
    void EnableKeyword(ScriptRuntime::String* keyword);
    void DisableKeyword(ScriptRuntime::String* keyword);
};

void DefineMaterials(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
