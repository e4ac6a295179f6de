#pragma once

// The OpenGL ES device's vertex declarations: a declaration is its channel
// layout, read back when a draw binds the vertex attributes.

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelLayout& l) : layout(l) {}
    VertexChannelLayout layout;
};

// Used from the thread that owns the GL context only; destroys its
// declarations when the device goes.
class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { DestroyAll(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& key) override { return new VertexDeclarationGLES(key); }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }
};
