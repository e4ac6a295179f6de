// Small components of the menus: the leaderboard's tab toggle, a mesh that
// mirrors its texture coordinates, a date formatter, a pixel buffer that
// uploads an image into the top-left corner of a power-of-two texture, a
// component that answers nothing, and the touch utility component.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace VororEngine { struct Texture2D; }

namespace Kavrim
{
inline constexpr const char* kDateFormatA = "yyyy-MM-dd";
inline constexpr const char* kDateFormatB = "yyyy-MM-dd HH:mm";
inline constexpr const char* kDateFormatC = "dd.MM.yyyy HH:mm:ss";

struct TabToggle : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* selectedObject;
    VororEngine::GameObject* unselectedObject;
    bool selected;
    ScriptRuntime::DelegateObject* onSelected; // System.Action

    void Select(bool isSelected, ScriptRuntime::DelegateObject* callback);
    void OnClick();
    void Deselect();

private:
    void ShowSelected(bool on);
};

struct MeshUvMirror : VororEngine::ScriptBehaviour
{
    void Start();
};

struct DateTimeText : ScriptRuntime::Object
{
    // The date in the format (the class library's custom date format), invariant culture.
    static ScriptRuntime::String* Format(ScriptRuntime::DateTime date, ScriptRuntime::String* format);
    static ScriptRuntime::String* FormatA(ScriptRuntime::DateTime date);
    static ScriptRuntime::String* FormatB(ScriptRuntime::DateTime date);
    static ScriptRuntime::String* FormatC(ScriptRuntime::DateTime date);
};

// The smallest power of two not below n (n itself when it is one).
int32_t PowerOfTwoAtLeast(int32_t n);

struct PixelBuffer : ScriptRuntime::Object
{
    int32_t width;
    int32_t height;
    ScriptRuntime::Array* pixels;       // int[width * height], row 0 first
    ScriptRuntime::Array* textureBytes; // byte[P(width) * P(height) * 4]

    void ConstructWith(ScriptRuntime::Array* source, int32_t w, int32_t h);
    void Construct(int32_t w, int32_t h);
    int32_t get_Width() { return width; }
    int32_t get_Height() { return height; }
    ScriptRuntime::Array* get_Pixels() { return pixels; }
    ScriptRuntime::Array* get_TextureBytes() { return textureBytes; }
    // Copies the image into the texture's bytes, top rows of the texture (which counts rows from the bottom), and applies it.
    void Upload(VororEngine::Texture2D* texture);
    void CopyRows(int32_t textureWidth, int32_t textureHeight);
};

struct NullAnswer : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* Answer() { return nullptr; }
};

struct TouchUtility : VororEngine::ScriptBehaviour
{
    float settingA;
    float settingB;
    void Constructor()
    {
        settingA = 2.0f;
        settingB = 2.0f;
    }
    void Start() {}
    void Update() {}
};

void DefineMenuComponents(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
