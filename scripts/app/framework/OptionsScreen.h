// OptionsScreen: the menus' settings popup: the sound-effects, cloud-save
// and push-notification switches with their on/off labels, sharing, and
// buttons that open further popups (one of two mapping popups, the online
// page list, the web pages, an extra popup, a dialog, a popup through the
// root). The opener picks the visible rows; row 3 is never shown. Whatever
// needs the network goes through the reachability monitor: offline, the
// screen stores its retry and opens the host's offline or connection dialog.
// The labels follow changes made elsewhere (a sign-in dialog) once a second.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
}

namespace Kavrim
{
struct VideoPlayerPlugin;
struct ShareInfo;

inline constexpr const char* kOptionsOnKey = "options_on";
inline constexpr const char* kOptionsOffKey = "options_off";
inline constexpr const char* kOptionsNoAudioKey = "options_no_audio";
inline constexpr const char* kAppRootObjectName = "App";
inline constexpr const char* kWebPagesRootName = "WebPages";
inline constexpr const char* kWebPagePanelName = "WebPagePanel";
inline constexpr const char* kWebPageExtraName = "WebPageExtra";
inline constexpr int32_t kHiddenOptionRow = 3;
inline constexpr float kOptionsStartDelaySeconds = 0.1f;
inline constexpr float kOptionsLabelRefreshSeconds = 1.0f;
inline constexpr float kOptionsScrollSeconds = 0.2f;

struct OptionsScreen : PopupBase
{
    VororEngine::Component* firstMappingPrefab;
    VororEngine::Component* secondMappingPrefab;
    VororEngine::Component* onlinePagePrefab;
    VororEngine::Component* extraPrefab;
    VororEngine::Component* rootPrefab;
    VororEngine::Component* dialogPrefab;
    VororEngine::GameObject* panel1;
    VororEngine::GameObject* panel2;
    VororEngine::GameObject* panel3;
    VororEngine::GameObject* panel4;
    VororEngine::GameObject* panel5;
    VororEngine::GameObject* panel6;
    VororEngine::GameObject* panel7;
    VororEngine::GameObject* panel8;
    VororEngine::GameObject* webPagePanel;
    VororEngine::Component* webPageTarget;
    VororEngine::GameObject* webPageExtra;
    VororEngine::Component* listScroller; // ScrollAnimator
    VororEngine::Transform* rowsParent;   // child i is option row i
    VororEngine::UI::Text* cloudLabel;
    VororEngine::UI::Text* soundLabel;
    VororEngine::UI::Text* notificationLabel;
    UIManager* opener; // the title screen or a popup
    VororEngine::Object* openerMusic; // AudioClip
    float startDelay;
    float labelRefresh;
    ShareInfo* shareContent;
    bool focusRegistered;
    VideoPlayerPlugin* videoPlayer; // found by type on start; follows the sound switch

    void Constructor();
    void Setup(UIManager* openedBy, VororEngine::Object* music, ScriptRuntime::ListObject* rows);
    void Awake() { SetupPanels(); }
    void Start() { Begin(); }
    void Update() { Tick(); }
    void SetupPanels();
    void Begin();
    void Tick();
    void RefreshLabels();
    void ShowSoundLabel(bool on);

    void OnCloseClicked();
    void OnSoundClicked();
    void OnCloudClicked();
    void OnNotificationsClicked();
    void OnShareClicked();
    void OnMappingClicked();
    void OnOnlinePageClicked();
    void OnWebPagesClicked();
    void OnWebPagesClosed();
    void OnExtraClicked();
    void OnDialogClicked();
    void OpenFromRoot();
    // The retries the offline dialogs run (the check's answer is not needed:
    // each runs its action again, which checks once more).
    void RetryCloud(bool) { OnCloudClicked(); }
    void RetryShare(bool) { OnShareClicked(); }
    void RetryOnlinePage(bool) { OnOnlinePageClicked(); }

    // The on or off label text.
    static ScriptRuntime::String* SwitchText(bool on);
    PopupBase* Spawn(VororEngine::Component* prefab);
};

void DefineOptionsScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
