#pragma once
// A small parameter set built the way a product builds its own: parameters, named slots filled with
// the current values, stored copies, slot 0 applied and both A/B states at slot 0.
#include "framework/core/parameters/BooleanParameter.h"
#include "framework/core/parameters/DecibelParameter.h"
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/parameters/FrequencyParameter.h"
#include "framework/core/presets/ParamManager.h"

#include <memory>

namespace testset
{
enum Index { freq, shape, range, bypass, keep, masterBypass, numParameters };

/** Names the slots, fills them with the current values, stores them, applies slot 0 and puts both
    A/B states at slot 0. */
inline void fillSlots (ParamManager& m)
{
    for (int s = 0; s < m.getNumSlots(); ++s)
    {
        auto& slot = m.slots[(size_t) s];
        slot.name = s == 0 ? juce::String ("Default")
                           : s < m.numFactory ? juce::String::formatted ("PRST%03d", s)
                                              : juce::String::formatted ("USER%03d", s - 10);
        m.captureInto (slot);
        slot.defaults = slot.values;
        slot.filled = s < m.numFactory;
    }
    m.storedSlots = m.slots;
    m.applySnapshot (m.slots[0]);
    m.stateA = m.slots[0];
    m.stateB = m.slots[0];
}

inline std::unique_ptr<ParamManager> make()
{
    auto m = std::make_unique<ParamManager> (numParameters);
    m->setParameter (freq, new FrequencyParameter ("freq|frequency", "Frequency", "Hz", 2, "", 0x8, 20.0, 20000.0, 4000.0));
    m->setParameter (shape, new DiscreteParameter ("shape", "Shape", "", 0, 3, 0, "Bell|Low Shelf|High Shelf|Flat Top", 0));
    m->setParameter (range, new DecibelParameter ("range", "Range", "dB", 1, "", 0x800, -18.0, 0.0, 0.0));
    m->setParameter (bypass, new BooleanParameter ("bypass", "Bypass", "", 0, "Off|On", 0, 0.0, 1.0, 0.0));
    m->setParameter (keep, new BooleanParameter ("keep", "Keep", "", 0, "Off|On", Parameter::flagNotInPresets, 0.0, 1.0, 1.0));
    m->setParameter (masterBypass, new BooleanParameter ("MasterBypass", "", "", 0, "Off|On", 0x1410, 0.0, 1.0, 0.0));
    m->completeSetup();
    fillSlots (*m);
    return m;
}
} // namespace testset
