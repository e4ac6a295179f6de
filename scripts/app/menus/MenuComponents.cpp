/*
 * Holds small, mostly independent helpers for the menus: a tab's two looks, a mirrored mesh, date
 * texts and a pixel buffer that is copied into a texture. The pixel buffer has the longest path: a
 * constructor sizes the byte array, CopyRows fills it from the pixels, and Upload hands it to the
 * texture. DefineMenuComponents registers the classes with the script runtime.
 */
#include "scripts/app/menus/MenuComponents.h"

#include <cstring>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/engine/EngineMeshes.h"
#include "scripts/engine/EngineRenderers.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::String;

// ---- TabToggle ----------------------------------------------------------------------

void TabToggle::ShowSelected(bool on)
{
    if (selectedObject) SetObjectShown(selectedObject, on);
    if (unselectedObject) SetObjectShown(unselectedObject, !on);
}

// Sets the state from outside and replaces the callback, but does not call it; only a click does.
void TabToggle::Select(bool isSelected, ScriptRuntime::DelegateObject* callback)
{
    onSelected = callback;
    selected = isSelected;
    ShowSelected(isSelected);
}

void TabToggle::OnClick()
{
    // A click on the tab already selected does nothing, so the callback runs once per change.
    if (selected) return;
    // The state is set before the callback runs, so a callback that clicks this tab again returns
    // at once.
    selected = true;
    ShowSelected(true);
    if (onSelected) ScriptRuntime::CallDelegate<void>(onSelected);
}

// Does not call the callback, so a handler can deselect other tabs without setting off theirs.
void TabToggle::Deselect()
{
    if (!selected) return;
    selected = false;
    ShowSelected(false);
}

// ---- MeshUvMirror -------------------------------------------------------------------

void MeshUvMirror::Start()
{
    ScriptRuntime::Class* filterClass = AppClassNamed("VororEngine.MeshFilter");
    auto* filter = static_cast<VororEngine::MeshFilter*>(filterClass ? get_gameObject()->GetComponent(VororEngine::TypeOf(filterClass)) : nullptr);
    if (!Alive(filter)) ScriptRuntime::ThrowNullReference();
    VororEngine::Mesh* mesh = filter->get_sharedMesh();
    if (!mesh) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::Array* uvs = mesh->get_uv();
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(uvs); ++i)
    {
        auto& uv = ScriptRuntime::ArrayAt<VororEngine::Vector2>(uvs, i);
        uv.x = 1.0f - uv.x;
    }
    // Hands the changed coordinates back to the mesh.
    mesh->set_uv(uvs);
}

// ---- DateTimeText -------------------------------------------------------------------

namespace
{
// The class library's custom date specifiers this app uses, as strftime's.
std::string StrftimeOf(const std::string& format)
{
    struct Token
    {
        const char* custom;
        const char* strf;
    };
    // The first match wins, so yyyy must stand before yy; otherwise a four-digit year would turn
    // into %y%y.
    static constexpr Token kTokens[] = {{"yyyy", "%Y"}, {"yy", "%y"}, {"MM", "%m"}, {"dd", "%d"}, {"HH", "%H"}, {"mm", "%M"}, {"ss", "%S"}};
    std::string out;
    for (size_t i = 0; i < format.size();)
    {
        bool matched = false;
        for (const Token& t : kTokens)
            if (format.compare(i, std::strlen(t.custom), t.custom) == 0)
            {
                out += t.strf;
                i += std::strlen(t.custom);
                matched = true;
                break;
            }
        if (matched) continue;
        // A percent sign in the text is doubled, or strftime would take it for the start of a
        // specifier.
        if (format[i] == '%') out += '%';
        out += format[i++];
    }
    return out;
}
} // namespace

// Translates the script format first, as FormatDateTime is given a strftime pattern here. A null
// format throws.
String* DateTimeText::Format(ScriptRuntime::DateTime date, String* format)
{
    if (!format) ScriptRuntime::ThrowNullReference();
    return Text(FormatDateTime(date, StrftimeOf(ScriptRuntime::StringToUtf8(format)).c_str()));
}
String* DateTimeText::FormatA(ScriptRuntime::DateTime date) { return Format(date, ScriptRuntime::InternString(kDateFormatA)); }
String* DateTimeText::FormatB(ScriptRuntime::DateTime date) { return Format(date, ScriptRuntime::InternString(kDateFormatB)); }
String* DateTimeText::FormatC(ScriptRuntime::DateTime date) { return Format(date, ScriptRuntime::InternString(kDateFormatC)); }

// ---- PixelBuffer --------------------------------------------------------------------

int32_t PowerOfTwoAtLeast(int32_t n)
{
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

namespace
{
// Reserves four bytes per pixel for a texture with both sides rounded up to a power of two: 100 by
// 60 becomes 128 by 64, which is 32768 bytes. The product is formed in intptr_t to keep it from
// overflowing 32 bits where pointers are wider.
ScriptRuntime::Array* NewTextureBytes(int32_t w, int32_t h)
{
    if (w < 0 || h < 0) ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "a pixel buffer's size cannot be negative");
    return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(PowerOfTwoAtLeast(w)) * PowerOfTwoAtLeast(h) * 4);
}
} // namespace

