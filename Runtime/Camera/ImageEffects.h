#pragma once

// Image effects: components on a camera's object that post-process what the
// camera rendered, from a source render texture into a destination, run as a
// chain of temporary textures. Effects marked opaque run after the opaque
// geometry, all others after the whole camera.

#include <vector>

class Camera;
class RenderTexture;
namespace Voror
{
class Component;
}

// Calls the component's image-effect method with (source, destination); null is the back buffer.
using ImageFilterCallback = void (*)(Voror::Component& component, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Voror::Component* component = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
};

using ImageFilterList = std::vector<ImageFilter>;

// Ordered by the component's place on its game object; an equal place goes after.
void AddImageFilter(Camera& camera, const ImageFilter& filter);
void RemoveImageFilter(Camera& camera, const ImageFilter& filter);
// Forgets a camera's lists (the camera is going away).
void ForgetImageFilters(const Camera& camera);
const ImageFilterList& GetOpaqueImageFilters(const Camera& camera);
const ImageFilterList& GetFinalImageFilters(const Camera& camera);

// Runs the filters from source to destination; with none, copies when they differ.
void RunImageFilters(RenderTexture* source, RenderTexture* destination, const ImageFilterList& filters);
// The render loop's two entry points; each returns the camera's next target.
RenderTexture* RenderOpaqueImageEffects(Camera& camera);
RenderTexture* RenderFinalImageEffects(Camera& camera);

RenderTexture* GetImageEffectTempLike(const RenderTexture& like, bool hdr);
RenderTexture* GetImageEffectTempScreen(bool hdr);
void PrepareImageEffectTarget(RenderTexture* texture);
