#include "scripts/app/menus/GameScreenDisplay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "Libraries/Plugins/NativeServices.h"
#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/SettingsPopup.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/core/UICore.h"
#include "scripts/ui/graphics/UIVertexHelper.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
int32_t HapticsSetting::mode = 0;
bool HapticsSetting::initialised = false;

namespace
{
using ScriptRuntime::String;
using VororEngine::Vector2;

ScriptRuntime::Class* s_Display = nullptr;
ScriptRuntime::Class* s_Scaler = nullptr;
ScriptRuntime::Class* s_Action = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "GameScreenDisplay", &s_Display},
    {"VororEngine.UI.dll", "VororEngine.UI", "CanvasScaler", &s_Scaler},
    {"VororEngine.dll", "VororEngine.Events", "VororAction", &s_Action},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// The picture's size at scale 1.
constexpr int32_t kPictureWidth = 320, kPictureHeight = 240;
// The wide offset mode moves the picture down by half the 16 rows the
// 224-line mode leaves undrawn at the frame's end: 21.4 of its 642 rows' height.
constexpr float kWideOffsetShare = 21.4f / 642;
constexpr int32_t kShortLines = 224;
constexpr const char* kOpaqueShader = "UI/Opaque";
constexpr const char* kOpaqueCrispShader = "UI/OpaqueCrisp";
constexpr int32_t kCanvasOverScreen = 0; // the canvas render mode that draws over all cameras

// The rows the console draws now, from the frame's top: 224, or 240 in its
// 240-line mode (before a game has set one, the short mode's).
int32_t DrawnLines() { return EmuGetVisibleLines() == kPictureHeight ? kPictureHeight : kShortLines; }
// What the modes shift down for the short mode is shifted by the undrawn share of the frame.
float UndrawnShare(int32_t lines) { return float(kPictureHeight - lines) / float(kPictureHeight - kShortLines); }

// The wide modes' picture at the console's 4:3, as large as the screen holds, in whole
// screen pixels (its scale need not be whole: that is the pixel-perfect mode's).
Vector2 FittedSize()
{
    const float width = float(EngineCall::Screen_get_width()), height = float(EngineCall::Screen_get_height());
    const float unit = std::min(width / 4, height / 3);
    return Vector2{std::floor(unit * 4), std::floor(unit * 3)};
}
Vector2 ScreenSize() { return Vector2{float(EngineCall::Screen_get_width()), float(EngineCall::Screen_get_height())}; }

String* Text(const char* s) { return ScriptRuntime::NewString(s); }
void Log(const std::string& line) { VelmoraDebug::Log(ScriptRuntime::NewString(line.c_str())); }

ScriptRuntime::DelegateObject* Listener(GameScreenDisplay* self, const char* method)
{
    return ScriptRuntime::NewDelegate(s_Action, self, ScriptRuntime::FindMethod(s_Display, method, 0));
}

const char* const kHapticLabels[3] = {"Haptics_Off", "Haptics_Light", "Haptics_Strong"};
} // namespace

bool GameScreenDisplay::IsPixelPerfect() { return VororEngine::PlayerPrefs::GetIntOrZero(Text(kPixelPerfectKey)) == 1; }

void GameScreenDisplay::SetPixelPerfect(int32_t value) { VororEngine::PlayerPrefs::SetInt(Text(kPixelPerfectKey), value); }

int32_t GameScreenDisplay::StoredFilter() { return VororEngine::PlayerPrefs::GetIntOrZero(Text(kPictureFilterKey)); }

void GameScreenDisplay::OnEnable()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ApplyStoredMode();
    filter = StoredFilter();
    // The settings announce a new filter and a new pixel-perfect choice.
    filterListener = Listener(this, "ApplyFilter");
    settingsListener = Listener(this, "ApplyStoredMode");
    // A scene without the hub has nobody to announce the changes.
    if (EventHub::get_Instance())
    {
        EventHub::StartListening(Text(kFilterChangedEvent), filterListener);
        EventHub::StartListening(Text(kDisplaySettingsEvent), settingsListener);
    }
    Log("game screen display set up");
    ApplyStoredMode();
}

