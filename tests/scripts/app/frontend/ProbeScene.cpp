/*
 * Builds the text description of a whole player data set by appending pieces to one string: the
 * managers, a resource file with the cartridge, the level's objects and the shared assets. The
 * level is mostly fixed text, and the caller's choices add the probe's class and fields and, for
 * online runs, the client and the pause menu. Objects refer to each other and to the script list
 * by number, so the order of the pieces and of the lists carries meaning.
 */
#include "tests/scripts/app/frontend/ProbeScene.h"

#include "tests/scripts/app/support/PlayerDataText.h"


namespace probescene
{
std::string ProbeSceneDescription(const ProbeScene& scene)
{
    using namespace appplayerdata;
    // The order of the scripts is a contract with the level text below, which names them by number
    // as @globalgamemanagers.assets:N. The first entry has number 2: RawImage is 2 (object 7),
    // EmuDriver 3 (object 123), the probe's class 15 (object 132) and OnlineClient 18 (object
    // 128). An entry put in the middle shifts the later ones and binds components to the wrong
    // classes, so a new script belongs at the end.
    std::string text = ManagersText(
        {.assemblies = AppAssemblies({"PopupProbe.dll", scene.probeAssembly}),
         .scripts = {UIScript("RawImage"), AppScript("EmuDriver"), AppScript("StatusPopupManager"), AppScript("PopupHost"), AppScript("PadInput"),
                     AppScript("PopupSpawner"), AppScript("PlayModeSelectPopup"), AppScript("LinkLobbyPopup"), UIScript("Text"),
                     UIScript("InputField"), UIScript("Button"), UIScript("Image"), ProbeScript("ProbeScreen", "PopupProbe.dll"),
                     ProbeScript(scene.probeClass, scene.probeAssembly), AppScript("NativeCallbackDispatcher"), AppScript("StatusPopup"),
                     AppScript("OnlineClient")},
         .scenes = {"Game"},
         .debugBuild = false,
         .resources = {{"cartridge_en", "@resources.assets:1"}}});
    // This is the object that the resource entry cartridge_en points to as @resources.assets:1, so
    // it must stay number 1 in this file. The blob macro is joined to its neighbours as a string
    // literal, so it has to expand to one.
    text += "\nfile resources.assets\nobject 1 TextAsset\n  m_Name cartridge_EN\n  bytes " VR_DEMO_BLOB "\n";
    // Objects load in the order of their numbers: a reference points to a
    // lower number, save a game object's components.
    text += "\nfile level0\n" + CameraText(20, "0 0 0 1") + CanvasText(1, "PopupCanvas");
    // The reference rule explains numbers that look out of place. The status popup's script is
    // 107, though its game object is 85, because it refers to the share button 106, which in turn
    // hangs under 86. The templates' root 47 has no parent, so the popups below it stay outside
    // the canvas that holds the game view. Other code uses some of these numbers directly, as do
    // the probe's fields, so renumbering an object means changing them too.
    text += R"(object 4 GameObject
  m_Name GameView
  m_IsActive true
  m_Component @5
  m_Component @6
  m_Component @7
object 5 RectTransform
  m_Father @2
  m_AnchorMin 0 0
  m_AnchorMax 1 1
  m_SizeDelta 0 0
object 6 CanvasRenderer
object 7 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  m_Tint 1 1 1 1
object 46 GameObject
  m_Name Templates
  m_IsActive true
  m_Component @47
object 47 RectTransform
object 50 GameObject
  m_Name LobbyTemplate
  m_IsActive true
  m_Component @51
  m_Component @80
object 51 RectTransform
  m_Father @47
object 60 GameObject
  m_Name Code
  m_IsActive true
  m_Component @61
  m_Component @62
object 61 RectTransform
  m_Father @51
object 62 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:11
object 64 GameObject
  m_Name CodeText
  m_IsActive true
  m_Component @65
  m_Component @66
  m_Component @67
object 65 RectTransform
  m_Father @51
object 66 CanvasRenderer
object 67 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:10
object 68 GameObject
  m_Name Connect
  m_IsActive true
  m_Component @69
  m_Component @70
  m_Component @71
  m_Component @72
object 69 RectTransform
  m_Father @51
object 70 CanvasRenderer
object 71 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:13
object 72 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 74 GameObject
  m_Name JoinPanel
  m_IsActive true
  m_Component @75
object 75 RectTransform
  m_Father @51
object 76 GameObject
  m_Name Busy
  m_IsActive false
  m_Component @77
object 77 RectTransform
  m_Father @51
object 80 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:9
  codeText @67
  codeInput @62
  connectButton @72
  joinPanel @74
  busyIndicator @76
object 82 GameObject
  m_Name ModeSelectTemplate
  m_IsActive true
  m_Component @83
  m_Component @84
object 83 RectTransform
  m_Father @47
object 84 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:8
  lobbyPrefab @80
object 85 GameObject
  m_Name StatusTemplate
  m_IsActive true
  m_Component @86
  m_Component @107
object 86 RectTransform
  m_Father @47
object 87 GameObject
  m_Name Message
  m_IsActive true
  m_Component @88
  m_Component @89
  m_Component @90
object 88 RectTransform
  m_Father @86
object 89 CanvasRenderer
object 90 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:10
object 91 GameObject
  m_Name First
  m_IsActive true
  m_Component @92
  m_Component @93
object 92 RectTransform
  m_Father @86
object 93 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 94 GameObject
  m_Name Second
  m_IsActive true
  m_Component @95
  m_Component @96
object 95 RectTransform
  m_Father @86
object 96 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 97 GameObject
  m_Name Extra
  m_IsActive true
  m_Component @98
object 98 RectTransform
  m_Father @86
object 100 GameObject
  m_Name Services
  m_IsActive true
  m_Component @101
  m_Component @102
  m_Component @103
object 101 Transform
object 102 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:5
  playMode 1
  soundOn false
object 103 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:7
  popupHost @102
object 104 GameObject
  m_Name Share
  m_IsActive true
  m_Component @105
  m_Component @106
object 105 RectTransform
  m_Father @86
object 106 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 107 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:17
  messageText @90
  firstButton @93
  secondButton @96
  shareButton @106
  extraObject @97
object 110 GameObject
  m_Name Screen
  m_IsActive true
  m_Component @111
  m_Component @112
object 111 Transform
object 112 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:14
  root @102
object 120 GameObject
  m_Name GameScreen
  m_IsActive false
  m_Component @121
  m_Component @122
  m_Component @123
  m_Component @124
  m_Component @125
object 121 Transform
object 122 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:6
object 123 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
  padInput @122
  screenImage @7
  useRunnerThread true
object 124 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:4
  emuDriver @123
  root @102
  statusPopupPrefab @107
)";
    // The text so far ends inside object 124, so this line becomes one more field of the status
    // manager. It has to be added before object 125 opens. The pause menu is the lobby template's
    // own script, object 80.
    if (scene.online) text += "  pauseMenuPrefab @80\n";
    text += R"(object 125 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:16
)";
    // The online client wakes with the scene and survives scene loads.
    if (scene.online)
        text += R"(object 126 GameObject
  m_Name Online
  m_IsActive true
  m_Component @127
  m_Component @128
object 127 Transform
object 128 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:18
)";
    // The probe keeps numbers 130 to 132 whether or not the online client took 126 to 128, so
    // references to it hold in both kinds of run.
    text += R"(object 130 GameObject
  m_Name Probe
  m_IsActive true
  m_Component @131
  m_Component @132
object 131 Transform
object 132 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:15
)";
    // Object 132 is still open here, so these lines become the probe's own fields. They need the
    // two-space indent and a closing newline of the field lines above, and may refer to any object
    // of the level, since all have lower numbers.
    text += scene.probeFields;
    text += kSharedAssets;
    return text;
}

} // namespace probescene
