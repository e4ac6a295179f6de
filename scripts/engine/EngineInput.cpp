/*
 * Gives scripts their input, screen, display, keyboard and preference classes by wrapping engine
 * calls and registering them with the script runtime. Many wrappers only adapt the call shape: the
 * engine fills a local through a pointer and the wrapper returns it by value. Input and Display
 * also keep static state, a cached gyroscope and the list of displays, which their class
 * constructors set up, so the methods using that state run the class constructor first.
 * DefineInputApi binds script names to these functions, or straight to the engine call where
 * nothing needs adapting.
 */
#include "scripts/engine/EngineInput.h"

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// Looks the class up by its script name at each call, so the names passed here must match those
// registered in DefineInputApi. The result serves for allocating objects and arrays and for
// running class constructors.
ScriptRuntime::Class* InputEngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

// Empty instance type for registering script classes that expose only static methods, such as
// Input, Screen and PlayerPrefs. Their C++ functions live in separate structs.
struct InputStaticClass : ScriptRuntime::Object
{
};

// The setters' failure: the store refused the value.
[[noreturn]] void ThrowPlayerPrefsException()
{
    // The exception class is itself a script class, found by name in the engine image, so the
    // lookup may yield null.
    ScriptRuntime::ExceptionObject* e = ScriptRuntime::NewException(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine",
        "PlayerPrefsException", "Could not store preference value");
    // Without the engine's own exception class, a system exception with the same text is thrown,
    // so a failed store still reaches the script as an exception.
    ScriptRuntime::Throw(e ? e : ScriptRuntime::NewSystemException("InvalidOperationException", "Could not store preference value"));
}
} // namespace

// Created on the first get_gyro call and reused from then on.
Gyroscope* Input::m_MainGyro = nullptr;
// Element 0 is the object that s_MainDisplay points to; both the class constructor and
// RecreateDisplayList set the two together.
ScriptRuntime::Array* Display::displays = nullptr;
Display* Display::s_MainDisplay = nullptr;
// Handler called by FireDisplaysUpdated; null means nobody listens.
ScriptRuntime::DelegateObject* Display::onDisplaysUpdated = nullptr;

// The engine call writes its answer through the pointer, so the local is value-initialised first
// and then returned as a copy.
Quaternion Gyroscope::attitude_Internal(int32_t index)
{
    Quaternion q{};
    EngineCall::Gyroscope_INTERNAL_CALL_attitude_Internal(index, &q);
    return q;
}

// Three-argument overload: forwards with scaling mode 1.
bool Handheld::PlayFullScreenMovie(ScriptRuntime::String* path, Color bgColor, int32_t controlMode)
{
    return PlayFullScreenMovieScaled(path, bgColor, controlMode, 1);
}

// The colour arrives by value and goes on by address. The pointer refers to this function's own
// copy, which lives only until the call returns.
bool Handheld::PlayFullScreenMovieScaled(ScriptRuntime::String* path, Color bgColor, int32_t controlMode,
                                         int32_t scalingMode)
{
    return EngineCall::Handheld_INTERNAL_CALL_PlayFullScreenMovie(path, &bgColor, controlMode, scalingMode);
}

void Input::ClassConstructor()
{
    m_MainGyro = nullptr;
}

// Returns the same object at each call once it has been made. The engine's main gyroscope index is
// asked for only at creation and then stays in the object.
Gyroscope* Input::get_gyro()
{
    // Must come before the null test: the class constructor sets m_MainGyro to null, so running it
    // later would drop a gyroscope already cached.
    ScriptRuntime::RunClassConstructor(InputEngineClass("Input"));
    if (m_MainGyro == nullptr)
    {
        auto* gyro = static_cast<Gyroscope*>(ScriptRuntime::NewObject(InputEngineClass("Gyroscope")));
        // The index is written straight into the field, without calling the registered
        // constructor. The object is published in m_MainGyro only after its index is set.
        gyro->m_GyroIndex = EngineCall::Input_mainGyroIndex_Internal();
        m_MainGyro = gyro;
    }
    return m_MainGyro;
}

// The key can be given by name or by number; each form has its own engine call. The down and up
// queries below take the number.
bool Input::GetKey(ScriptRuntime::String* name) { return EngineCall::Input_GetKeyString(name); }
bool Input::GetKeyCode(int32_t key) { return EngineCall::Input_GetKeyInt(key); }
bool Input::GetKeyDown(int32_t key) { return EngineCall::Input_GetKeyDownInt(key); }
bool Input::GetKeyUp(int32_t key) { return EngineCall::Input_GetKeyUpInt(key); }

