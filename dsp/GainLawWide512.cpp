// Built with AVX-512F and without FMA (see dsp/CMakeLists.txt).

#include "dsp/GainLawWide.h"

#if defined(__AVX512F__)

// GCC 12's 512-bit min and max intrinsics pass an uninitialised "undefined" vector as the unused
// merge operand, and -Wmaybe-uninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dsp/GainLawWideLoop.h"
#include "dsp/WideLanes.h"

namespace gainlawwide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f");
    return avx512;
}

void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const gainlawwide::Law& law) noexcept
{
    ratiosAndGainsIn<Avx512Lanes> (band, whole, ratios, gains, count, law);
}

} // namespace gainlawwide512

#else

namespace gainlawwide512
{

bool usable() noexcept { return false; }

void ratiosAndGains (const double*, const double*, double*, double*, int, const gainlawwide::Law&) noexcept {}

} // namespace gainlawwide512

#endif
