/*
 * Declares the player's settings and the small value types they are built from. The value types
 * that are stored as units carry their stored type name in GetTypeString and list their fields in
 * Transfer, so the Transfer of PlayerSettings can pass them on like plain values. The splash
 * screen struct is the exception: it has neither, and its fields are transferred by the class
 * itself. The fields are public and unchecked, so limits hold only after CheckConsistency or
 * through the getters that apply them.
 */
#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Misc/SerializedTypes.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"

// Four float components stored under the type name "ColorRGBA". A default-made value is black with
// zero alpha, so a visible default has to be set explicitly, as the splash screen's Reset does.
struct ColorRGBASetting
{
    float r = 0, g = 0, b = 0, a = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The mask is repeated on each component, so that they are all flagged the same way and
        // none appears as a separate value.
        transfer.Transfer(r, "r", kHideInEditorMask);
        transfer.Transfer(g, "g", kHideInEditorMask);
        transfer.Transfer(b, "b", kHideInEditorMask);
        transfer.Transfer(a, "a", kHideInEditorMask);
    }
};

// Defaults to the rectangle at 0, 0 with width and height 1, which as texture coordinates covers
// the whole image.
struct RectfSetting
{
    float x = 0, y = 0, width = 1, height = 1;
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version belongs to this type's own layout and is independent of the version 11 set
        // by PlayerSettings.
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// One entry of the splash logo list: a reference to the sprite and its duration, which starts at
// 0.
struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0;
    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

// The stored names such as "4:3" cannot be C++ identifiers, hence the r-prefixed members. The
// stored order also differs from the declaration: others comes first in memory but last in the
// data, so follow Transfer when working out the layout.
struct AspectRatios
{
    bool others = true, r4x3 = true, r5x4 = true, r16x10 = true, r16x9 = true;
    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r4x3, "4:3");
        transfer.Transfer(r5x4, "5:4");
        transfer.Transfer(r16x10, "16:10");
        transfer.Transfer(r16x9, "16:9");
        transfer.Transfer(others, "Others");
        // One Align after all five bools, so they are stored next to each other.
        transfer.Align();
    }
};

// Has no data, and its Transfer does nothing. The type still exists so that VRSettings can store a
// named entry for it like for the other devices.
struct VRDeviceNone
{
    static const char* GetTypeString() { return "DeviceNone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}
};

// Shares the stored type name "Google" with VRDaydream although the fields differ, so the type
// name alone does not tell the two apart; the field name in VRSettings does.
struct VRCardboard
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
    static const char* GetTypeString() { return "Google"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        transfer.Align();
        // No Align follows this bool here. The one after cardboard in VRSettings closes it, so the
        // struct relies on its container for that.
        transfer.Transfer(enableTransitionView, "enableTransitionView");
    }
};

struct VRDaydream
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    static const char* GetTypeString() { return "Google"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
        // Here the struct aligns after its own bool, which makes the following Align in VRSettings
        // add nothing.
        transfer.Align();
    }
};

struct VRHoloLens
{
    // Starts at 1, while the depth format of the other two devices starts at 0.
    int32_t depthFormat = 1;
    static const char* GetTypeString() { return "HoloLens"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(depthFormat, "depthFormat"); }
};

// Groups the devices' settings in a fixed stored order. Each is followed by an Align, so that a
// device struct ending in a bool cannot shift the one after it; a new device should follow the
// same pattern.
struct VRSettings
{
    VRDeviceNone none;
    VRCardboard cardboard;
    VRDaydream daydream;
    VRHoloLens hololens;
    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Align();
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Align();
    }
};

// The splash screen's part of the settings, transferred inline.
struct PlayerSettingsSplashScreen
{
    // Zero in all components until Reset runs, which the constructor of PlayerSettings takes care
    // of.
    ColorRGBASetting m_SplashScreenBackgroundColor;
    bool m_ShowVororSplashScreen = true;
    bool m_ShowVororSplashLogo = true;
    float m_SplashScreenOverlayOpacity = 1.0f;
    int32_t m_SplashScreenAnimation = 1;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    RectfSetting m_SplashScreenBackgroundLandscapeUvs;
    RectfSetting m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;

    void Reset();
    bool GetShowVororSplashScreen() const { return m_ShowVororSplashScreen; }
    // Cuts off only negative values: -0.5 gives 0, while 1.5 is returned as it is. The stored
    // field is not changed, so code reading it directly sees the raw number.
    float GetSplashScreenOverlayOpacity() const { return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity; }
};

// The project-wide settings of the player (manager-table index 0).
class PlayerSettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
public:
    PlayerSettings(MemLabel label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    // Applies the stack trace choices outside this object, so a change made to m_StackTraceTypes
    // later has no effect on logging until this runs again.
    void Awake(int awakeMode) override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();
    bool GetAutoRotationAllowed(int orientation) const;
    // Returns the field without a check. The result is certain to be 0 or 1 only once
    // CheckConsistency has run on the loaded value.
    int32_t GetDesiredColorSpace() const { return m_ActiveColorSpace; }

    // Survives Reset, like the company, product and project texts. Most of the initializers below
    // repeat the values in Reset, which runs in the constructor and therefore wins; change a
    // default in both places.
    VororGUID productGUID;
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    core::string companyName;
    core::string productName;
    PPtr<Texture2D> defaultCursor;
    Vector2fSetting cursorHotspot;
    PlayerSettingsSplashScreen splashScreen;
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_StereoRenderingPath = 0;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    // Indexed by log type. It is empty only until the constructor's Reset gives it kLogTypeCount
    // entries, but a read can change its length again, so check the size before indexing.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t tizenShowActivityIndicatorOnLoading = -1;
    int32_t iosAppInBackgroundBehavior = 0;
    int32_t displayResolutionDialog = 1;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    core::string macAppStoreCategory;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = true;
    int32_t graphicsJobMode = 0;
    // The value 0 does not outlast a transfer, not even one that writes: Transfer changes it to 1
    // in memory.
    int32_t macFullscreenMode = 2;
    int32_t d3d9FullscreenMode = 1;
    int32_t d3d11FullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    bool ignoreAlphaClear = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneScriptLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 1;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int32_t wiiUControllerCount = 0;
    AspectRatios m_SupportedAspectRatios;
    // Has no initializer; Reset sets it to "1.0".
    core::string bundleVersion;
    // Holds references to objects of any class, as instance IDs, so the entries carry no type that
    // the compiler could check.
    dynamic_array<ObjectReference> preloadedAssets;
    int32_t metroInputSource = 0;
    bool m_HolographicPauseOnTrackingLoss = true;
    bool xboxOneDisableKinectGpuReservation = false;
    bool xboxOneEnable7thCore = false;
    VRSettings vrSettings;
    bool protectGraphicsMemory = false;
    bool useHDRDisplay = false;
    core::string cloudProjectId;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled = false;
    bool enableNewInputSystem = false;
    // The application's identifier (reverse domain name); stored after the
    // other settings so that data written before it still reads.
    core::string applicationIdentifier;
};

PlayerSettings* GetPlayerSettingsPtr();

struct ModuleClassRegistrar;
// Declared here so that other code can name the registrar. The forward declaration above is enough
// for that, because an extern declaration may use an incomplete type.
extern ModuleClassRegistrar gPlayerSettingsClass;