// Same out-parameter pattern as attitude_Internal; the position is a Vector3 even though a mouse
// moves in two dimensions, so the local must have room for three floats.
Vector3 Input::get_mousePosition()
{
    Vector3 v{};
    EngineCall::Input_INTERNAL_get_mousePosition(&v);
    return v;
}

Vector2 Input::get_mouseScrollDelta()
{
    Vector2 v{};
    EngineCall::Input_INTERNAL_get_mouseScrollDelta(&v);
    return v;
}

Vector2 Input::get_compositionCursorPos()
{
    Vector2 v{};
    EngineCall::Input_INTERNAL_get_compositionCursorPos(&v);
    return v;
}

// The engine reads the value through a pointer to the by-value parameter, so the caller's vector
// is not touched.
void Input::set_compositionCursorPos(Vector2 value)
{
    EngineCall::Input_INTERNAL_set_compositionCursorPos(&value);
}

// The index is passed on without a range check here; get_touches stays within range by counting
// first.
Touch Input::GetTouch(int32_t index)
{
    Touch t{};
    EngineCall::Input_INTERNAL_CALL_GetTouch(index, &t);
    return t;
}

// Builds a new array at each call, so a script that keeps the result holds a snapshot. With a
// touch count of 2 it fetches indices 0 and 1; with 0 the loop is skipped and the array has no
// elements.
ScriptRuntime::Array* Input::get_touches()
{
    // Read once, so the array length and the loop bound cannot disagree.
    const int32_t count = EngineCall::Input_get_touchCount();
    // Touch is a value type, so the elements are the structs themselves and the loop assigns them
    // in place, without the ArraySetRef used for object arrays.
    ScriptRuntime::Array* touches = ScriptRuntime::NewArray(InputEngineClass("Touch"), count);
    for (int32_t i = 0; i < count; ++i)
        ScriptRuntime::ArrayAt<Touch>(touches, i) = GetTouch(i);
    return touches;
}

Resolution Screen::get_currentResolution()
{
    Resolution r{};
    EngineCall::Screen_get_currentResolution(&r);
    return r;
}

// The engine call reports a refused value by returning false, which the setters turn into a
// PlayerPrefsException. Scripts therefore see no return value and must catch the exception to
// learn of a failure.
void PlayerPrefs::SetInt(ScriptRuntime::String* key, int32_t value)
{
    if (!EngineCall::PlayerPrefs_TrySetInt(key, value))
        ThrowPlayerPrefsException();
}

void PlayerPrefs::SetFloat(ScriptRuntime::String* key, float value)
{
    if (!EngineCall::PlayerPrefs_TrySetFloat(key, value))
        ThrowPlayerPrefsException();
}

void PlayerPrefs::SetString(ScriptRuntime::String* key, ScriptRuntime::String* value)
{
    if (!EngineCall::PlayerPrefs_TrySetSetString(key, value))
        ThrowPlayerPrefsException();
}

// One-argument form of GetInt. A result of 0 can mean a stored 0 or a missing key; HasKey tells
// them apart.
int32_t PlayerPrefs::GetIntOrZero(ScriptRuntime::String* key) { return EngineCall::PlayerPrefs_GetInt(key, 0); }

// One-argument form of GetString. The default string is allocated before the engine call, so it is
// made even if the key exists.
ScriptRuntime::String* PlayerPrefs::GetStringOrEmpty(ScriptRuntime::String* key)
{
    return EngineCall::PlayerPrefs_GetString(key, ScriptRuntime::NewString(""));
}

// Starts with a single display whose native handle is null, held both in the one-element list and
// as the main display. RecreateDisplayList later replaces both with objects that carry engine
// handles.
void Display::ClassConstructor()
{
    Display* main = New(nullptr);
    displays = ScriptRuntime::NewArray(InputEngineClass("Display"), 1);
    ScriptRuntime::ArraySetRef(displays, 0, main);
    s_MainDisplay = main;
    onDisplaysUpdated = nullptr;
}

// Allocates a script object and stores the handle directly, in place of calling a registered
// constructor. The class constructor relies on this too, passing null for the first display.
Display* Display::New(void* handle)
{
    auto* d = static_cast<Display*>(ScriptRuntime::NewObject(InputEngineClass("Display")));
    d->nativeDisplay = handle;
    return d;
}

