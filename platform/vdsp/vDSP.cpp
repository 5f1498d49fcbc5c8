#include "platform/vdsp/vDSP.h"

namespace
{
    // Each element is read before the one output slot it maps to is written, so an output that
    // aliases an input element for element is safe. The unit-stride loops are kept apart so the
    // compiler vectorises the common case.
    template <typename Op>
    void binary (const double* a, vDSP_Stride ia, const double* b, vDSP_Stride ib,
                 double* c, vDSP_Stride ic, vDSP_Length n, Op op) noexcept
    {
        if (ia == 1 && ib == 1 && ic == 1)
        {
            for (vDSP_Length i = 0; i < n; ++i)
                c[i] = op (a[i], b[i]);
            return;
        }

        for (vDSP_Length i = 0; i < n; ++i)
        {
            const auto k = static_cast<vDSP_Stride> (i);
            c[k * ic] = op (a[k * ia], b[k * ib]);
        }
    }
}

extern "C"
{
    void vDSP_vaddD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N)
    {
        binary (A, IA, B, IB, C, IC, N, [] (double a, double b) { return a + b; });
    }

    void vDSP_vsubD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N)
    {
        binary (A, IA, B, IB, C, IC, N, [] (double a, double b) { return b - a; });
    }

    void vDSP_vmulD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB,
                     double* C, vDSP_Stride IC, vDSP_Length N)
    {
        binary (A, IA, B, IB, C, IC, N, [] (double a, double b) { return a * b; });
    }

    void vDSP_vsmulD (const double* A, vDSP_Stride IA, const double* B,
                      double* C, vDSP_Stride IC, vDSP_Length N)
    {
        const double scale = *B;
        binary (A, IA, A, IA, C, IC, N, [scale] (double a, double) { return a * scale; });
    }
}
