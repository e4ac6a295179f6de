/*
 * Holds the player's settings object: its defaults, its stored layout, its repair after loading
 * and its registration as a class. The constructor runs Reset, so an object is complete before any
 * data reaches it. Transfer then overwrites the fields from stored data, CheckConsistency brings
 * the colour space and the stack trace array back into range, and Awake hands the stack trace
 * choices to the logging code. That order matters, because Awake applies the array as it finds it.
 * At static initialization the file also installs a colour space reader, through which other code
 * gets the value without knowing this class.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// Gives every splash field its default and drops the logo list and the three texture references.
// The values repeat the member initializers in the struct, except the background colour, whose
// components start at zero there and get their real default only here.
void PlayerSettingsSplashScreen::Reset()
{
    // The colour is written as bytes over 255 because the components are stored as floats from 0
    // to 1: 34, 44 and 54 become about 0.133, 0.173 and 0.212, with full alpha.
    m_SplashScreenBackgroundColor = ColorRGBASetting{ 34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f };
    m_ShowVororSplashScreen = true;
    m_ShowVororSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = RectfSetting();
    m_SplashScreenBackgroundPortraitUvs = RectfSetting();
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}

// A virtual call made in a constructor reaches this class's own Reset, not that of a more derived
// class. It is needed even though most fields have initializers: the store category, the bundle
// version, the splash background colour and the stack trace entries get their defaults only there.
PlayerSettings::PlayerSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

// Can be called on a live object as well as from the constructor. The GUID, the company, product,
// project, cloud and organization texts and the existing stack trace choices come out unchanged.
// applicationIdentifier is not assigned here at all, so it keeps its value too. A new field needs
// a line here as well as an initializer in the class, or a later Reset leaves its old value
// standing.
void PlayerSettings::Reset()
{
    // Everything with a default; the identity settings keep their values.
    VororGUID guid = productGUID;
    core::string company = companyName, product = productName, cloud = cloudProjectId, project = projectName, organization = organizationId;
    dynamic_array<int32_t> stackTraces = m_StackTraceTypes;
    // A fresh struct is reset and then assigned whole, so no splash value of the old state can
    // survive, including logos in the list.
    PlayerSettingsSplashScreen splash;
    splash.Reset();
    splashScreen = splash;
    AndroidProfiler = false;
    // This default lies outside the range 0 to 3 that GetAutoRotationAllowed accepts, so the field
    // cannot be passed to that method unchecked.
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2fSetting();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    // All three platforms share the default -1, which is why these fields are signed.
    iosShowActivityIndicatorOnLoading = androidShowActivityIndicatorOnLoading = tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    // The chained assignments group fields by their value, not by their meaning. Moving a name
    // from one chain to another changes its default, so check which constant ends the chain.
    iosAllowHTTPDownload = allowedAutorotateToPortrait = allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = allowedAutorotateToLandscapeLeft = useOSAutorotation = use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = defaultIsNativeResolution = true;
    runInBackground = captureSingleScreen = muteOtherAudioSources = prepareIOSForRecording = false;
    submitAnalytics = usePlayerLog = true;
    bakeCollisionMeshes = forceSingleInstance = resizableWindow = false;
    // The member has no initializer in the class, so this line is the only source of its default.
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = graphicsJobs = xboxPIXTextureCapture = xboxEnableAvatar = xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = xboxEnableFitness = visibleInBackground = false;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    // Has to stay nonzero: Transfer turns a 0 in this field into 1, so a default of 0 would not
    // survive the first transfer.
    macFullscreenMode = 2;
    d3d9FullscreenMode = d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = xboxEnableGuest = xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = ignoreAlphaClear = false;
    xboxOneResolution = xboxOneScriptLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = wiiUSupportsClassicController = wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // A default-made AspectRatios has every ratio allowed, including the one for others.
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = xboxOneEnable7thCore = false;
    // Replaces the settings of all devices at once; the nested initializers then apply, giving a
    // depth format of 1 for hololens and 0 for cardboard and daydream.
    vrSettings = VRSettings();
    protectGraphicsMemory = useHDRDisplay = false;
    cloudEnabled = enableNewInputSystem = false;
    productGUID = guid;
    companyName = company;
    productName = product;
    cloudProjectId = cloud;
    projectName = project;
    organizationId = organization;
    // Existing choices stay and only the missing tail is filled with 1. With an empty array, as in
    // a new object, kept is 0 and every log type gets 1; with two entries those two stay and the
    // rest become 1. An array that is too long is cut by the resize, and the loop then does not
    // run.
    size_t kept = stackTraces.size();
    stackTraces.resize_initialized(kLogTypeCount);
    for (size_t i = kept; i < size_t(kLogTypeCount); ++i)
        stackTraces[i] = 1;
    m_StackTraceTypes = stackTraces;
}

// One body serves each kind of transfer, so the order of the calls is the stored layout and the
// strings are the stored field names. Moving, removing or retyping a line, or an Align, changes
// the format for data already written. The Align calls follow runs of small fields, so that the
// next value starts on a boundary again. The values are taken as they come, apart from
// macFullscreenMode; the other repairs wait for CheckConsistency.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& t)
{
    // The alias only shortens the lines below: the splash fields are passed straight to t, without
    // a call for the struct itself, so their names sit at the same level as the class's own
    // fields.
    PlayerSettingsSplashScreen& s = splashScreen;
    // Marks the layout as version 11. Nothing below branches on an older version; renamed fields
    // are covered by the table in InitializeClass instead.
    t.SetVersion(11);
    t.Transfer(productGUID, "productGUID");
    t.Transfer(AndroidProfiler, "AndroidProfiler");
    t.Align();
    t.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    t.Transfer(targetDevice, "targetDevice");
    t.Transfer(useOnDemandResources, "useOnDemandResources");
    t.Align();
    t.Transfer(accelerometerFrequency, "accelerometerFrequency");
    t.Align();
    t.Transfer(companyName, "companyName");
    t.Transfer(productName, "productName");
    t.Transfer(defaultCursor, "defaultCursor");
    t.Transfer(cursorHotspot, "cursorHotspot");
    t.Transfer(s.m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    t.Transfer(s.m_ShowVororSplashScreen, "m_ShowVororSplashScreen");
    t.Transfer(s.m_ShowVororSplashLogo, "m_ShowVororSplashLogo");
    t.Align();
    t.Transfer(s.m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    t.Transfer(s.m_SplashScreenAnimation, "m_SplashScreenAnimation");
    t.Transfer(s.m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    t.Transfer(s.m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    t.Align();
    t.Transfer(s.m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    t.Transfer(s.m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    t.Transfer(s.m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    t.Transfer(s.m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    t.Transfer(s.m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    t.Transfer(s.m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    t.Transfer(s.m_SplashScreenLogos, "m_SplashScreenLogos");
    t.Transfer(s.m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    t.Transfer(s.m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    t.Transfer(s.m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    t.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    t.Transfer(defaultScreenWidth, "defaultScreenWidth");
    t.Transfer(defaultScreenHeight, "defaultScreenHeight");
    t.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    t.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    t.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    // Can hold any integer right after a read; the limit to 0 and 1 is applied later, in
    // CheckConsistency.
    t.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    t.Transfer(m_MTRendering, "m_MTRendering");
    t.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    t.Align();
    // The stored length is accepted as it is, so the array may be shorter or longer than the
    // number of log types until CheckConsistency has run.
    t.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    t.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    t.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    t.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    t.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    t.Transfer(displayResolutionDialog, "displayResolutionDialog");
    t.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    t.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    t.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    t.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    t.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    t.Transfer(useOSAutorotation, "useOSAutorotation");
    t.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    t.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    // Closes the run of eight bools that began with iosAllowHTTPDownload. A bool added to such a
    // run belongs before its Align, and doing so still shifts the bytes for data stored without
    // type information.
    t.Align();
    t.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    t.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    t.Transfer(runInBackground, "runInBackground");
    t.Transfer(captureSingleScreen, "captureSingleScreen");
    t.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // The stored name contains spaces and differs from the member's. It is the key in existing
    // data, so it must not be adjusted to match the member.
    t.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    t.Transfer(submitAnalytics, "submitAnalytics");
    t.Transfer(usePlayerLog, "usePlayerLog");
    t.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    t.Transfer(forceSingleInstance, "forceSingleInstance");
    t.Transfer(resizableWindow, "resizableWindow");
    t.Align();
    t.Transfer(macAppStoreCategory, "macAppStoreCategory");
    t.Transfer(gpuSkinning, "gpuSkinning");
    t.Transfer(graphicsJobs, "graphicsJobs");
    t.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    t.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    t.Transfer(xboxEnableKinect, "xboxEnableKinect");
    t.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    t.Transfer(xboxEnableFitness, "xboxEnableFitness");
    t.Transfer(visibleInBackground, "visibleInBackground");
    t.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    t.Align();
    t.Transfer(graphicsJobMode, "graphicsJobMode");
    t.Transfer(macFullscreenMode, "macFullscreenMode");
    // Mode 0 is no longer offered; whatever the transfer, memory holds 1 then.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    t.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    t.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    t.Align();
    t.Transfer(xboxSpeechDB, "xboxSpeechDB");
    t.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    // Unlike the longer runs above, these three flags are aligned one by one, so they cannot be
    // merged into one run without changing the layout.
    t.Align();
    t.Transfer(xboxEnableGuest, "xboxEnableGuest");
    t.Align();
    t.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    t.Align();
    t.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    t.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    t.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    t.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    t.Align();
    t.Transfer(xboxOneResolution, "xboxOneResolution");
    t.Transfer(xboxOneScriptLoggingLevel, "xboxOneScriptLoggingLevel");
    t.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    t.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    t.Transfer(psp2PowerMode, "psp2PowerMode");
    t.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    t.Align();
    t.Transfer(wiiUTVResolution, "wiiUTVResolution");
    t.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    t.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    t.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    t.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    t.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    t.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    t.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    t.Align();
    t.Transfer(wiiUControllerCount, "wiiUControllerCount");
    t.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    t.Transfer(bundleVersion, "bundleVersion");
    // Each element goes through ObjectReference, which transfers a reference to an object and not
    // the object's content.
    t.Transfer(preloadedAssets, "preloadedAssets");
    t.Transfer(metroInputSource, "metroInputSource");
    t.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    t.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    t.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    t.Align();
    t.Transfer(vrSettings, "vrSettings");
    t.Align();
    t.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    t.Align();
    t.Transfer(useHDRDisplay, "useHDRDisplay");
    t.Align();
    t.Transfer(cloudProjectId, "cloudProjectId");
    t.Transfer(projectName, "projectName");
    t.Transfer(organizationId, "organizationId");
    t.Transfer(cloudEnabled, "cloudEnabled");
    t.Transfer(enableNewInputSystem, "enableNewInputSystem");
    t.Align();
    t.Transfer(applicationIdentifier, "applicationIdentifier");
}

VR_DEFINE_OBJECT_TRANSFERS(PlayerSettings)

void PlayerSettings::CheckConsistency()
{
    // Limits the value to the two supported settings: -3 becomes 0, 7 becomes 1, and 0 and 1 pass
    // unchanged.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    if (m_StackTraceTypes.size() != size_t(kLogTypeCount))
    {
        // Takes the smaller of the two sizes, so that the fill starts after the last entry worth
        // keeping. An array with one entry keeps it and gets 1 in all later slots; for one that is
        // too long, kept equals kLogTypeCount and nothing is filled. Only the length is repaired,
        // not the values in the entries.
        size_t kept = std::min(m_StackTraceTypes.size(), size_t(kLogTypeCount));
        m_StackTraceTypes.resize_initialized(kLogTypeCount);
        for (size_t i = kept; i < size_t(kLogTypeCount); ++i)
            m_StackTraceTypes[i] = 1;
    }
}

// Passes each stored choice on, using the array position as the log type. The awake mode is
// ignored, so the choices are applied again on every call.
void PlayerSettings::Awake(int)
{
    // The second condition guards against an array shorter than kLogTypeCount, as when
    // CheckConsistency has not run; log types without an entry then keep the setting they had.
    for (int i = 0; i < kLogTypeCount && size_t(i) < m_StackTraceTypes.size(); ++i)
        SetStackTraceLogType(i, m_StackTraceTypes[size_t(i)]);
}

void PlayerSettings::InitializeClass()
{
    // Each pair is the old stored name, then the current one. Data holding "iPhoneBundleVersion",
    // for instance, is meant to end up in the field that Transfer names "bundleVersion". The
    // second text has to match the string in Transfer exactly, so renaming a field there means
    // changing or adding a pair here.
    static const char* const kRenames[][2] = { { "defaultWebScreenWidth", "defaultScreenWidthWeb" },
        { "defaultWebScreenHeight", "defaultScreenHeightWeb" }, { "iPhoneBundleVersion", "bundleVersion" },
        { "enableHWStatistics", "submitAnalytics" }, { "preloadShaders", "keepLoadedShadersAlive" },
        { "Override IPod Music", "muteOtherAudioSources" }, { "singlePassStereoRendering", "m_StereoRenderingPath" } };
    for (const auto& rename : kRenames)
        RegisterFieldNameConversion("PlayerSettings", rename[0], rename[1]);
}

// Maps an orientation number to its flag. The numbering puts landscape right at 2 and landscape
// left at 3, and callers depend on that order. Any other number, negative ones included, logs an
// error and counts as not allowed.
bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    switch (orientation)
    {
    case 0: return allowedAutorotateToPortrait;
    case 1: return allowedAutorotateToPortraitUpsideDown;
    case 2: return allowedAutorotateToLandscapeRight;
    case 3: return allowedAutorotateToLandscapeLeft;
    default:
        DebugLogMessage("orientation out of range", 0, "", 0, kLogModeError);
        return false;
    }
}

// Looks only at what the slot holds now and does not produce a manager, unlike
// GetOrProduceManagerInTable. Callers must therefore handle null, for instance before the global
// managers are loaded.
PlayerSettings* GetPlayerSettingsPtr()
{
    return dynamic_object_cast<PlayerSettings>(GetManagerFromTable(kPlayerSettingsIndex));
}

namespace
{
    // The colour space the math and shader code ask for lives here.
    int ReadColorSpace(const void* settings)
    {
        // The language's cast: settings made without registering still count.
        const PlayerSettings* p = dynamic_cast<const PlayerSettings*>(static_cast<const Object*>(settings));
        // A null pointer or an object of another class gives 0, the same as the default colour
        // space, so the caller cannot tell the cases apart. The void pointer must have been made
        // from an Object pointer, since the static cast above cannot check it.
        return p != nullptr ? p->GetDesiredColorSpace() : 0;
    }
    // The comma expression exists for its side effect: initializing the constant installs the
    // reader. The constant itself is not read, hence the attribute. Like other static
    // initialization, its order relative to other source files is not fixed.
    [[maybe_unused]] const bool s_ColorSpaceReaderSet = (SetColorSpaceReader(&ReadColorSpace), true);
}

// The registration sits in a lambda given to the registrar, and InitializeClass goes along as a
// callback instead of being called directly here.
ModuleClassRegistrar gPlayerSettingsClass([] {
    // The name must stay equal to the one InitializeClass uses for its renames, or the conversions
    // would be filed under a different class.
    RegisterNativeClass<PlayerSettings, GlobalGameManager>("PlayerSettings", "", 129, false, ClassCallbacks{ &PlayerSettings::InitializeClass });
});