void GameScreenDisplay::OnDisable()
{
    LeaveUncleared(false);
    if (!EventHub::get_Instance()) return;
    if (filterListener) EventHub::StopListening(Text(kFilterChangedEvent), filterListener);
    if (settingsListener) EventHub::StopListening(Text(kDisplaySettingsEvent), settingsListener);
}

void GameScreenDisplay::ApplyStoredMode()
{
    if (IsPixelPerfect())
        ApplyPixelPerfect();
    else
        ApplyWide();
}

void GameScreenDisplay::Place(Vector2 reference, Vector2 size, float y, float uvHeight, float x)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    VororEngine::Transform* own = get_transform();
    if (!own) ScriptRuntime::ThrowNullReference();
    VororEngine::Transform* parent = own->get_parent();
    VororEngine::GameObject* above = parent ? parent->get_gameObject() : nullptr;
    auto* scaler = above ? static_cast<VororEngine::UI::CanvasScaler*>(
                               ScriptRuntime::As(above->GetComponent(VororEngine::TypeOf(s_Scaler)), s_Scaler))
                         : nullptr;
    if (!scaler || !image) ScriptRuntime::ThrowNullReference();
    scaler->set_designResolution(reference);
    placedFor = reference;
    EngineCall::RectTransform_INTERNAL_set_sizeDelta(own, &size);
    VororEngine::Vector3 at{x, y, 0};
    EngineCall::Transform_INTERNAL_set_localPosition(own, &at);
    // The texture's v runs down the picture from its top row (the scene turns
    // the image over to show it upright), so a region's height is the share of
    // the frame's rows shown from the top: the undrawn ones end the frame.
    image->set_uvRegion(VororEngine::Rect{0, 0, 1, uvHeight});
}

void GameScreenDisplay::ApplyPixelPerfect()
{
    // Whole steps of the rows drawn that fit both ways, one at least: a window
    // lower or narrower than the picture shows it cut.
    shownLines = DrawnLines();
    const int32_t width = EngineCall::Screen_get_width(), height = EngineCall::Screen_get_height();
    const int32_t c = std::max(1, std::min(height / shownLines, width / kPictureWidth));
    // Whole steps, the drawn rows alone and centred: the undrawn ones at the
    // frame's end are left out. Centred on whole pixels: half a pixel off, a
    // screen pixel's middle falls on a texel's edge and rows come twice or
    // not at all.
    const float x = float((width - kPictureWidth * c) % 2) / 2, y = float((height - shownLines * c) % 2) / 2;
    Place(ScreenSize(), Vector2{float(kPictureWidth * c), float(shownLines * c)}, y, float(shownLines) / kPictureHeight, x);
    SetPixelPerfect(1);
    displayMode = 0;
    ApplyFilter();
}

void GameScreenDisplay::ApplyWide()
{
    shownLines = DrawnLines();
    // The drawn rows fill the console's 4:3 picture; the undrawn ones are left out. A rounder
    // 0.93 for the short mode would cut most of its last row, which then falls between pixels.
    Place(ScreenSize(), FittedSize(), 0, float(shownLines) / kPictureHeight);
    SetPixelPerfect(0);
    displayMode = 1;
    ApplyFilter();
}

void GameScreenDisplay::ApplyWideOffset()
{
    shownLines = DrawnLines();
    const Vector2 size = FittedSize();
    Place(ScreenSize(), size, -kWideOffsetShare * size.y * UndrawnShare(shownLines), 1);
    SetPixelPerfect(0);
    displayMode = 2;
    ApplyFilter();
}

void GameScreenDisplay::ApplyMode(int32_t mode)
{
    if (mode == 0)
        ApplyPixelPerfect();
    else if (mode == 1)
        ApplyWide();
    else
        ApplyWideOffset();
}

// A game that changes between the 224- and the 240-line mode gets its rows
// placed again, and so does every mode when the window changes its size.
void GameScreenDisplay::Update()
{
    const Vector2 screen = ScreenSize();
    if (DrawnLines() != shownLines || screen.x != placedFor.x || screen.y != placedFor.y) ApplyMode(displayMode);
}

// After every Update, so that the scaler has placed the picture for this frame.
void GameScreenDisplay::LateUpdate() { LeaveUncleared(PictureHidesWhatIsUnder()); }

