// VororEngine.Input, Touch, Gyroscope, PlayerPrefs, Screen, Cursor, Display
// and SystemInfo: the script side of input, screen facts and preferences.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// The touch record as the engine hands it over (68 bytes).
struct Touch
{
    // The field order and widths are the contract with the engine. Three Vector2 fields of 8 bytes
    // and eleven 4-byte fields give 24 + 44 = 68 bytes, with no padding between them.
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    int32_t m_Phase;
    int32_t m_Type;
    float m_Pressure;
    float m_maximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;

    // The accessors return copies, so writing to a returned Vector2 leaves the record unchanged.
    // The raw position, position delta and time delta have no accessor here and are read from the
    // fields.
    int32_t get_fingerId() { return m_FingerId; }
    Vector2 get_position() { return m_Position; }
    int32_t get_tapCount() { return m_TapCount; }
    int32_t get_phase() { return m_Phase; }
    float get_pressure() { return m_Pressure; }
    float get_maximumPossiblePressure() { return m_maximumPossiblePressure; }
    int32_t get_type() { return m_Type; }
    float get_altitudeAngle() { return m_AltitudeAngle; }
    float get_azimuthAngle() { return m_AzimuthAngle; }
    float get_radius() { return m_Radius; }
    float get_radiusVariance() { return m_RadiusVariance; }
};
// Catches an added, dropped or resized field at compile time. Swapping two fields of equal size
// still passes, so the order has to be kept by hand.
static_assert(sizeof(Touch) == 68, "the engine copies the record whole");

struct Gyroscope : ScriptRuntime::Object
{
    // The only state of a handle: get_attitude passes this index along, so two handles with the
    // same index read the same gyroscope.
    int32_t m_GyroIndex;
    void Constructor(int32_t index) { m_GyroIndex = index; }
    // Asks the engine on every call: a handle caches nothing.
    static Quaternion attitude_Internal(int32_t index);
    Quaternion get_attitude() { return attitude_Internal(m_GyroIndex); }
};

// Full-screen movies: the engine pauses while one shows (the call returns at once).
struct Handheld
{
    static bool PlayFullScreenMovie(ScriptRuntime::String* path, Color bgColor, int32_t controlMode);
    static bool PlayFullScreenMovieScaled(ScriptRuntime::String* path, Color bgColor, int32_t controlMode,
                                          int32_t scalingMode);
};

struct Input
{
    static Gyroscope* m_MainGyro;
    static void ClassConstructor();
    static Gyroscope* get_gyro();
    static bool GetKey(ScriptRuntime::String* name);
    // Takes a plain int32_t. KeyCode is an unscoped enum, so its values convert without a cast;
    // the lookup by key name is GetKey.
    static bool GetKeyCode(int32_t key);
    static bool GetKeyDown(int32_t key);
    static bool GetKeyUp(int32_t key);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(Vector2 value);
    // Returned by value, so the caller holds its own 68-byte record.
    static Touch GetTouch(int32_t index);
    static ScriptRuntime::Array* get_touches();
};

struct Resolution
{
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RefreshRate;
    int32_t get_width() { return m_Width; }
    int32_t get_height() { return m_Height; }
    int32_t get_refreshRate() { return m_RefreshRate; }
    // "<width> x <height> @ <refresh rate>Hz"
    ScriptRuntime::String* ToString() const;
};

struct Screen
{
    static Resolution get_currentResolution();
};

struct PlayerPrefs
{
    static void SetInt(ScriptRuntime::String* key, int32_t value);
    static void SetFloat(ScriptRuntime::String* key, float value);
    static void SetString(ScriptRuntime::String* key, ScriptRuntime::String* value);
    // The result is a bare integer, with no flag beside it to report whether the key was found.
    static int32_t GetIntOrZero(ScriptRuntime::String* key);
    static ScriptRuntime::String* GetStringOrEmpty(ScriptRuntime::String* key);
};

struct Display : ScriptRuntime::Object
{
    void* nativeDisplay;

    static ScriptRuntime::Array* displays;
    static Display* s_MainDisplay;
    static ScriptRuntime::DelegateObject* onDisplaysUpdated;
    static void ClassConstructor();
    static Display* New(void* handle);
    void Constructor();
    void ConstructorWithHandle(void* handle);
    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    static Display* get_main();
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    // The parameter is a whole array, unlike the member of the same name, which is one display's
    // handle. The method is static and has no such member to reach.
    static void RecreateDisplayList(ScriptRuntime::Array* nativeDisplay);
    static void FireDisplaysUpdated();
};

struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    // The four switches that Open takes as bool are 32-bit words here, so the block is five words,
    // 20 bytes, without padding.
    uint32_t keyboardType, autocorrection, multiline, secure, alert;
};

struct TouchScreenKeyboard : ScriptRuntime::Object
{
    void* m_Ptr;

    // The full form. The two shorter overloads drop parameters from the end: first alert and the
    // placeholder, then secure as well.
    static TouchScreenKeyboard* Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
        bool alert, ScriptRuntime::String* textPlaceholder);
    static TouchScreenKeyboard* Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure);
    static TouchScreenKeyboard* Open(ScriptRuntime::String* text, int32_t keyboardType, bool autocorrection, bool multiline);
    static bool get_isSupported();
    void Destroy();
    ScriptRuntime::String* get_text();
    void set_text(ScriptRuntime::String* value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();
    // (start, length)
    void get_selection(int32_t* start, int32_t* length);
    // The second number is a count and not an end index: characters 2, 3 and 4 are start 2, length
    // 3.
    void set_selection(int32_t start, int32_t length);
};

void DefineInputApi(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
