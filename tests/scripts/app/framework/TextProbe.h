// "TextProbe.dll": a test script module with one component, LabelProbe, that
// prints the text of the UI text on its game object at its first frame:
// "LabelProbe <object name>=<text>".
#pragma once

void RegisterTextProbeModule();
