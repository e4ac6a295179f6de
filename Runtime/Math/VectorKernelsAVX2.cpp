// Built with avx2 enabled for this unit only; used after a run-time check.
#include "Runtime/Math/VectorKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "Runtime/Math/VectorKernelsSimd.h"

namespace
{
    const VectorKernelSet s_Kernels = kernels::MakeKernelSet<SimdBackend>("avx2");
}

const VectorKernelSet* GetAvx2VectorKernels()
{
    return __builtin_cpu_supports("avx2") ? &s_Kernels : nullptr;
}

#else

const VectorKernelSet* GetAvx2VectorKernels()
{
    return nullptr;
}

#endif