// Keeps the caller's array instead of copying it, so later changes to it show up in the next
// Upload. It may be longer than width times height, but not shorter.
void PixelBuffer::ConstructWith(ScriptRuntime::Array* source, int32_t w, int32_t h)
{
    if (!source) ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::GetArrayLength(source) < intptr_t(w) * h)
        ScriptRuntime::ThrowSystemException("ArgumentException", "the pixel array is smaller than width times height");
    // Also rejects a negative size, before any of the fields has changed.
    textureBytes = NewTextureBytes(w, h);
    width = w;
    height = h;
    pixels = source;
}

void PixelBuffer::Construct(int32_t w, int32_t h)
{
    textureBytes = NewTextureBytes(w, h);
    width = w;
    height = h;
    pixels = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), intptr_t(w) * h);
}

// Places the image in the last rows of the texture, at their left end. For 100 by 60 in 128 by 64
// it skips 4 rows, so row 0 starts at byte 2048 and row 1 at 2560, with 400 bytes copied for each.
// Bytes outside the image are left as they were, and the pixels' own byte order is kept.
void PixelBuffer::CopyRows(int32_t textureWidth, int32_t textureHeight)
{
    // The texture must hold the image: anything smaller would write past its bytes.
    if (textureWidth < width || textureHeight < height || intptr_t(textureWidth) * textureHeight * 4 > ScriptRuntime::GetArrayLength(textureBytes))
        ScriptRuntime::ThrowSystemException("ArgumentException", "the texture is smaller than the pixel buffer");
    auto* out = static_cast<uint8_t*>(ScriptRuntime::ArrayData(textureBytes));
    const auto* in = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(pixels));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(out + (intptr_t(textureWidth) * (textureHeight - height) + intptr_t(row) * textureWidth) * 4, in + intptr_t(row) * width * 4,
                    size_t(width) * 4);
}

// The rows are laid out for the texture's actual size, so the copy must come before the bytes are
// loaded. A 256 by 64 texture would be refused for a 100 by 60 buffer, as it needs 65536 bytes and
// only 32768 exist.
void PixelBuffer::Upload(VororEngine::Texture2D* texture)
{
    if (!texture) ScriptRuntime::ThrowNullReference();
    CopyRows(texture->get_width(), texture->get_height());
    texture->LoadRawTextureData(textureBytes);
    texture->Apply(true, false);
}

void DefineMenuComponents(ScriptRuntime::ModuleBuilder& m)
{
    using T = TabToggle;
    m.DefineClass<T>(kAppNamespace, "TabToggle")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("selectedObject", &T::selectedObject)
        .Field("unselectedObject", &T::unselectedObject)
        .Field("selected", &T::selected)
        .Field("onSelected", &T::onSelected, "System.Action")
        .Method<&T::Select>("Select", {"selected", "callback"})
        .ParamType(1, "System.Action")
        .Method<&T::OnClick>("OnClick")
        .Method<&T::Deselect>("Deselect");
    m.DefineClass<MeshUvMirror>(kAppNamespace, "MeshUvMirror").Parent<VororEngine::ScriptBehaviour>().Method<&MeshUvMirror::Start>("Start");
    using D = DateTimeText;
    m.DefineClass<D>(kAppNamespace, "DateTimeText")
        .Method<&D::Format>("Format", {"date", "format"})
        .Method<&D::FormatA>("FormatA", {"date"})
        .Method<&D::FormatB>("FormatB", {"date"})
        .Method<&D::FormatC>("FormatC", {"date"});
    using P = PixelBuffer;
    // Both constructors are registered under the same name and differ in their parameters. Array
    // types are spelled out because the C++ signature shows only a plain Array pointer.
    m.DefineClass<P>(kAppNamespace, "PixelBuffer")
        .Field("width", &P::width, ScriptRuntime::kFieldPrivate)
        .Field("height", &P::height, ScriptRuntime::kFieldPrivate)
        .Field("pixels", &P::pixels, "System.Int32[]", ScriptRuntime::kFieldPrivate)
        .Field("textureBytes", &P::textureBytes, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Method<&P::ConstructWith>(".ctor", {"pixels", "width", "height"})
        .ParamType(0, "System.Int32[]")
        .Method<&P::Construct>(".ctor", {"width", "height"})
        .Method<&P::get_Width>("get_Width")
        .Method<&P::get_Height>("get_Height")
        .Method<&P::get_Pixels>("get_Pixels")
        .ReturnType("System.Int32[]")
        .Method<&P::get_TextureBytes>("get_TextureBytes")
        .ReturnType("System.Byte[]")
        .Method<&P::Upload>("Upload", {"texture"});
    m.DefineClass<NullAnswer>(kAppNamespace, "NullAnswer").Parent<VororEngine::ScriptBehaviour>().Method<&NullAnswer::Answer>("Answer");
    using U = TouchUtility;
    m.DefineClass<U>(kAppNamespace, "TouchUtility")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("settingA", &U::settingA)
        .Field("settingB", &U::settingB)
        .Method<&U::Constructor>(".ctor")
        .Method<&U::Start>("Start")
        .Method<&U::Update>("Update");
}
} // namespace Kavrim