// The picture drawn through the opaque shader writes every pixel of its rect
// whatever its tint or the canvas's alpha: nothing under it shows.
bool GameScreenDisplay::PictureHidesWhatIsUnder()
{
    if (!Alive(image) || !VororEngine::UI::IsActiveAndEnabled(image) || !image->get_texture()) return false;
    VororEngine::Canvas* canvas = image->get_ownerCanvas();
    if (!Alive(canvas) || !VororEngine::UI::IsActiveAndEnabled(canvas)) return false;
    // Over the screen, its world units are the screen's pixels.
    VororEngine::Canvas* root = canvas->get_rootCanvas();
    if (!Alive(root) || root->get_renderMode() != kCanvasOverScreen) return false;
    VororEngine::Material* material = image->m_Mat;
    if (!Alive(material)) return false;
    // Looked up once, not by name every frame; again only while there is none.
    if (!Alive(opaqueShader)) opaqueShader = EngineCall::Shader_Find(Text(kOpaqueShader));
    if (!Alive(opaqueCrispShader)) opaqueCrispShader = EngineCall::Shader_Find(Text(kOpaqueCrispShader));
    ScriptRuntime::Object* shader = EngineCall::Material_get_shader(material);
    return shader && (shader == opaqueShader || shader == opaqueCrispShader);
}

// The picture's screen rectangle, or nothing: the camera clears all.
void GameScreenDisplay::LeaveUncleared(bool picture)
{
    if (!Alive(screenCamera)) return;
    VororEngine::Rect rect{0, 0, 0, 0};
    VororEngine::RectTransform* own = picture ? image->get_cachedRectTransform() : nullptr;
    if (Alive(own))
    {
        VororEngine::Vector3 corners[4];
        own->FillWorldCorners(corners);
        const auto [left, right] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
        const auto [bottom, top] = std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
        rect = VororEngine::Rect{left, bottom, right - left, top - bottom};
    }
    EngineCall::Camera_INTERNAL_set_unclearedRect(screenCamera, &rect);
}

void GameScreenDisplay::CycleDisplayMode() { ApplyMode(displayMode >= 2 ? 0 : displayMode + 1); }

void GameScreenDisplay::ApplyFilter()
{
    filter = StoredFilter();
    Log("picture filter " + std::to_string(filter));
    if (!image) ScriptRuntime::ThrowNullReference();
    const bool pixelPerfect = IsPixelPerfect();
    // Crisp's shader places its bilinear reads itself: on a point-filtered texture it would
    // be Sharp. Smooth sets its blend too, whatever the filter before it left.
    const int32_t shader = filter == kFilterCrisp ? (pixelPerfect ? 3 : 2) : (pixelPerfect ? 1 : 0);
    if (VororEngine::Texture* texture = image->get_texture())
        EngineCall::Texture_set_filterMode(texture, filter == kFilterSharp ? kFilterModePoint : kFilterModeBilinear);
    // A scene without the shaders, or an image without its own material, keeps what it shows.
    if (!shaders || shader >= ScriptRuntime::ListCount(shaders)) return;
    auto* chosen = *static_cast<ScriptRuntime::Object**>(ScriptRuntime::ListElementAddress(shaders, shader));
    if (VororEngine::Material* material = image->m_Mat; Alive(material) && chosen) EngineCall::Material_set_shader(material, chosen);
}

void HapticsSetting::Init()
{
    if (!initialised) Load();
}

void HapticsSetting::Load()
{
    mode = VororEngine::PlayerPrefs::GetIntOrZero(Text(kHapticsModeKey));
    initialised = true;
}

String* HapticsSetting::ModeLabel()
{
    const int32_t at = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    return Localization::Get(Text(kHapticLabels[at]));
}

void HapticsSetting::Play()
{
    if (mode != 0 && initialised) HapticPlayType(mode);
}

void HapticsSetting::Tap(ScriptRuntime::Object*)
{
    if (mode != 0) Play();
}

void HapticsSetting::SetMode(int32_t value)
{
    mode = value;
    VororEngine::PlayerPrefs::SetInt(Text(kHapticsModeKey), value);
}

void HapticsSetting::CycleMode() { SetMode(mode >= 2 ? 0 : mode + 1); }

void VerticalGradient::Constructor()
{
    top = {255, 255, 255, 255};
    bottom = {0, 0, 0, 255};
}