// The two script-visible constructors: without an argument the handle is null, as for the initial
// main display.
void Display::Constructor() { nativeDisplay = nullptr; }
void Display::ConstructorWithHandle(void* handle) { nativeDisplay = handle; }

namespace
{
// One of the two sizes an engine call answers for the display.
int32_t DisplaySize(void (*call)(void*, int32_t*, int32_t*), void* handle, bool height)
{
    // Zeroed first, so a size the engine call does not write comes back as 0 and not as stack
    // garbage.
    int32_t w = 0, h = 0;
    call(handle, &w, &h);
    return height ? h : w;
}
} // namespace

// Each getter makes its own engine call, which answers both sizes, and keeps one. For a rendering
// size of 1920 by 1080, the width getter returns 1920 and the height getter 1080, after two
// separate calls. The function pointer chooses between rendering and system size.
int32_t Display::get_renderingWidth() { return DisplaySize(&EngineCall::Display_GetRenderingExtImpl, nativeDisplay, false); }
int32_t Display::get_renderingHeight() { return DisplaySize(&EngineCall::Display_GetRenderingExtImpl, nativeDisplay, true); }
int32_t Display::get_systemWidth() { return DisplaySize(&EngineCall::Display_GetSystemExtImpl, nativeDisplay, false); }
int32_t Display::get_systemHeight() { return DisplaySize(&EngineCall::Display_GetSystemExtImpl, nativeDisplay, true); }

Display* Display::get_main()
{
    // Needed because s_MainDisplay is null until the class constructor has filled it.
    ScriptRuntime::RunClassConstructor(InputEngineClass("Display"));
    return s_MainDisplay;
}

// Packs two answers into one vector: x and y are the translated coordinates, z is the engine
// call's integer result. The incoming z is ignored.
Vector3 Display::RelativeMouseAt(Vector3 position)
{
    int32_t x = 0, y = 0;
    // The casts cut off the fraction towards zero: a position of (12.9, 7.2) is looked up as (12,
    // 7).
    const int32_t result = EngineCall::Display_RelativeMouseAtImpl(int32_t(position.x), int32_t(position.y), &x, &y);
    return Vector3{float(x), float(y), float(result)};
}

// Wraps each native handle in a new Display, in the given order, so handle 0 becomes the main
// display. Objects from the earlier list are not updated: a script still holding one keeps its old
// handle.
void Display::RecreateDisplayList(ScriptRuntime::Array* handles)
{
    // Run first so that the class constructor cannot run afterwards and overwrite the new list
    // with its single default display.
    ScriptRuntime::RunClassConstructor(InputEngineClass("Display"));
    const int32_t count = ScriptRuntime::GetArrayLength(handles);
    // Filled completely before it is assigned to displays, so the static field does not point to a
    // half-built list while objects are being allocated.
    ScriptRuntime::Array* list = ScriptRuntime::NewArray(InputEngineClass("Display"), count);
    for (int32_t i = 0; i < count; ++i)
        ScriptRuntime::ArraySetRef(list, i, New(ScriptRuntime::ArrayAt<void*>(handles, i)));
    displays = list;
    // An empty list raises IndexOutOfRangeException here.
    s_MainDisplay = static_cast<Display*>(ScriptRuntime::ArrayGetRef(list, 0));
}

// Does nothing when no handler is set. It does not touch the display list, so handlers see
// whatever RecreateDisplayList last stored.
void Display::FireDisplaysUpdated()
{
    // The class constructor also clears onDisplaysUpdated, so it has to be done before the handler
    // is read.
    ScriptRuntime::RunClassConstructor(InputEngineClass("Display"));
    if (onDisplaysUpdated != nullptr)
        ScriptRuntime::CallDelegate<void>(onDisplaysUpdated);
}

// Full form, to which the shorter overloads lead. It allocates the script object first and then
// lets the engine helper set it up from the packed options and the two strings.
TouchScreenKeyboard* TouchScreenKeyboard::Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
    bool secure, bool alert, ScriptRuntime::String* textPlaceholder)
{
    auto* keyboard = static_cast<TouchScreenKeyboard*>(ScriptRuntime::NewObject(InputEngineClass("TouchScreenKeyboard")));
    // The fields are filled by position, so this order must follow the struct's declaration. The
    // flags are widened to 32-bit integers: true becomes 1 and false 0.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{uint32_t(keyboardType), uint32_t(autocorrection),
        uint32_t(multiline), uint32_t(secure), uint32_t(alert)};
    // The options are passed by address and live only on this stack frame, until Open returns.
    EngineCall::TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(keyboard, &arguments, text, textPlaceholder);
    return keyboard;
}

