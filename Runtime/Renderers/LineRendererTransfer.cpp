/*
 * Carries a line renderer's state through a transfer function, base class first, then points,
 * parameters and flags, so reading and writing share one field order.
 */
#include <cmath>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Meshes/MeshTransferTraits.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Geometry jobs may still hold the points and parameters: a reader fills its own copies.
    LinePoints& points = TransferFunction::IsReading() ? GetPointsForWrite() : *m_Points;
    // Outside reading, the shared object is used as it is, so a write replaces neither points nor
    // parameters.
    transfer.Transfer(points.positions, "m_Positions");
    LineParameters& parameters = TransferFunction::IsReading() ? GetParametersForWrite() : *m_Parameters;
    transfer.Transfer(parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(LineRenderer)
