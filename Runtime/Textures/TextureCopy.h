#pragma once

// Texel copies between textures on the device, kept in step with the readable
// CPU copies of both sides. Each form checks its arguments in order, logs the
// first problem and copies nothing; on success it issues one device copy.

class Texture;

bool CopyTexture(Texture* src, Texture* dst);
bool CopyTextureSlice(Texture* src, int srcElement, Texture* dst, int dstElement);
bool CopyTextureSliceMip(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTextureRegion(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* dst,
    int dstElement, int dstMip, int dstX, int dstY);
