// A clip on some channels of a material's colour or vector: the channels it
// does not animate keep the values of the renderer's material, read from the
// first slot whose material has the property; a property no material has
// starts from zeros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Shaders/Objects/ShaderFixtures.h"

[[gnu::used]] static ModuleClassRegistrar* const kMaterialClipRegistrars[] = { &gShaderObjectClasses };

namespace material_clip
{
namespace
{
int32_t Id(const char* name)
{
    return FastPropertyName::IdOfName(name);
}

// The materials a case's renderer holds, slot by slot.
enum Slots
{
    kLitWhite,         // one lit material: white, a half-red emission, a tint of (2, 3, 4, 5)
    kPlainThenTinted,  // a material without a colour, then one of (0.2, 0.4, 0.6, 1)
};

struct Write
{
    const char* path;
    float value;
};

struct Case
{
    const char* what;
    Slots slots;
    std::vector<Write> writes;
    const char* property;
    float expected[4];
};
// The object model (started by a first renderer) and the shaders' data, with an error shader.
void StartShaders()
{
    RunStaticInitializers();
    InitializeShaderData();
    RendererOnObject<MeshRenderer> first;
    if (!Shader::GetErrorShader())
        Shader::SetErrorShader(shader_fixtures::MakeOnePassShader("Hidden/InternalErrorShader", { shader_fixtures::Prop("_Color", kPropColor, 1, 0, 1, 1) }));
}
} // namespace

TEST(RendererMaterialClip, ChannelsTheClipLeavesKeepTheMaterialsValues)
{
    StartShaders();
    Shader* lit = shader_fixtures::MakeOnePassShader("Test/Lit", { shader_fixtures::Prop("_Color", kPropColor, 1, 1, 1, 1), shader_fixtures::Prop("_EmissionColor", kPropColor, 0.5f, 0.25f, 0, 1),
                                             shader_fixtures::Prop("_Tint", kPropVector, 2, 3, 4, 5) });
    Shader* plain = shader_fixtures::MakeOnePassShader("Test/Plain", { shader_fixtures::Prop("_Glossiness", kPropFloat, 0.5f, 0, 0, 0) });
    Material* white = Material::CreateMaterial(lit, 0);
    Material* tinted = Material::CreateMaterial(lit, 0);
    const float tint[4] = { 0.2f, 0.4f, 0.6f, 1.0f };
    tinted->SetColor(Id("_Color"), tint);
    Material* noColour = Material::CreateMaterial(plain, 0);

    const Case cases[] = {
        { "one channel", kLitWhite, { { "material._Color.g", 0.25f } }, "_Color", { 1, 0.25f, 1, 1 } },
        { "two channels (the clip that turns white red)", kLitWhite, { { "material._Color.g", 0 }, { "material._Color.b", 0 } }, "_Color",
            { 1, 0, 0, 1 } },
        { "three channels", kLitWhite, { { "material._Color.r", 0.1f }, { "material._Color.g", 0.2f }, { "material._Color.b", 0.3f } },
            "_Color", { 0.1f, 0.2f, 0.3f, 1 } },
        { "alpha only", kLitWhite, { { "material._Color.a", 0.5f } }, "_Color", { 1, 1, 1, 0.5f } },
        { "a vector's x", kLitWhite, { { "material._Tint.x", 7 } }, "_Tint", { 7, 3, 4, 5 } },
        { "the emission's blue", kLitWhite, { { "material._EmissionColor.b", 1 } }, "_EmissionColor", { 0.5f, 0.25f, 1, 1 } },
        { "two slots, the colour in the second", kPlainThenTinted, { { "material._Color.r", 0.9f } }, "_Color", { 0.9f, 0.4f, 0.6f, 1 } },
        { "a property no material has", kLitWhite, { { "material._Missing.y", 0.5f } }, "_Missing", { 0, 0.5f, 0, 0 } },
    };
    RendererMaterialAnimationBinding binding;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RendererOnObject<MeshRenderer> o;
        Renderer& r = *o.renderer;
        if (c.slots == kLitWhite)
        {
            r.SetMaterialCount(1);
            r.SetSharedMaterial(white->GetInstanceID(), 0);
        }
        else
        {
            r.SetMaterialCount(2);
            r.SetSharedMaterial(noColour->GetInstanceID(), 0);
            r.SetSharedMaterial(tinted->GetInstanceID(), 1);
        }
        // Every frame writes each curve again: the second write must keep the first's result.
        for (int frame = 0; frame < 2; ++frame)
            for (const Write& w : c.writes)
            {
                animation::GenericBinding generated;
                BoundCurve bound;
                ASSERT_TRUE(binding.GenerateBinding(w.path, false, generated)) << w.path;
                ASSERT_EQ(binding.BindValue(r, generated, bound), TypeOf<float>()) << w.path;
                binding.SetFloatValue(bound, w.value);
                EXPECT_FLOAT_EQ(binding.GetFloatValue(bound), w.value) << w.path;
            }
        const ShaderPropertySheet* sheet = r.GetCustomPropertySheet();
        ASSERT_NE(sheet, nullptr);
        const int index = sheet->FindPropertyIndex(Id(c.property), kSheetVector);
        ASSERT_GE(index, 0);
        float v[4];
        sheet->GetVector(index, v);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(v[k], c.expected[k]) << c.property << " component " << k;
    }
    // The materials themselves are as they were.
    float v[4];
    white->GetColor(Id("_Color"), v);
    EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>({ 1, 1, 1, 1 }));
    tinted->GetColor(Id("_Color"), v);
    EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(tint, tint + 4));
    for (Object* made : std::vector<Object*>{ white, tinted, noColour, lit, plain })
        Object::DestroySingle(made);
}

