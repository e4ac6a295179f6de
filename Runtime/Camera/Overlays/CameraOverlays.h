#pragma once

class Camera;
class CullingResults;

// What a camera draws over its frame once its loops are done: the halos, the
// lens flares of an enabled flare layer, then an enabled GUI layer's elements.
void RenderCameraOverlays(Camera& camera, const CullingResults& results);
