// Built with AVX (see dsp/CMakeLists.txt). The kernels are instantiated only with Quad and with
// the packed lanes, whose anonymous namespaces give every function compiled here internal linkage.

#include "dsp/DetectorBankWide.h"

#if defined(__AVX__)

#include "dsp/DetectorBank.h"
#include "dsp/DetectorBankPacked.h"
#include "dsp/Quad.h"

#include <immintrin.h>

// The first bank's left and right in the low half, the second bank's in the high half.
template <> struct BankLanes<S_Sample, Quad>
{
    static constexpr int banks = 2;

    static Quad join (const S_Sample* v) noexcept
    {
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (&v[0].left)), _mm_load_pd (&v[1].left), 1) };
    }

    static void split (const Quad& x, S_Sample* v) noexcept
    {
        _mm_store_pd (&v[0].left, _mm256_castpd256_pd128 (x.v));
        _mm_store_pd (&v[1].left, _mm256_extractf128_pd (x.v, 1));
    }

    static Quad coefficients (const double* c) noexcept { return { _mm256_setr_pd (c[0], c[0], c[1], c[1]) }; }
};

namespace detectorwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept
{
    DetectorBank<S_Sample>::bandEnergies<Quad> (banks, inputs, energies, n);
}

void bandEnergies (DetectorBank<double>* const* banks, const SampleChunk<double>* const* inputs,
                   double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept
{
    PackedKernel<double> { *banks[0], *banks[1] }.run (inputs, energies, n);
}

} // namespace detectorwide

#else

namespace detectorwide
{

bool usable() noexcept { return false; }

void bandEnergies (DetectorBank<S_Sample>* const*, const SampleChunk<S_Sample>* const*,
                   S_Sample (*)[4][SampleChunk<S_Sample>::numSlots], int) noexcept
{
}

void bandEnergies (DetectorBank<double>* const*, const SampleChunk<double>* const*,
                   double (*)[4][SampleChunk<double>::numSlots], int) noexcept
{
}

} // namespace detectorwide

#endif
