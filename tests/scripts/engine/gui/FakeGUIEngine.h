// A stand-in for the engine side of the immediate-mode GUI: the GUI's engine
// calls registered over the real ones, with state a test can set and read.
// Styles keep their real engine records; measuring is a fixed-width font of
// 7 x 10 pixels per character, so sizes are easy to predict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/engine/EngineGUI.h"

struct FakeClip
{
    VororEngine::Rect rect;
    VororEngine::Vector2 scroll;
};

struct FakeGUIEngine
{
    int32_t depth = 0;
    int32_t nextControlID = 0;
    int32_t hotControl = 0;
    int32_t keyboardControl = 0;
    float pixelsPerPoint = 1;
    int32_t screenWidth = 800, screenHeight = 600;
    int64_t nowTicks = 0; // the real time since start-up, in ticks of 100 ns
    float lineHeight = 14.5f;
    bool mouseUsed = false;
    bool textFieldInput = false;
    bool changed = false;
    int32_t exits = 0;
    int32_t labels = 0, buttons = 0, styleDraws = 0, repaintRequests = 0;
    std::vector<FakeClip> clips; // pushes, in order
    int32_t pops = 0;
    VororEngine::Vector2 lastSizeConstraints{-1, -1};
    std::string copyBuffer;
    uint32_t defaultSkin = 0; // weak GC handle of the skin the engine hands out
    std::string composition;
    std::string selectionText; // the text of the last drawing with a selection
    int32_t operatingSystemFamily = 0;
    int32_t platform = 13; // a desktop: text fields take pointer and key events

    // Starts a pass of the given event type with control IDs numbered from 1 again.
    void BeginEvent(VororEngine::EventType type, VororEngine::Vector2 mouse = {0, 0});
};

FakeGUIEngine& Fake();
// The text colour stored in the engine record behind a style state.
VororEngine::Color FakeTextColor(VororEngine::GUIStyleState* state);
// Registers the stand-in calls over the engine's; run after RegisterScriptInternalCalls.
void RegisterFakeGUIEngine();
