/*
 * Builds the product's parameter manager in a fixed order. Parameters are registered, every preset
 * slot is named and filled with their values, and the embedded factory preset document overwrites
 * the slots it lists. Each slot's values then become its defaults, and a stored copy of all slots
 * is taken. The first slot is made live and seeds both A/B states before user presets load from
 * the settings file. Changing this order changes what counts as a slot's default.
 */
#include "product/processor/ProductParameters.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/parameters/BooleanParameter.h"
#include "framework/core/parameters/DecibelParameter.h"
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/parameters/FrequencyParameter.h"
#include "framework/core/parameters/LogParameter.h"
#include "framework/core/parameters/NumberText.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/text/SafeXml.h"
#include "framework/text/TextOfBytes.h"

// Bytes and length of the embedded factory preset document, turned into text by
// getFactoryPresetsText.
extern const unsigned char factoryPresetsXml[];
extern const int factoryPresetsXmlSize;

namespace
{
using namespace ProductParams;

// A two-state parameter from 0 to 1 with no unit; texts holds the two state names separated by
// '|'.
Parameter* makeSwitch (const char* id, const char* name, const char* texts, uint32_t flags, double defaultValue)
{
    return new BooleanParameter (id, name, {}, 0, texts, flags, 0.0, 1.0, defaultValue);
}

void addParameters (ParamManager& m)
{
    // Index order, except that the modulation target follows the range and the host's bypass
    // comes before the analyser smoothing; the order of building changes nothing else.
    m.setParameter (freq, new FrequencyParameter ("freq", "Frequency", "Hz", 2, {}, Parameter::flagRateDependent,
                                                  20.0, 20000.0, 4000.0));
    m.setParameter (bypass, makeSwitch ("bypass", "Bypass", "Off|On", 0, 0.0));
    // The analyser switches start on and stay out of automation and undo.
    m.setParameter (analyserIn, makeSwitch ("analyserIn", "Analyser In", "Off|On",
                                            Parameter::flagNotAutomatable | Parameter::flagNoUndo, 1.0));
    m.setParameter (analyserOut, makeSwitch ("analyserOut", "Analyser Out", "Off|On",
                                             Parameter::flagNotAutomatable | Parameter::flagNoUndo, 1.0));
    m.setParameter (even, makeSwitch ("even", "Even", "Off|On", 0, 0.0));
    m.setParameter (odd, makeSwitch ("odd", "Odd", "Off|On", 0, 0.0));
    m.setParameter (bw, new LogParameter ("bw", "BW", {}, 1, {}, Parameter::flagRateDependent, 1.0, 100.0, 10.0));
    m.setParameter (shelfQ, new LogParameter ("shelfQ", "Shelf Q", {}, 2, {}, Parameter::flagRateDependent,
                                              0.2, 3.0, 0.5));
    m.setParameter (range, new DecibelParameter ("range", "Range", "dB", 1, {}, Parameter::flagNoBehaviour,
                                                 -18.0, 0.0, 0.0));
    m.setParameter (modulationParam, makeSwitch ("modulationParam", "Modulation Target", "Band|Wideband", 0, 0.0));
    m.setParameter (shape, new DiscreteParameter ("shape", "Shape", {}, 0, 3, 0, "Bell|Low Shelf|High Shelf|Flat Top", 0));
    m.setParameter (timing, new Parameter ("timing", "Timing", {}, 2, {}, Parameter::flagRateDependent, 0.0, 1.0, 0.5));
    m.setParameter (targetSlope, new DiscreteParameter ("targetSlope", "Target Slope", "dB/Oct", 0, 6, 0,
                                                        "3.0|3.5|4.0|4.5|5.0|5.5|6.0", Parameter::flagRateDependent));
    m.setParameter (precision, new DiscreteParameter ("precision", "Precision", {}, 0, 2, 1, "Eco|Precise|Insane", 0));
    m.setParameter (stereoMode, new DiscreteParameter ("stereoMode", "Stereo Mode", {}, 0, 7, 1,
                                                       "Mono|Stereo|Sum/Diff|Sum|Diff|Left|Right|Dual Mono", 0));
    m.setParameter (sidechain, makeSwitch ("sidechain", "Sidechain Source", "Int|Ext", 0, 0.0));
    m.setParameter (solo, makeSwitch ("solo", "Solo", "Off|On", 0, 0.0));
    m.setParameter (delta, makeSwitch ("delta", "Delta", "Off|On", 0, 0.0));
    m.setParameter (outputGain, new DecibelParameter ("outputGain", "Output Gain", "dB", 1, {},
                                                      Parameter::flagNoBehaviour, -12.0, 12.0, 0.0));
    m.setParameter (useEqualLoudnessBypass, makeSwitch ("useEqualLoudnessBypass", "Use Equal Loudness Bypass",
                                                        "Off|On", 0, 0.0));
    // Default index 3 is the "100" entry.
    m.setParameter (filterEnergyFactor, new DiscreteParameter ("filterEnergyFactor", "Filtered Energy Factor", "%",
                                                               0, 6, 3, "25|50|75|100|125|150|200", 0));
    // Marked as the bypass parameter, and kept out of saved state and undo.
    m.setParameter (masterBypass, makeSwitch ("MasterBypass", "MasterBypass", "Off|On",
                                              Parameter::flagNoUndo | Parameter::flagNotSaved | Parameter::flagBypass,
                                              0.0));
    m.setParameter (analyzerSmoothing, new DiscreteParameter ("analyzerSmoothing", "Analyzer Smoothing", {}, 0, 2, 1,
                                                              "Raw|1/12 oct|Human", 0));
}

void nameAndFillSlots (ParamManager& m)
{
    for (int slot = 0; slot < m.getNumSlots(); ++slot)
    {
        auto& s = m.slots[(size_t) slot];
        // Slot 0 is Default, factory slots are named PRST by slot number, and user slots restart
        // at one: slot numFactory is USER001.
        if (slot == 0)
            s.name = "Default";
        else if (slot < m.numFactory)
            s.name = juce::String::formatted ("PRST%03d", slot);
        else
            s.name = juce::String::formatted ("USER%03d", slot - m.numFactory + 1);

        // Every slot starts with every parameter's value as just built.
        for (int i = 0; i < m.getNumParameters(); ++i)
            s.setValue (i, m.getParameter (i).getValue());
    }
}

const juce::XmlElement* findDataElement (const juce::XmlElement& preset)
{
    // The first child whose tag matches the settings root, ignoring case, holds the values;
    // without one, the preset element itself is read.
    for (auto* child : preset.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (SettingsFile::rootName))
            return child;
    return &preset;
}
} // namespace