// Leaves alert off and supplies a new placeholder string.
TouchScreenKeyboard* TouchScreenKeyboard::Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
    bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, ScriptRuntime::NewString(""));
}

// As above, with secure input off as well.
TouchScreenKeyboard* TouchScreenKeyboard::Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, ScriptRuntime::NewString(""));
}

// Decides from the platform number alone and asks no keyboard call, so it can be used before Open.
bool TouchScreenKeyboard::get_isSupported()
{
    switch (EngineCall::Application_get_platform())
    {
    // Numbers from the engine's platform enumeration. Membership is exact, not a range: 30, 31 and
    // 32 answer true, while 29 and 33 fall to the default and answer false. A new platform stays
    // unsupported until it is listed here.
    case 8: case 11: case 23: case 26: case 30: case 31: case 32: return true;
    default: return false;
    }
}

// This and the accessors below hand the script object itself to the engine call, not its m_Ptr.
void TouchScreenKeyboard::Destroy() { EngineCall::TouchScreenKeyboard_Destroy(this); }
ScriptRuntime::String* TouchScreenKeyboard::get_text() { return EngineCall::TouchScreenKeyboard_get_text(this); }
void TouchScreenKeyboard::set_text(ScriptRuntime::String* value) { EngineCall::TouchScreenKeyboard_set_text(this, value); }
bool TouchScreenKeyboard::get_active() { return EngineCall::TouchScreenKeyboard_get_active(this); }
void TouchScreenKeyboard::set_active(bool value) { EngineCall::TouchScreenKeyboard_set_active(this, value); }
bool TouchScreenKeyboard::get_done() { return EngineCall::TouchScreenKeyboard_get_done(this); }
bool TouchScreenKeyboard::get_wasCanceled() { return EngineCall::TouchScreenKeyboard_get_wasCanceled(this); }

// Both pointers must be valid, as they are written before the engine is asked. Clearing them first
// gives start 0 and length 0 if the call leaves them alone.
void TouchScreenKeyboard::get_selection(int32_t* start, int32_t* length)
{
    *start = *length = 0;
    EngineCall::TouchScreenKeyboard_GetSelectionInternal(this, start, length);
}

void TouchScreenKeyboard::set_selection(int32_t start, int32_t length) { EngineCall::TouchScreenKeyboard_SetSelectionInternal(this, start, length); }