// A clip's letter names a channel, not a kind: a colour named by x y z w is
// still stored as a colour (linear in linear colour space), a vector named
// by r g b a still as a vector, and the channels the clip leaves hold what
// the material stores.
TEST(RendererMaterialClip, ThePropertysKindDecidesTheConversionWhicheverLetterTheClipUses)
{
    StartShaders();
    Shader* lit = shader_fixtures::MakeOnePassShader(
        "Test/LitTinted", { shader_fixtures::Prop("_Color", kPropColor, 1, 1, 1, 1), shader_fixtures::Prop("_Tint", kPropVector, 2, 3, 4, 5) });
    PlayerSettings* settings = static_cast<PlayerSettings*>(ConstructObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kPlayerSettingsManagerIndex, settings);
    struct Property
    {
        const char* name;
        bool colour;
    };
    const Property properties[] = { { "_Color", true }, { "_Tint", false } };
    const float kWritten = 0.5f, kWrittenLinear = 0.21404114f;
    RendererMaterialAnimationBinding binding;
    for (int space : { 0, 1 })
    {
        settings->m_ActiveColorSpace = space;
        // Made in the space it is used in, as a player's materials are.
        Material* material = Material::CreateMaterial(lit, 0);
        const float colour[4] = { 0.2f, 0.4f, 0.6f, 1.0f };
        material->SetColor(Id("_Color"), colour);
        for (const Property& p : properties)
            for (int letter = 0; letter < 8; ++letter)
            {
                const std::string path = std::string("material.") + p.name + "." + "rgbaxyzw"[letter];
                const int component = letter % 4;
                SCOPED_TRACE(path + (space == 1 ? " in linear space" : " in gamma space"));
                RendererOnObject<MeshRenderer> o;
                Renderer& r = *o.renderer;
                r.SetMaterialCount(1);
                r.SetSharedMaterial(material->GetInstanceID(), 0);
                animation::GenericBinding generated;
                BoundCurve bound;
                ASSERT_TRUE(binding.GenerateBinding(path.c_str(), false, generated));
                ASSERT_EQ(binding.BindValue(r, generated, bound), TypeOf<float>());
                binding.SetFloatValue(bound, kWritten);
                EXPECT_NEAR(binding.GetFloatValue(bound), kWritten, 1e-5f);

                const ShaderPropertySheet& held = material->PeekSharedMaterialData()->sheet;
                const float* materialStored = held.GetStoredValue(held.FindPropertyIndex(Id(p.name), kSheetVector));
                const ShaderPropertySheet* sheet = r.GetCustomPropertySheet();
                ASSERT_NE(sheet, nullptr);
                const int index = sheet->FindPropertyIndex(Id(p.name), kSheetVector);
                ASSERT_GE(index, 0);
                EXPECT_EQ((sheet->GetDescriptor(index) & kSheetDescGamma) != 0, p.colour);
                const float* stored = sheet->GetStoredValue(index);
                for (int c = 0; c < 4; ++c)
                {
                    const float written = p.colour && space == 1 && c < 3 ? kWrittenLinear : kWritten;
                    EXPECT_NEAR(stored[c], c == component ? written : materialStored[c], 1e-5f) << "channel " << c;
                }
            }
        Object::DestroySingle(material);
    }
    SetManagerInTable(kPlayerSettingsManagerIndex, nullptr);
    Object::DeleteUnregistered(settings);
    Object::DestroySingle(lit);
}
} // namespace material_clip
