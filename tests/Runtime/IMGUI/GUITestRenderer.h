/*
 * Replaces the GUI's renderer and resource lookups with a recorder for the lifetime of one object.
 * The constructor installs it and the destructor puts the resource hooks back, so tests create it
 * as a local, add textures, run GUI code and then read the public fields.
 */
#pragma once

#include "Runtime/IMGUI/GUIStyleDraw.h"

#include <map>
#include <vector>

// Records GUI drawing, and stands in for textures (by instance ID) and fonts while it lives.
class GUITestRenderer : public IGUIRenderer
{
public:
    struct Draw
    {
        GUIRect rect;
        int32_t texture;
        ColorRGBAf color;
    };

    GUITestRenderer()
    {
        // Registration is global, so one instance at a time is expected: the destructor sets the
        // renderer to null and does not bring back an earlier one.
        SetGUIRenderer(this);
        s_Textures().clear();
        GUIResourceHooks& hooks = GetGUIResourceHooks();
        m_Saved = hooks;
        hooks.textureSize = &TextureSize;
        hooks.font = [](int32_t) -> TextRendering::Font* { return nullptr; };
        hooks.builtinFont = [] { return 0; };
    }
    ~GUITestRenderer() override
    {
        SetGUIRenderer(nullptr);
        GetGUIResourceHooks() = m_Saved;
    }

    // Call this after construction, since the constructor empties the table. Adding an ID again
    // replaces its size.
    static void AddTexture(int32_t id, float width, float height) { s_Textures()[id] = {width, height}; }

    void DrawTexture(const GUIRect& rect, int32_t texture, const RectOffset&, const ColorRGBAf& color) override
    {
        draws.push_back(Draw{rect, texture, color});
    }
    void DrawText(const TextRendering::CachedTextGenerator&, float, float, const ColorRGBAf&, int32_t) override { ++texts; }
    void SetClipTextureMatrix(const Matrix4x4f& m) override { clipMatrix = m; }
    void GetTargetSize(float& width, float& height) override
    {
        width = 800.f;
        height = 600.f;
    }
    void LoadProjection(const Matrix4x4f& m) override
    {
        projection = m;
        ++projections;
    }

    std::vector<Draw> draws;
    int texts = 0;
    int projections = 0;
    Matrix4x4f clipMatrix, projection;

private:
    struct Size
    {
        float width, height;
    };
    // Shared and static because TextureSize is a static function with no instance to look in.
    static std::map<int32_t, Size>& s_Textures()
    {
        static std::map<int32_t, Size> textures;
        return textures;
    }
    static bool TextureSize(int32_t id, float& width, float& height)
    {
        auto it = s_Textures().find(id);
        // For an unknown ID the outputs are left untouched.
        if (it == s_Textures().end())
            return false;
        width = it->second.width;
        height = it->second.height;
        return true;
    }
    GUIResourceHooks m_Saved;
};