juce::String getFactoryPresetsText()
{
    return textOfBytes (reinterpret_cast<const char*> (factoryPresetsXml), (size_t) factoryPresetsXmlSize);
}

void readFactoryPresets (ParamManager& manager, const juce::XmlElement& root)
{
    // Presets without _No_ take consecutive numbers from 1, counted over accepted presets only.
    int running = 1;
    for (auto* child : root.getChildIterator())
    {
        // Only preset elements count; those marked _Deleted_ are skipped and take no number.
        if (! child->getTagName().equalsIgnoreCase ("preset") || child->getBoolAttribute ("_Deleted_", false))
            continue;

        const auto number = child->hasAttribute ("_No_") ? NumberText::readLeadingInt (child->getStringAttribute ("_No_")) : running;
        // Numbers up to 999 are factory slots counted from 1, and numbers from 1000 are user
        // slots. With 20 factory slots, 5 goes to slot 4 and 1002 to slot 22, named USER003; 0
        // gives -1 and is dropped below.
        const auto slot = number <= 999 ? number - 1 : number - 1000 + manager.numFactory;
        // A slot out of range is skipped without advancing the running number, so the next
        // unnumbered preset takes the same number.
        if (! juce::isPositiveAndBelow (slot, manager.getNumSlots()))
            continue;
        ++running;

        auto& s = manager.slots[(size_t) slot];
        const auto name = child->getStringAttribute ("_Name_");
        // The list is flagged as changed only when a name really differs.
        if (s.name != name)
        {
            s.name = name;
            manager.presetListChanged = true;
        }
        manager.readSnapshotFromXml (s, *findDataElement (*child));
    }
}

std::unique_ptr<ParamManager> createProductParameters()
{
    // Sized by the product's parameter count and its factory and user slot counts.
    auto manager = std::make_unique<ParamManager> (ProductParams::count, ProductParams::numFactoryPresets,
                                                 ProductParams::numUserPresets);
    auto& m = *manager;

    addParameters (m);
    m.completeSetup();

    // Each attribute name is recorded, and the current attributes become the defaults.
    for (const auto& [name, value] : m.attributes)
        m.attributeNames.insert (name);
    m.defaultAttributes = m.attributes;
    nameAndFillSlots (m);

    // The document is fixed and always parses.
    if (const auto root = parseBuiltInXml (getFactoryPresetsText()))
        readFactoryPresets (m, *root);

    // Taken after the factory presets are read, so a slot's defaults are its factory values.
    for (auto& s : m.slots)
        s.defaults = s.values;
    m.storedSlots = m.slots;

    const auto& first = m.slots.front();
    m.makeLive (first, true);
    m.stateA = first;
    m.stateB = first;

    // What the user saved before is there when an instance opens.
    m.loadUserPresetsFromFile (productIdentity().settingsFileName);
    return manager;
}