void VerticalGradient::ModifyMesh(VororEngine::UI::VertexHelper* vh)
{
    if (!VororEngine::UI::IsActiveAndEnabled(this) || !vh) return;
    const int32_t n = vh->get_streamVertexCount();
    if (n == 0) return;
    VororEngine::UIVertex v{};
    float low = 0, high = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        vh->ReadVertex(v, i);
        low = i == 0 ? v.position.y : std::min(low, v.position.y);
        high = i == 0 ? v.position.y : std::max(high, v.position.y);
    }
    // Vertices all at one height take the bottom colour.
    const float span = high - low;
    for (int32_t i = 0; i < n; ++i)
    {
        vh->ReadVertex(v, i);
        v.color = VororEngine::Color32::Lerp(bottom, top, span > 0 ? (v.position.y - low) / span : 0);
        vh->WriteVertex(v, i);
    }
}

void DefineGameScreenDisplay(ScriptRuntime::ModuleBuilder& m)
{
    using G = GameScreenDisplay;
    m.DefineClass<G>(kAppNamespace, "GameScreenDisplay")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("image", &G::image, "VororEngine.UI.RawImage")
        .Field("filter", &G::filter)
        .Field("shaders", &G::shaders, "System.Collections.Generic.List`1[VororEngine.Shader]")
        .Field("displayMode", &G::displayMode)
        .Field("shownLines", &G::shownLines, ScriptRuntime::kFieldPrivate)
        .Field("placedFor", &G::placedFor, ScriptRuntime::kFieldPrivate)
        .Field("filterListener", &G::filterListener, "VororEngine.Events.VororAction", ScriptRuntime::kFieldPrivate)
        .Field("settingsListener", &G::settingsListener, "VororEngine.Events.VororAction", ScriptRuntime::kFieldPrivate)
        .Field("screenCamera", &G::screenCamera, "VororEngine.Camera")
        .Field("opaqueShader", &G::opaqueShader, "VororEngine.Shader", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("opaqueCrispShader", &G::opaqueCrispShader, "VororEngine.Shader", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&G::OnEnable>("OnEnable")
        .Method<&G::OnDisable>("OnDisable")
        .Method<&G::ApplyStoredMode>("ApplyStoredMode")
        .Method<&G::ApplyPixelPerfect>("ApplyPixelPerfect")
        .Method<&G::ApplyWide>("ApplyWide")
        .Method<&G::ApplyWideOffset>("ApplyWideOffset")
        .Method<&G::Update>("Update")
        .Method<&G::LateUpdate>("LateUpdate")
        .Method<&G::CycleDisplayMode>("CycleDisplayMode")
        .Method<&G::ApplyFilter>("ApplyFilter")
        .Method<&G::IsPixelPerfect>("IsPixelPerfect")
        .Method<&G::SetPixelPerfect>("SetPixelPerfect", {"value"});
    using H = HapticsSetting;
    m.DefineClass<H>(kAppNamespace, "HapticsSetting")
        .Parent<VororEngine::ScriptBehaviour>()
        .StaticField("mode", &H::mode, ScriptRuntime::kFieldPrivate)
        .StaticField("initialised", &H::initialised, ScriptRuntime::kFieldPrivate)
        .Method<&H::Noop>("Noop")
        .Method<&H::Init>("Init")
        .Method<&H::Load>("Load")
        .Method<&H::ModeLabel>("ModeLabel")
        .Method<&H::Play>("Play")
        .Method<&H::Tap>("Tap", {"ignored"})
        .Method<&H::SetModeTransient>("SetModeTransient", {"value"})
        .Method<&H::SetMode>("SetMode", {"value"})
        .Method<&H::CycleMode>("CycleMode");
    // The other name of the haptics setting.
    m.DefineClass<HapticFeedback>(kAppNamespace, "HapticFeedback").Parent<H>();
    using V = VerticalGradient;
    m.DefineClass<V>(kAppNamespace, "VerticalGradient")
        .Parent<VororEngine::UI::BaseMeshEffect>()
        .Field("top", &V::top)
        .Field("bottom", &V::bottom)
        .Method<&V::Constructor>(".ctor")
        .Method<&V::ModifyMesh>("ModifyMesh", {"vh"})
        .Override();
}
} // namespace Kavrim
