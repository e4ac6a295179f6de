/*
 * Holds the single GraphicsCaps, made with its defaults on first call.
 */
#include "Runtime/ShaderNames/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}