// Publishes the classes above to scripts. The strings are the names scripts and the class lookups
// use, so renaming a C++ member is harmless to them, but changing a string is not. Two C++
// functions registered under one string become overloads.
void DefineInputApi(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    // The fields are private to scripts, which read them through the getters. Registered as a
    // value type, matching the by-value return of GetTouch and the inline elements of get_touches.
    m.DefineValueType<Touch>(ns, "Touch")
        .Field("m_FingerId", &Touch::m_FingerId, ScriptRuntime::kFieldPrivate)
        .Field("m_Position", &Touch::m_Position, ScriptRuntime::kFieldPrivate)
        .Field("m_RawPosition", &Touch::m_RawPosition, ScriptRuntime::kFieldPrivate)
        .Field("m_PositionDelta", &Touch::m_PositionDelta, ScriptRuntime::kFieldPrivate)
        .Field("m_TimeDelta", &Touch::m_TimeDelta, ScriptRuntime::kFieldPrivate)
        .Field("m_TapCount", &Touch::m_TapCount, ScriptRuntime::kFieldPrivate)
        .Field("m_Phase", &Touch::m_Phase, ScriptRuntime::kFieldPrivate)
        .Field("m_Type", &Touch::m_Type, ScriptRuntime::kFieldPrivate)
        .Field("m_Pressure", &Touch::m_Pressure, ScriptRuntime::kFieldPrivate)
        .Field("m_maximumPossiblePressure", &Touch::m_maximumPossiblePressure, ScriptRuntime::kFieldPrivate)
        .Field("m_Radius", &Touch::m_Radius, ScriptRuntime::kFieldPrivate)
        .Field("m_RadiusVariance", &Touch::m_RadiusVariance, ScriptRuntime::kFieldPrivate)
        .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, ScriptRuntime::kFieldPrivate)
        .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, ScriptRuntime::kFieldPrivate)
        .Method<&Touch::get_fingerId>("get_fingerId")
        .Method<&Touch::get_position>("get_position")
        .Method<&Touch::get_tapCount>("get_tapCount")
        .Method<&Touch::get_phase>("get_phase")
        .Method<&Touch::get_pressure>("get_pressure")
        .Method<&Touch::get_maximumPossiblePressure>("get_maximumPossiblePressure")
        .Method<&Touch::get_type>("get_type")
        .Method<&Touch::get_altitudeAngle>("get_altitudeAngle")
        .Method<&Touch::get_azimuthAngle>("get_azimuthAngle")
        .Method<&Touch::get_radius>("get_radius")
        .Method<&Touch::get_radiusVariance>("get_radiusVariance");
    m.DefineClass<Gyroscope>(ns, "Gyroscope")
        .Field("m_GyroIndex", &Gyroscope::m_GyroIndex, ScriptRuntime::kFieldPrivate)
        .Method<&Gyroscope::Constructor>(".ctor", {"index"})
        .Method<&Gyroscope::attitude_Internal>("attitude_Internal", {"index"})
        .Method<&Gyroscope::get_attitude>("get_attitude");
    // Both C++ functions appear as PlayFullScreenMovie; the number of arguments selects between
    // them.
    m.DefineClass<InputStaticClass>(ns, "Handheld")
        .Method<&Handheld::PlayFullScreenMovie>("PlayFullScreenMovie", {"path", "bgColor", "controlMode"})
        .Method<&Handheld::PlayFullScreenMovieScaled>("PlayFullScreenMovie",
                                                      {"path", "bgColor", "controlMode", "scalingMode"});
    // Mixes wrappers with direct engine calls: a call that already returns a plain value is bound
    // as it is, while one that answers through a pointer goes through an Input method. The static
    // field is bound by address, so the runtime refers to the same variable get_gyro uses.
    m.DefineClass<InputStaticClass>(ns, "Input")
        .StaticField("m_MainGyro", &Input::m_MainGyro, ScriptRuntime::kFieldPrivate)
        .ClassConstructor(&Input::ClassConstructor)
        .Method<&Input::get_gyro>("get_gyro")
        .Method<&Input::GetKey>("GetKey", {"name"})
        .Method<&Input::GetKeyDown>("GetKeyDown", {"key"})
        .Method<&Input::GetKeyUp>("GetKeyUp", {"key"})
        .Method<&EngineCall::Input_GetAxis>("GetAxis", {"axisName"})
        .Method<&EngineCall::Input_GetAxisRaw>("GetAxisRaw", {"axisName"})
        .Method<&EngineCall::Input_GetButtonDown>("GetButtonDown", {"buttonName"})
        .Method<&EngineCall::Input_GetJoystickNames>("GetJoystickNames")
        .Method<&EngineCall::Input_GetMouseButton>("GetMouseButton", {"button"})
        .Method<&EngineCall::Input_GetMouseButtonDown>("GetMouseButtonDown", {"button"})
        .Method<&EngineCall::Input_GetMouseButtonUp>("GetMouseButtonUp", {"button"})
        .Method<&Input::get_mousePosition>("get_mousePosition")
        .Method<&Input::get_mouseScrollDelta>("get_mouseScrollDelta")
        .Method<&EngineCall::Input_get_mousePresent>("get_mousePresent")
        .Method<&Input::GetTouch>("GetTouch", {"index"})
        .Method<&Input::get_touches>("get_touches")
        .Method<&EngineCall::Input_get_touchCount>("get_touchCount")
        .Method<&EngineCall::Input_get_touchPressureSupported>("get_touchPressureSupported")
        .Method<&EngineCall::Input_get_touchSupported>("get_touchSupported")
        .Method<&EngineCall::Input_get_imeCompositionMode>("get_imeCompositionMode")
        .Method<&EngineCall::Input_set_imeCompositionMode>("set_imeCompositionMode", {"value"})
        .Method<&EngineCall::Input_get_compositionString>("get_compositionString")
        .Method<&Input::get_compositionCursorPos>("get_compositionCursorPos")
        .Method<&Input::set_compositionCursorPos>("set_compositionCursorPos", {"value"});

    // Passed by value, like Touch: get_currentResolution returns a copy, so later changes of the
    // screen mode do not alter a Resolution a script already holds.
    m.DefineValueType<Resolution>(ns, "Resolution")
        .Field("m_Width", &Resolution::m_Width, ScriptRuntime::kFieldPrivate)
        .Field("m_Height", &Resolution::m_Height, ScriptRuntime::kFieldPrivate)
        .Field("m_RefreshRate", &Resolution::m_RefreshRate, ScriptRuntime::kFieldPrivate)
        .Method<&Resolution::get_width>("get_width")
        .Method<&Resolution::get_height>("get_height")
        .Method<&Resolution::get_refreshRate>("get_refreshRate")
        .Method<&Resolution::ToString>("ToString");
    // Only the resolution needs a wrapper, because the engine fills a struct; the other members
    // are plain values.
    m.DefineClass<InputStaticClass>(ns, "Screen")
        .Method<&Screen::get_currentResolution>("get_currentResolution")
        .Method<&EngineCall::Screen_get_width>("get_width")
        .Method<&EngineCall::Screen_get_height>("get_height")
        .Method<&EngineCall::Screen_get_dpi>("get_dpi")
        .Method<&EngineCall::Screen_get_fullScreen>("get_fullScreen")
        .Method<&EngineCall::Screen_set_fullScreen>("set_fullScreen", {"value"})
        .Method<&EngineCall::Screen_set_sleepTimeout>("set_sleepTimeout", {"value"});
    m.DefineClass<InputStaticClass>(ns, "Cursor").Method<&EngineCall::Cursor_get_lockState>("get_lockState");
    // Bound entirely to engine calls, with nothing cached on this side.
    m.DefineClass<InputStaticClass>(ns, "SystemInfo")
        .Method<&EngineCall::SystemInfo_get_operatingSystem>("get_operatingSystem")
        .Method<&EngineCall::SystemInfo_get_operatingSystemFamily>("get_operatingSystemFamily")
        .Method<&EngineCall::SystemInfo_get_systemMemorySize>("get_systemMemorySize")
        .Method<&EngineCall::SystemInfo_get_graphicsMemorySize>("get_graphicsMemorySize")
        .Method<&EngineCall::SystemInfo_get_graphicsDeviceName>("get_graphicsDeviceName")
        .Method<&EngineCall::SystemInfo_get_graphicsShaderLevel>("get_graphicsShaderLevel")
        .Method<&EngineCall::SystemInfo_get_supportsImageEffects>("get_supportsImageEffects")
        .Method<&EngineCall::SystemInfo_get_supports3DTextures>("get_supports3DTextures")
        .Method<&EngineCall::SystemInfo_get_supportsComputeShaders>("get_supportsComputeShaders")
        .Method<&EngineCall::SystemInfo_SupportsRenderTextureFormat>("SupportsRenderTextureFormat", {"format"})
        .Method<&EngineCall::SystemInfo_get_deviceName>("get_deviceName")
        .Method<&EngineCall::SystemInfo_get_deviceModel>("get_deviceModel")
        .Method<&EngineCall::SystemInfo_get_deviceType>("get_deviceType")
        .Method<&EngineCall::SystemInfo_get_maxTextureSize>("get_maxTextureSize");
    // The class handle is kept because the delegate type below is nested in it. The main display
    // has the script name _mainDisplay, unlike its C++ name. RecreateDisplayList needs its
    // parameter type spelled out, since an Array pointer does not tell the element type; the
    // method reads the elements as raw pointers, hence IntPtr.
    ScriptRuntime::Class* display = m.DefineClass<Display>(ns, "Display")
                                        .Field("nativeDisplay", &Display::nativeDisplay, ScriptRuntime::kFieldPrivate)
                                        .StaticField("displays", &Display::displays)
                                        .StaticField("_mainDisplay", &Display::s_MainDisplay, ScriptRuntime::kFieldPrivate)
                                        .ClassConstructor(&Display::ClassConstructor)
                                        .Method<&Display::Constructor>(".ctor")
                                        .Method<&Display::ConstructorWithHandle>(".ctor", {"nativeDisplay"})
                                        .Method<&Display::get_renderingWidth>("get_renderingWidth")
                                        .Method<&Display::get_renderingHeight>("get_renderingHeight")
                                        .Method<&Display::get_systemWidth>("get_systemWidth")
                                        .Method<&Display::get_systemHeight>("get_systemHeight")
                                        .Method<&Display::get_main>("get_main")
                                        .Method<&Display::RelativeMouseAt>("RelativeMouseAt", {"inputMouseCoordinates"})
                                        .Method<&Display::RecreateDisplayList>("RecreateDisplayList", {"nativeDisplay"})
                                        .ParamType(0, "System.IntPtr[]")
                                        .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated")
                                        .Get();
    // Nested in Display, so it has no namespace of its own. The multicast parent lets several
    // handlers be combined into the one delegate that FireDisplaysUpdated calls.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "DisplaysUpdatedDelegate")
        .NestedIn(display)
        .Parent("System.MulticastDelegate")
        .Flags(ScriptRuntime::kTypeSealed);
    using K = TouchScreenKeyboard;
    m.DefineValueType<TouchScreenKeyboard_InternalConstructorHelperArguments>(ns, "TouchScreenKeyboard_InternalConstructorHelperArguments")
        .Field("keyboardType", &TouchScreenKeyboard_InternalConstructorHelperArguments::keyboardType)
        .Field("autocorrection", &TouchScreenKeyboard_InternalConstructorHelperArguments::autocorrection)
        .Field("multiline", &TouchScreenKeyboard_InternalConstructorHelperArguments::multiline)
        .Field("secure", &TouchScreenKeyboard_InternalConstructorHelperArguments::secure)
        .Field("alert", &TouchScreenKeyboard_InternalConstructorHelperArguments::alert);
    // Open is overloaded, so its address alone would be ambiguous; the cast picks the
    // seven-argument form.
    m.DefineClass<K>(ns, "TouchScreenKeyboard")
        .Field("m_Ptr", &K::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<static_cast<K* (*)(ScriptRuntime::String*, int32_t, bool, bool, bool, bool, ScriptRuntime::String*)>(&K::Open)>("Open",
            {"text", "keyboardType", "autocorrection", "multiline", "secure", "alert", "textPlaceholder"})
        .Method<&K::Destroy>("Destroy")
        .Method<&K::get_isSupported>("get_isSupported")
        .Method<&K::get_text>("get_text")
        .Method<&K::set_text>("set_text", {"value"})
        .Method<&EngineCall::TouchScreenKeyboard_set_hideInput>("set_hideInput", {"value"})
        .Method<&K::get_active>("get_active")
        .Method<&K::set_active>("set_active", {"value"})
        .Method<&K::get_done>("get_done")
        .Method<&K::get_wasCanceled>("get_wasCanceled")
        .Method<&EngineCall::TouchScreenKeyboard_get_canGetSelection>("get_canGetSelection")
        .Method<&EngineCall::TouchScreenKeyboard_get_visible>("get_visible");
    // ThrowPlayerPrefsException looks this class up by name; if the name changes in one place
    // only, failed stores raise the fallback exception instead.
    m.DefineClass<ScriptRuntime::ExceptionObject>(ns, "PlayerPrefsException").Parent("System.Exception");
    // The setters go through wrappers that turn a refusal into an exception. The getters with an
    // explicit default go straight to the engine, and the one-argument forms share their names and
    // supply the default.
    m.DefineClass<InputStaticClass>(ns, "PlayerPrefs")
        .Method<&PlayerPrefs::SetInt>("SetInt", {"key", "value"})
        .Method<&EngineCall::PlayerPrefs_GetInt>("GetInt", {"key", "defaultValue"})
        .Method<&PlayerPrefs::GetIntOrZero>("GetInt", {"key"})
        .Method<&PlayerPrefs::SetFloat>("SetFloat", {"key", "value"})
        .Method<&EngineCall::PlayerPrefs_GetFloat>("GetFloat", {"key", "defaultValue"})
        .Method<&PlayerPrefs::SetString>("SetString", {"key", "value"})
        .Method<&EngineCall::PlayerPrefs_GetString>("GetString", {"key", "defaultValue"})
        .Method<&PlayerPrefs::GetStringOrEmpty>("GetString", {"key"})
        .Method<&EngineCall::PlayerPrefs_HasKey>("HasKey", {"key"})
        .Method<&EngineCall::PlayerPrefs_DeleteKey>("DeleteKey", {"key"})
        .Method<&EngineCall::PlayerPrefs_DeleteAll>("DeleteAll")
        .Method<&EngineCall::PlayerPrefs_Save>("Save");
}
} // namespace VororEngine
