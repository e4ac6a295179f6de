// The player data the app's player tests describe for mkplayerdata's reader:
// the managers every player needs (the script runtime's assemblies and
// scripts, the build's scenes, the resources), the UI objects they build
// their scenes from, and the data written from the text. Each test states
// only its own scene objects.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace appplayerdata
{
// A script of an assembly; script asset i + 2 of globalgamemanagers.assets.
struct Script
{
    std::string name;
    std::string nameSpace; // empty for the app's own
    std::string assembly;
};
Script AppScript(const std::string& name);
Script UIScript(const std::string& name);
Script ProbeScript(const std::string& name, const std::string& assembly);

// The engine's and the app's assemblies, in the runtime's order.
std::vector<std::string> AppAssemblies(const std::vector<std::string>& probeAssemblies);

struct Managers
{
    std::vector<std::string> assemblies = {};
    std::vector<Script> scripts = {};
    std::vector<std::string> scenes = {}; // "Menu" stands for Assets/Scenes/Menu.voror
    bool debugBuild = true;
    // The resource manager's container: a path and the object it names ("@resources.assets:1").
    std::vector<std::pair<std::string, std::string>> resources = {};
};

// "file globalgamemanagers" and "file globalgamemanagers.assets".
std::string ManagersText(const Managers& managers);

// The closing file every description ends with.
inline constexpr const char* kSharedAssets = "\nfile sharedassets0.assets\n";

// The scene's "Main Camera" (ids id..id+2), clearing to the colour ("r g b a").
std::string CameraText(int id, const std::string& background);
// A screen-space canvas (ids id..id+2); its rect transform is id + 1.
std::string CanvasText(int id, const std::string& name);

// A UI object: a game object under the parent's rect transform with its rect
// (ids id..id+3), canvas renderer and graphic, its fields after the script.
std::string WidgetText(int id, const std::string& name, int parentRect, const std::string& position, const std::string& size, int graphicScript,
                       const std::string& graphicFields);

// Parses the description and writes its player data to the folder.
bool WritePlayerDataText(const std::string& text, const std::string& folder, std::string& error);
} // namespace appplayerdata
