// Built with AVX and without FMA (see dsp/CMakeLists.txt).

#include "dsp/GainLawWide.h"

#if defined(__AVX__)

#include "dsp/GainLawWideLoop.h"
#include "dsp/WideLanes.h"

namespace gainlawwide
{

bool usable() noexcept
{
    // The processor is queried only on the first call; the static keeps that answer for every
    // later call.
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const Law& law) noexcept
{
    // The slice runs through the shared loop with four-lane AVX vectors, including any tail
    // shorter than four values.
    ratiosAndGainsIn<AvxLanes> (band, whole, ratios, gains, count, law);
}

} // namespace gainlawwide

#else

namespace gainlawwide
{

// Without AVX in this build the road always reports unusable, so callers that check first never
// reach the empty kernel below.
bool usable() noexcept { return false; }

void ratiosAndGains (const double*, const double*, double*, double*, int, const Law&) noexcept {}

} // namespace gainlawwide

#endif
