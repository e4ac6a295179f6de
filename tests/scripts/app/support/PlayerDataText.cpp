/*
 * Composes player data descriptions by joining strings: the builders return runs of "object <id>
 * <type>" blocks with indented fields, which a caller strings together under "file" lines.
 * ManagersText opens its own two files, while the camera, canvas and widget builders return bare
 * objects that belong to whichever "file" line comes before them. Objects point at one another
 * with "@id" inside a file and "@file:id" across files, so callers must hand out ids that do not
 * overlap. Composing checks nothing; the text is first parsed in WritePlayerDataText.
 */
#include "tests/scripts/app/support/PlayerDataText.h"

#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace appplayerdata
{
Script AppScript(const std::string& name)
{
    return {name, "", "KavrimApp.dll"};
}

Script UIScript(const std::string& name)
{
    return {name, "VororEngine.UI", "VororEngine.UI.dll"};
}

Script ProbeScript(const std::string& name, const std::string& assembly)
{
    return {name, "", assembly};
}

std::vector<std::string> AppAssemblies(const std::vector<std::string>& probeAssemblies)
{
    std::vector<std::string> names = {"VororEngine.dll", "VororEngine.UI.dll", "SceneContainer.dll", "TweenKit.dll", "KavrimApp.dll"};
    names.insert(names.end(), probeAssemblies.begin(), probeAssemblies.end());
    return names;
}

// Two strings grow side by side because a script needs a line in the manager's list and an object
// in the assets file. They are joined at the end, so the second "file" line comes after the last
// manager object.
std::string ManagersText(const Managers& managers)
{
    std::string text = "file globalgamemanagers\n"
                       "object 1 PlayerSettings\n"
                       "  m_ShowVororSplashScreen 0\n"
                       "object 2 InputManager\n"
                       "object 3 TagManager\n"
                       "object 6 ScriptRuntimeManager\n";
    for (const std::string& name : managers.assemblies) text += "  m_AssemblyNames " + name + "\n";
    std::string assets = "\nfile globalgamemanagers.assets\nobject 1 PreloadData\n";
    for (size_t i = 0; i < managers.scripts.size(); ++i)
    {
        const Script& script = managers.scripts[i];
        // Id 1 is taken by PreloadData, so the script at index 0 becomes
        // @globalgamemanagers.assets:2, the number that scene objects must use for it.
        const std::string id = std::to_string(i + 2);
        // The text still ends inside object 6 here, so these lines become fields of
        // ScriptRuntimeManager; object 7 may be added only after the loop.
        text += "  m_Scripts @globalgamemanagers.assets:" + id + "\n";
        assets += "object " + id + " ScriptAsset\n  m_Name " + script.name + "\n  m_ClassName " + script.name + "\n";
        if (!script.nameSpace.empty()) assets += "  m_Namespace " + script.nameSpace + "\n";
        assets += "  m_AssemblyName " + script.assembly + "\n";
    }
    text += "object 7 GraphicsSettings\n"
            "object 8 TimeManager\n"
            "object 9 DelayedCallManager\n"
            "object 11 BuildSettings\n";
    for (const std::string& scene : managers.scenes) text += "  scenes Assets/Scenes/" + scene + ".voror\n";
    text += "  m_Version 5.6.3p4\n";
    if (!managers.debugBuild) text += "  isDebugBuild false\n";
    text += "object 12 QualitySettings\n"
            "object 13 ResourceManager\n";
    for (size_t i = 0; i < managers.resources.size(); ++i)
    {
        // An entry without a file prefix of its own, for example {"a", "@resources.assets:1"} at
        // index 0, gives "m_Container[0].first a" and "m_Container[0].second @resources.assets:1".
        const std::string entry = "  m_Container[" + std::to_string(i) + "].";
        text += entry + "first " + managers.resources[i].first + "\n" + entry + "second " + managers.resources[i].second + "\n";
    }
    text += "object 20 RuntimeInitializeOnLoadManager\n";
    return text + assets;
}

std::string CameraText(int id, const std::string& background)
{
    // With id 1 the game object is 1, its transform 2 and its camera 3, so the next free id is 4.
    const std::string go = std::to_string(id), transform = std::to_string(id + 1), camera = std::to_string(id + 2);
    return "object " + go + " GameObject\n  m_Name Main Camera\n  m_IsActive true\n  m_Component @" + transform + "\n  m_Component @" + camera +
           "\nobject " + transform + " Transform\nobject " + camera + " Camera\n  m_Enabled true\n  m_ClearFlags 2\n  m_BackGroundColor " +
           background + "\n";
}

std::string CanvasText(int id, const std::string& name)
{
    const std::string go = std::to_string(id), rect = std::to_string(id + 1), canvas = std::to_string(id + 2);
    return "object " + go + " GameObject\n  m_Name " + name + "\n  m_IsActive true\n  m_Component @" + rect + "\n  m_Component @" + canvas +
           "\nobject " + rect + " RectTransform\nobject " + canvas + " Canvas\n  m_Enabled true\n  m_RenderMode 0\n";
}

// The parent is the id of a rect transform, not of a game object: under CanvasText(10, ...) it is
// 11. The graphic's fields are appended as they are, so their lines must bring their own
// indentation and line ends.
std::string WidgetText(int id, const std::string& name, int parentRect, const std::string& position, const std::string& size, int graphicScript,
                       const std::string& graphicFields)
{
    const std::string go = std::to_string(id), rect = std::to_string(id + 1), renderer = std::to_string(id + 2), graphic = std::to_string(id + 3);
    return "object " + go + " GameObject\n  m_Name " + name + "\n  m_IsActive true\n  m_Component @" + rect + "\n  m_Component @" + renderer +
           "\n  m_Component @" + graphic + "\nobject " + rect + " RectTransform\n  m_Father @" + std::to_string(parentRect) +
           "\n  m_AnchoredPosition " + position + "\n  m_SizeDelta " + size + "\nobject " + renderer + " CanvasRenderer\nobject " + graphic +
           " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:" + std::to_string(graphicScript) + "\n" + graphicFields;
}

bool WritePlayerDataText(const std::string& text, const std::string& folder, std::string& error)
{
    // A description that fails to parse ends the call before the folder is touched.
    PlayerDataDescription description;
    return ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder, error);
}
} // namespace appplayerdata
