#pragma once

// Our own stand-in for the four double-precision vector operations of Accelerate's vDSP that the
// engine uses. Same argument order and meaning as on the Mac: every operand has its own stride
// (in elements), and an output may alias an input with the same stride (in-place use).

#include <cstddef>

using vDSP_Stride = long;
using vDSP_Length = unsigned long;

extern "C"
{
    // C[i] = A[i] + B[i]
    void vDSP_vaddD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N);

    // C[i] = B[i] - A[i]  (the first operand is the one subtracted, as in vDSP)
    void vDSP_vsubD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N);

    // C[i] = A[i] * B[i]
    void vDSP_vmulD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N);

    // C[i] = A[i] * *B
    void vDSP_vsmulD (const double* A, vDSP_Stride IA, const double* B,
                      double* C, vDSP_Stride IC, vDSP_Length N);
}
