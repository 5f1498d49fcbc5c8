// Built with AVX-512F and FMA (see dsp/CMakeLists.txt). The kernel is instantiated only with the packed
// lanes, whose anonymous namespace gives every function compiled here internal linkage.

#include "dsp/DetectorBankWide.h"

#if defined(__AVX512F__) && defined(__FMA__)

// GCC 12's 512-bit insert and extract intrinsics pass an uninitialised "undefined" vector as the
// unused merge operand, and -Wuninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dsp/DetectorBankPacked.h"

namespace detectorwide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
    return avx512;
}

void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][2], int n) noexcept
{
    // The kernel's values are laid out as the result is: bands 0 and 1 of both banks, then
    // bands 2 and 3.
    PackedKernel<StereoPairLanes> { *banks[0], *banks[1] }.run (inputs[0], inputs[1], n, [energies] (int i, __m512d y01, __m512d y23) __attribute__ ((always_inline)) {
        _mm512_store_pd (&energies[i][0][0].left, y01);
        _mm512_store_pd (&energies[i][2][0].left, y23);
    });
}

} // namespace detectorwide512

#else

namespace detectorwide512
{

bool usable() noexcept { return false; }

void bandEnergies (DetectorBank<S_Sample>* const*, const SampleChunk<S_Sample>* const*, S_Sample (*)[4][2], int) noexcept
{
}

} // namespace detectorwide512

#endif
