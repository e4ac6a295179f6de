// The script RectOffset: a handle on an engine offset of four ints.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct GUIStyle;

// A handle on four engine ints (left, right, top, bottom): owned when made by
// the parameterless constructor, a view into a style's offset otherwise.
struct RectOffset : ScriptRuntime::Object
{
    void* m_Ptr;
    GUIStyle* m_SourceStyle; // keeps the owning style (and so the offset) alive

    static RectOffset* NewView(GUIStyle* owner, void* handle);
    void _ctor();
    // Owns a new engine record and sets left, right, top, bottom in that order.
    void ConstructorEdges(int32_t left, int32_t right, int32_t top, int32_t bottom);
    void ConstructorView(GUIStyle* owner, void* handle);
    void Cleanup();
    void Finalize();
    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();
    // The rectangle moved in by the four edges.
    Rect Remove(Rect rect);
    ScriptRuntime::String* ToString();
};
} // namespace VororEngine
