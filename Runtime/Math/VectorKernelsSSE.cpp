// Built with sse4.1 enabled for this unit only; used after a run-time check.
#include "Runtime/Math/VectorKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "Runtime/Math/VectorKernelsSimd.h"

namespace
{
    const VectorKernelSet s_Kernels = kernels::MakeKernelSet<SimdBackend>("sse4.1");
}

const VectorKernelSet* GetSseVectorKernels()
{
    return __builtin_cpu_supports("sse4.1") ? &s_Kernels : nullptr;
}

#else

const VectorKernelSet* GetSseVectorKernels()
{
    return nullptr;
}

#endif
