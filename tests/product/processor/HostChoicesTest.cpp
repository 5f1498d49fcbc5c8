// Every choice of every discrete parameter, written the way a host writes it: the normalised
// position k / (n − 1) as the float the host holds, through the host-facing adapter. What reaches
// the engine is the choice k itself, never the one below it.
#include "product/processor/support/ProductFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class HostChoices : public ProductFixture
{
protected:
    void SetUp() override { prepare(); }

    /** The host's write of choice k of n, then the dispatch an idle tick makes. */
    void hostWrites (int index, int k, int n)
    {
        const auto hostHolds = (float) ((double) k / (double) (n - 1));
        processor->getParameters()[index]->setValue (hostHolds);
        dispatch();
    }

    /** The index the slope weighting of the active half was designed with. */
    int designedSlope()
    {
        return activeHalf ([] (const auto& half)
        {
            const auto& designed = half.core.filters.slopeWeighting;
            for (int i = 0; i < 7; ++i)
            {
                auto probe = half.core.filters;
                designSlopeWeighting (probe, i);
                if (probe.slopeWeighting.count == designed.count
                    && std::memcmp (probe.slopeWeighting.sections.data(), designed.sections.data(), sizeof (designed.sections)) == 0)
                    return i;
            }
            return -1;
        });
    }
};

TEST_F (HostChoices, EveryChoiceOfEveryDiscreteParameterReachesTheEngineAsWritten)
{
    constexpr double drives[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
    auto& engine = processor->engine;

    // What the engine (or the processor's reader of the value) took, per parameter.
    const std::map<int, std::function<int()>> reached {
        { bypass, [&] { return (int) activeHalf ([] (auto& h) { return h.bypass; }); } },
        { analyserIn, [&] { return (int) param (analyserIn).getBoolValue(); } },
        { analyserOut, [&] { return (int) param (analyserOut).getBoolValue(); } },
        { even, [&] { return (int) activeHalf ([] (auto& h) { return h.core.evenHarmonics; }); } },
        { odd, [&] { return (int) activeHalf ([] (auto& h) { return h.core.oddHarmonics; }); } },
        { modulationParam, [&] { return (int) activeHalf ([] (auto& h) { return h.core.wideband; }); } },
        { shape, [&] { return (int) activeHalf ([] (auto& h) { return h.core.filters.shape; }); } },
        { targetSlope, [&] { return designedSlope(); } },
        { precision, [&] { return (int) activeHalf ([] (auto& h) { return h.quality; }); } },
        { stereoMode, [&] { return (int) engine.getChannelMode(); } },
        { sidechain, [&] { return (int) processor->useExternalSidechain; } },
        { solo, [&] { return (int) activeHalf ([] (auto& h) { return h.solo; }); } },
        { delta, [&] { return (int) activeHalf ([] (auto& h) { return h.delta; }); } },
        { useEqualLoudnessBypass, [&] { return (int) activeHalf ([] (auto& h) { return h.equalLoudnessBypass; }); } },
        { filterEnergyFactor, [&]
          {
              const double drive = activeHalf ([] (auto& h) { return h.core.exciterDrive; });
              return (int) (std::find (std::begin (drives), std::end (drives), drive) - std::begin (drives));
          } },
        { analyzerSmoothing, [&] { return param (analyzerSmoothing).getIntValue(); } },
    };

    int checked = 0;
    for (int index = 0; index < count; ++index)
    {
        const int n = param (index).getNumSteps();
        if (n == 0 || index == masterBypass) // the host's bypass is a switch of the host's own
            continue;
        ASSERT_EQ (reached.count (index), 1u) << param (index).getId() << " has no check";

        for (int k = 0; k < n; ++k)
        {
            SCOPED_TRACE (param (index).getId() + " = " + param (index).getText (k));
            hostWrites (index, k, n);
            EXPECT_EQ (reached.at (index)(), k);
        }
        hostWrites (index, param (index).getDefaultInt(), n);
        ++checked;
    }
    EXPECT_EQ (checked, (int) reached.size());
}

TEST_F (HostChoices, ATargetSlopeOfFivePointFiveWrittenByTheHostMeasuresFivePointFive)
{
    // 5/6 held as a float is 0.833333313; times six it lies just below 5.
    hostWrites (targetSlope, 5, 7);
    ASSERT_LT (param (targetSlope).getValue(), 5.0);
    EXPECT_EQ (param (targetSlope).getValueText(), "5.5");
    EXPECT_EQ (designedSlope(), 5);
}
} // namespace
