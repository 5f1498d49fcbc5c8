#include "dsp/BandFilterDesign.h"
#include "dsp/DetectorBank.h"
#include "dsp/DynamicBandCore.h"
#include "dsp/FftSetup.h"
#include "dsp/HalfbandStage.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/VectorRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

static const char* nameOf (VectorRoad road)
{
    return road == VectorRoad::avx512 ? "AVX-512" : (road == VectorRoad::avx ? "AVX" : "two-lane");
}

// So that a failure names the roads.
void PrintTo (VectorRoad road, std::ostream* out)
{
    *out << nameOf (road);
}

namespace
{
    VectorRoad narrower (VectorRoad a, VectorRoad b) { return (int) a < (int) b ? a : b; }

    // The widest of a kernel's roads that this build and processor run.
    VectorRoad widestOf (bool avx512, bool avx)
    {
        return avx512 ? VectorRoad::avx512 : (avx ? VectorRoad::avx : VectorRoad::baseline);
    }

    struct Limit
    {
        explicit Limit (VectorRoad widest) { limitVectorRoads (widest); }
        ~Limit() { limitVectorRoads (VectorRoad::avx512); }
    };

    // A stereo core after one slice at 96 kHz, the rate its roads are chosen at.
    std::unique_ptr<DynamicBandCore<S_Sample>> coreAfterOneSlice()
    {
        constexpr double rate = 96000.0;
        auto core = std::make_unique<DynamicBandCore<S_Sample>>();
        core->prepare (rate);
        core->designBand (BandShape::bell, 5000.0 / rate, 10.0, 0.5);
        designSlopeWeighting (core->filters, 0);
        core->reset();
        SampleChunk<S_Sample> chunk;
        chunk.count = 32;
        for (int i = 0; i < chunk.count; ++i)
            chunk[i] = S_Sample (0.25 * (double) (i % 5), -0.1 * (double) (i % 3));
        core->processCore (chunk, chunk);
        return core;
    }

    VectorRoad ofBandFilters (int wideRoad)
    {
        return wideRoad == 2 ? VectorRoad::avx512 : (wideRoad == 1 ? VectorRoad::avx : VectorRoad::baseline);
    }
} // namespace

TEST (VectorRoad, TheProcessLimitHoldsEveryKernelToItsRoad)
{
    // Under each limit every kernel takes the narrower of the limit and the widest road it has
    // here; without a limit it takes that widest road. Each row asks the kernel for the road its
    // dispatch takes.
    struct Kernel
    {
        const char* name;
        VectorRoad widest;
        std::function<VectorRoad()> taken;
        bool twoLaneOnly = false;   // the kernel has no wider road
    };
    const bool fftHasAvx = fftwide::kernelsBuilt && __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
    const Kernel kernels[] = {
        { "detector banks, stereo pair", widestOf (detectorwide512::usable(), detectorwide::usable()),
          [] { return DetectorBank<S_Sample>::pairRoad(); } },
        { "detector banks, mono pair", widestOf (false, detectorwide::usable()),
          [] { return DetectorBank<double>::pairRoad(); } },
        { "half-band stage", widestOf (halfbandwide512::usable(), halfbandwide::usable()),
          [] { return HalfbandStage<S_Sample> (51, 2.0).road(); } },
        { "core kernels", widestOf (corewide512::usable(), corewide::usable()),
          [] { return coreAfterOneSlice()->kernelRoad(); } },
        { "core band filters", widestOf (corewide512::usable(), corewide::usable()),
          [] { return ofBandFilters (coreAfterOneSlice()->mainBand.wideRoad()); } },
        { "gain law", widestOf (gainlawwide512::usable(), gainlawwide::usable()),
          [] { return coreAfterOneSlice()->gainLawRoad(); } },
        { "loudness meters, stereo", widestOf (false, loudnesswide::usable()),
          [] { return LoudnessMeter<S_Sample>::pairRoad(); } },
        { "loudness meters, mono", VectorRoad::baseline, [] { return LoudnessMeter<double>::pairRoad(); }, true },
        { "FFT, mono", widestOf (false, fftHasAvx), [] { return FftSetup<double>::create (9600)->vectorRoad(); } },
        { "FFT, stereo", VectorRoad::baseline, [] { return FftSetup<S_Sample>::create (9600)->vectorRoad(); }, true },
    };

    for (const VectorRoad limit : { VectorRoad::baseline, VectorRoad::avx, VectorRoad::avx512 })
    {
        const Limit held (limit);
        for (const auto& k : kernels)
            EXPECT_EQ (k.taken(), narrower (limit, k.widest)) << k.name << " under the " << nameOf (limit) << " limit";
    }

    // The limit is lifted again: every kernel is back on its widest road.
    for (const auto& k : kernels)
    {
        EXPECT_EQ (k.taken(), k.widest) << k.name << " without a limit";
        if (k.widest == VectorRoad::baseline && ! k.twoLaneOnly)
            std::printf ("%s: only the two-lane road on this processor or build\n", k.name);
    }
}
