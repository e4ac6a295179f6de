#pragma once
// The app's player-data description with the layout probe on an object of
// the boot scene; `fields` are the probe's stored fields, one "  name value"
// line each.
#include <string>
#include <utility>

#include "tests/support/TextInsertions.h"

inline bool AddLayoutProbe(std::string& text, std::string& missing, const std::string& fields = std::string())
{
    const std::string object = "object 195 GameObject\n  m_Name LayoutProbe\n  m_IsActive true\n  m_Component @196\n  m_Component @197\n"
                               "object 196 Transform\nobject 197 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:91\n" +
                               fields;
    const std::pair<std::string, std::string> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames LayoutProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:91\n"},
        {"file globalgamemanagers.assets\n", "object 91 ScriptAsset\n  m_Name LayoutProbe\n  m_ClassName LayoutProbe\n  m_AssemblyName LayoutProbe.dll\n"},
        {"file level0\n", object},
    };
    return testsupport::insertAfterAnchors(text, edits, missing);
}
