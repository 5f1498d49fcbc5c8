#pragma once
// The product's 23 parameters and its 11 factory presets. The indices are the contract between
// the processor's mapping, the editor's controls and the host's parameter order; files name the
// parameters by id instead.
#include "framework/core/presets/ParamManager.h"

#include <memory>

namespace ProductParams
{
enum Index : int
{
    freq = 0,
    bypass,
    analyserIn,
    analyserOut,
    even,
    odd,
    bw,
    shelfQ,
    range,
    shape,
    timing,
    targetSlope,
    precision,
    stereoMode,
    sidechain,
    solo,
    delta,
    outputGain,
    modulationParam,
    useEqualLoudnessBypass,
    filterEnergyFactor,
    analyzerSmoothing,
    masterBypass,
    count
};

constexpr int numFactoryPresets = 11;
constexpr int numUserPresets = 30;
} // namespace ProductParams

/** The parameters with their ticks, the named slots, the factory presets with slot 0 applied, and
    the user presets the settings file holds. */
std::unique_ptr<ParamManager> createProductParameters();

/** The embedded factory presets document. */
juce::String getFactoryPresetsText();

/** Reads the presets of a factory document into the manager's slots: each `preset` child (not
    deleted) goes to the slot of its `_No_`, or of a running number counting the presets read. */
void readFactoryPresets (ParamManager& manager, const juce::XmlElement& root);
