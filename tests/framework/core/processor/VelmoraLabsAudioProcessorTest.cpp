// The base processor: construction and its start-up settings, the instance registry, preparation,
// the host-facing adapters, programs and version numbers.
#include "framework/core/processor/FontCollectionRelease.h"
#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/processor/VelmoraLabsAudioProcessorParameter.h"
#include "support/MessagePump.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using kestrum::test::makeFlaggedParamSet;
using kestrum::test::TestProcessor;

namespace
{
// Parses a file in the temporary home; juce::parseXML returns null when the file is missing or is
// not XML.
std::unique_ptr<juce::XmlElement> readSettings (const TempHome& home, const juce::String& name)
{
    return juce::parseXML (home.file (name));
}

// Reads a key from the settings file on disk rather than from the processor's cached copy. The two
// markers let a test tell a missing file or key from an empty value.
juce::String settingsKey (const TempHome& home, const juce::String& section, const juce::String& key)
{
    auto xml = readSettings (home, "VLM Kestrum.conf");
    if (xml == nullptr)
        return "<no file>";
    auto* element = xml->getChildByName (section);
    return element != nullptr && element->hasAttribute (key) ? element->getStringAttribute (key) : "<missing>";
}

// Reads the processor's cached settings document instead of the file. The value is pre-filled with
// <missing>, which shows through if getSettingsValue leaves it unchanged.
juce::String cachedKey (TestProcessor& p, const juce::String& section, const juce::String& key)
{
    juce::String value ("<missing>");
    p.paramController.getSettingsValue (section, key, {}, value);
    return value;
}

// Counted by the function that the registry test registers with FontCollectionRelease.
int fontReleases = 0;
} // namespace

TEST (VelmoraLabsAudioProcessor, ConstructionCreatesTheFilesAndRepairsMissingStartupKeys)
{
    TempHome home;
    TestProcessor p (testset::make());

    // Construction writes global.conf at once, with a VelmoraLabs root and a mouseSensitivity of
    // 100.
    auto global = readSettings (home, "global.conf");
    ASSERT_NE (global, nullptr);
    EXPECT_TRUE (global->hasTagName ("VelmoraLabs"));
    EXPECT_EQ (global->getChildByName ("mouseSensitivity")->getAllSubText(), "100");

    // The repaired keys cost no write of their own: they go with the file's next write.
    EXPECT_FALSE (home.file ("VLM Kestrum.conf").exists());
    // In the cache, the missing key already reads no.
    EXPECT_EQ (cachedKey (p, "rendering", "always_highest_quality"), "no");
    // An edit that changes nothing still returns true and writes the file, which carries the three
    // repaired keys out to disk.
    EXPECT_TRUE (p.paramController.editSettingsDocument ([] (juce::XmlElement&) { return false; }));
    EXPECT_EQ (settingsKey (home, "rendering", "always_highest_quality"), "no");
    EXPECT_EQ (settingsKey (home, "on_load", "AAX_stepped_force_old_behavior"), "0");
    EXPECT_EQ (settingsKey (home, "on_load", "AAX_useLegacyPluginID"), "0");
    EXPECT_FALSE (p.alwaysHighestQuality);

    EXPECT_EQ (p.getName(), "VLM Kestrum");
    EXPECT_EQ (p.versionString, "1.0.8");
    // A fresh processor starts at 44100 Hz, with origin flags 0x800 and an empty param element for
    // the editor state.
    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_EQ (p.getParameters().size(), testset::numParameters);
    EXPECT_EQ (p.paramController.changeOriginFlags.load(), 0x800u);
    EXPECT_TRUE (p.editorStateXml.hasTagName ("param"));
    EXPECT_EQ (p.editorStateXml.getNumAttributes(), 0);
}

TEST (VelmoraLabsAudioProcessor, StartupKeysAreReadAsWritten)
{
    struct Case
    {
        const char* highestQuality; // null: key missing
        const char* aaxOption;
        bool expectHighest;
        bool expectOption;
        const char* highestAfter;
    };
    // Only the exact text yes turns highest quality on, and only an empty or missing value is
    // rewritten as no. The AAX keys read true for any number other than 0, even a negative one or
    // one past the int range. They read false for 0, empty text or non-numeric text, and the cache
    // keeps that text as written.
    const Case cases[] = {
        { "yes", "1", true, true, "yes" },
        { "Yes", "2", false, true, "Yes" },
        { "1", "-1", false, true, "1" },
        { "", "0", false, false, "no" },
        { nullptr, "abc", false, false, "no" },
        { "no", "", false, false, "no" },
        { "no", "4294967296", false, true, "no" }, // not 0, though an int wraps to it
    };

    for (const auto& c : cases)
    {
        // Each case gets a new home, so each constructor reads only the file written for it.
        TempHome home;
        juce::XmlElement root ("VelmoraLabs");
        if (c.highestQuality != nullptr)
            root.createNewChildElement ("rendering")->setAttribute ("always_highest_quality", c.highestQuality);
        auto* onLoad = root.createNewChildElement ("on_load");
        onLoad->setAttribute ("AAX_stepped_force_old_behavior", c.aaxOption);
        onLoad->setAttribute ("AAX_useLegacyPluginID", c.aaxOption);
        home.write ("VLM Kestrum.conf", root.toString());

        // The globals start opposite to the expected result, so a match shows that the constructor
        // set them.
        aaxSteppedForceOldBehavior = ! c.expectOption;
        aaxUseLegacyPluginID = ! c.expectOption;
        TestProcessor p (testset::make());

        SCOPED_TRACE (juce::String (c.highestQuality != nullptr ? c.highestQuality : "<missing>") + " / " + c.aaxOption);
        EXPECT_EQ (p.alwaysHighestQuality, c.expectHighest);
        EXPECT_EQ (aaxSteppedForceOldBehavior.load(), c.expectOption);
        EXPECT_EQ (aaxUseLegacyPluginID.load(), c.expectOption);
        EXPECT_EQ (cachedKey (p, "rendering", "always_highest_quality"), c.highestAfter);
        EXPECT_EQ (cachedKey (p, "on_load", "AAX_useLegacyPluginID"), c.aaxOption);
    }
}

TEST (VelmoraLabsAudioProcessor, InstancesJoinTheRegistryWithNumberedNamesAndTheLastReleasesSharedResources)
{
    TempHome home;
    fontReleases = 0;
    // Counts each call of the shared release, which is expected only once, when the last instance
    // goes.
    FontCollectionRelease::registerFunction ([] { ++fontReleases; });

    auto first = std::make_unique<TestProcessor> (testset::make());
    auto second = std::make_unique<TestProcessor> (testset::make());
    EXPECT_EQ (first->instanceName, "VLM Kestrum (1)");
    EXPECT_EQ (second->instanceName, "VLM Kestrum (2)");
    EXPECT_TRUE (first->instanceNameIsAutomatic);
    {
        // The registry's own lock is held while its processors set is read.
        const juce::ScopedLock sl (instanceRegistry().lock);
        EXPECT_EQ (instanceRegistry().processors.count (first.get()), 1u);
        EXPECT_EQ (instanceRegistry().processors.count (second.get()), 1u);
    }

    // The cached settings document goes with the last instance: an outside edit of the file is
    // only seen once it is gone.
    home.write ("VLM Kestrum.conf", "<VelmoraLabs><rendering always_highest_quality=\"yes\"/></VelmoraLabs>");
    // One instance remains, so no release has run yet and the cached document is kept.
    first.reset();
    EXPECT_EQ (fontReleases, 0);
    second.reset();
    EXPECT_EQ (fontReleases, 1);
    EXPECT_TRUE (instanceRegistry().processors.empty());

    // Built after the last instance has left, this one reads the file anew and finds yes; number 1
    // is free again.
    TestProcessor third (testset::make());
    EXPECT_TRUE (third.alwaysHighestQuality);
    EXPECT_EQ (third.instanceName, "VLM Kestrum (1)");
    // Unregistered so that departures in other tests do not touch this counter.
    FontCollectionRelease::registerFunction (nullptr);
}

TEST (VelmoraLabsAudioProcessor, TheLastInstanceLeavesWithoutWaitingForTheSettingsFileLock)
{
    // Only the document lock nests inside the registry's: another thread busy with a settings
    // file does not hold up the last instance's departure.
    TempHome home;
    // This is the only instance, so its reset is the last departure.
    auto last = std::make_unique<TestProcessor> (testset::make());

    juce::WaitableEvent holding, gone;
    std::atomic<bool> goneWhileHeld { false };
    std::thread fileUser ([&]
    {
        // Holds the settings file lock on another thread for as long as the departure takes.
        const ScopedSettingsLock sl (SettingsFile::getFileLock());
        holding.signal();
        // Held until the instance is gone; the bound only turns a departure that waits for the
        // lock into a failure instead of a hang.
        goneWhileHeld = gone.wait (60000);
    });

    // Waits until the lock is held; otherwise the reset could run with the lock free and prove
    // nothing.
    holding.wait();
    last.reset();
    gone.signal();
    fileUser.join();
    // True only when gone was signalled before the 60 s bound, meaning the reset returned while
    // this thread still held the lock.
    EXPECT_TRUE (goneWhileHeld);
}

TEST (VelmoraLabsAudioProcessor, BypassAndMetaParametersFollowTheFlags)
{
    TempHome home;
    {
        // The test expects index 5 (0x1410) to be the bypass and indices 1 and 4, both carrying
        // the 0x200 bit, to be meta parameters. It also expects 0x4 to make index 3 not
        // automatable, and 0x220 to invert index 4 where plain 0x200 does not.
        TestProcessor p (makeFlaggedParamSet ({ 0, 0x200, 0x1000, 0x4, 0x220, 0x1410 }));
        EXPECT_EQ (p.getBypassParameter(), p.getParameters()[5]);
        EXPECT_EQ (p.metaParameterIndices, (std::vector<int> { 1, 4 }));

        const auto& adapters = p.getParameters();
        EXPECT_TRUE (adapters[1]->isMetaParameter());
        EXPECT_FALSE (adapters[0]->isMetaParameter());
        EXPECT_FALSE (adapters[3]->isAutomatable());
        EXPECT_TRUE (adapters[5]->isAutomatable());
        EXPECT_TRUE (adapters[4]->isOrientationInverted());
        EXPECT_FALSE (adapters[1]->isOrientationInverted());
    }
    {
        // With only 0x8 set, there is neither a bypass nor a meta parameter.
        TestProcessor p (makeFlaggedParamSet ({ 0, 0x8, 0 }));
        EXPECT_EQ (p.getBypassParameter(), nullptr);
        EXPECT_TRUE (p.metaParameterIndices.empty());
    }
}

TEST (VelmoraLabsAudioProcessor, PrepareMarksRateDependentParametersOnlyWhenTheRateChanges)
{
    TempHome home;
    TestProcessor p (makeFlaggedParamSet ({ 0x8, 0, 0x8, 0x10 }));
    // Indices 0 and 2 carry 0x8, and a rate change is expected to mark both with some bit in the
    // low 16.
    const auto rateDependentDirty = [&] { return p.parameter (0).isDirty (0xFFFF) && p.parameter (2).isDirty (0xFFFF); };
    // Clears every bit before each step so that only that prepare's marks are counted.
    const auto clear = [&] { for (int i = 0; i < 4; ++i) p.parameter (i).clearDirty (0xFFFFFFFF); };

    const struct
    {
        double rate;
        bool marks;
    } steps[] = { { 48000.0, true }, { 48000.0, false }, { 44100.0, true },
                  { std::numeric_limits<double>::quiet_NaN(), true }, { std::numeric_limits<double>::quiet_NaN(), true },
                  { 44100.0, true } };

    // The steps run on one processor. The same 48000 twice marks only once, a NaN rate marks on
    // each prepare even after another NaN, and 44100 after NaN marks again.
    for (const auto& step : steps)
    {
        clear();
        p.prepareToPlay (step.rate, 512);
        SCOPED_TRACE (step.rate);
        EXPECT_EQ (rateDependentDirty(), step.marks);
        // Index 3, with 0x10, and index 1 are never marked, so the count is exactly 2 or 0.
        EXPECT_EQ (p.countDirty (0xFFFF), step.marks ? 2 : 0);
    }
    EXPECT_EQ (p.sampleRate, 44100.0);
    // No editor is opened in this test.
    EXPECT_FALSE (p.preparedWithEditorOpen.load());
}

TEST (VelmoraLabsAudioProcessor, PrepareRereadsTheHighestQualityChoiceWithoutWritingIt)
{
    TempHome home;
    TestProcessor p (testset::make());
    // setSettingsValue changes the cached document, which prepareToPlay reads again.
    p.paramController.setSettingsValue ("rendering", "always_highest_quality", "yes");
    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (p.alwaysHighestQuality);

    p.paramController.setSettingsValue ("rendering", "always_highest_quality", "");
    p.prepareToPlay (48000.0, 256);
    EXPECT_FALSE (p.alwaysHighestQuality);
    // The file keeps the empty value: unlike construction, prepare does not rewrite it as no.
    EXPECT_EQ (settingsKey (home, "rendering", "always_highest_quality"), "");
}

TEST (VelmoraLabsAudioProcessor, AdaptersShowTheParametersToTheHost)
{
    TempHome home;
    TestProcessor p (testset::make());
    auto& params = p.getParameters();

    auto* freq = params[testset::freq];
    EXPECT_EQ (freq->getName (3), "Frequency");
    EXPECT_EQ (freq->getLabel(), "Hz");
    EXPECT_FALSE (freq->isDiscrete());
    // A continuous parameter reports the largest int as its step count.
    EXPECT_EQ (freq->getNumSteps(), std::numeric_limits<int>::max());
    // The default is the normalised position of 4000 within the parameter's range.
    EXPECT_FLOAT_EQ (freq->getDefaultValue(), p.parameter (testset::freq).convertTo0to1 (4000.0));
    // Text that does not parse gives -1.
    EXPECT_EQ (freq->getValueForText ("not a number"), -1.0f);
    EXPECT_TRUE (freq->getAllValueStrings().isEmpty());
    EXPECT_EQ (freq->getCategory(), juce::AudioProcessorParameter::genericParameter);

    // A host write sets the parameter for the processor and the editor, not back for the host.
    p.parameter (testset::freq).clearDirty (0xFFFFFFFF);
    freq->setValue (0.9f);
    EXPECT_FLOAT_EQ (freq->getValue(), 0.9f);
    // The host write sets dirtyProcessor and dirtyEditor but not dirtyHost, so it is not echoed
    // back to the host.
    EXPECT_EQ (p.parameter (testset::freq).getDirtyBits(), (juce::uint32) (Parameter::dirtyProcessor | Parameter::dirtyEditor));

    auto* shape = params[testset::shape];
    EXPECT_TRUE (shape->isDiscrete());
    EXPECT_FALSE (shape->isBoolean());
    EXPECT_EQ (shape->getNumSteps(), p.parameter (testset::shape).getNumSteps());
    EXPECT_EQ (shape->getAllValueStrings(), juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Flat Top" }));
    // A normalised 1.0 maps to the last of the four choices.
    EXPECT_EQ (shape->getText (1.0f, 2), "Flat Top");
    EXPECT_EQ (shape->getCurrentValueAsText(), p.parameter (testset::shape).getValueText());

    auto* bypass = params[testset::masterBypass];
    EXPECT_TRUE (bypass->isBoolean());
    EXPECT_EQ (p.getBypassParameter(), bypass);
}

TEST (VelmoraLabsAudioProcessor, TheBypassAdapterTakesTheHostsSwitch)
{
    TempHome home;
    TestProcessor p (testset::make());
    auto* bypass = p.getBypassParameter();
    const struct
    {
        float write;
        bool parameterOn;
        float read;
    } cases[] = { { 0.0f, false, 0.0f }, { 0.5f, false, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), false, 1.0f },
                  { 1.0f, false, 1.0f }, { 0.0f, true, 1.0f } };

    for (const auto& c : cases)
    {
        // The bypass parameter is set before each host write.
        p.parameter (testset::masterBypass).setValue (c.parameterOn ? 1.0 : 0.0, true);
        bypass->setValue (c.write);
        EXPECT_EQ (bypass->getValue(), c.read) << c.write << (c.parameterOn ? " with the parameter on" : "");
    }
}

TEST (VelmoraLabsAudioProcessor, ProgramsAreThePresetSlots)
{
    TempHome home;
    TestProcessor p (testset::make());
    // There are 41 slots, numbered 0 to 40; slot 0 is named Default and slot 11 USER001.
    EXPECT_EQ (p.getNumPrograms(), 41);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (11), "USER001");

    p.paramController.params->slots[3].name = {};
    // A slot with an empty name is shown as N/A.
    EXPECT_EQ (p.getProgramName (3), "N/A");

    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    // A program change is recorded as a preset-selection undo step.
    EXPECT_EQ (p.paramController.history.getUndoRecord()->type, UndoRecord::presetSelection);

    // 12 is not filled, 41 is one past the last slot and -1 is negative; each leaves slot 5
    // current.
    for (int empty : { 12, 41, -1 })
    {
        p.setCurrentProgram (empty);
        EXPECT_EQ (p.getCurrentProgram(), 5) << empty;
    }

    // Once filled, slot 12 can be selected.
    p.paramController.params->slots[12].filled = true;
    p.setCurrentProgram (12);
    EXPECT_EQ (p.getCurrentProgram(), 12);

    // Renaming the current slot is one undo step; another slot is renamed silently.
    const auto steps = p.paramController.history.getNumUndoSteps();
    p.changeProgramName (12, "Mine");
    p.changeProgramName (4, "Other");
    EXPECT_EQ (p.getProgramName (12), "Mine");
    EXPECT_EQ (p.getProgramName (4), "Other");
    EXPECT_EQ (p.paramController.history.getNumUndoSteps(), steps + 1);
}

TEST (VelmoraLabsAudioProcessor, SelectingAProgramDispatchesWhenTheCallbackLockIsFree)
{
    TempHome home;
    TestProcessor p (testset::make());
    // Slot 2 stores -6 for range in the parameter's own units, which getValue returns below.
    p.paramController.params->slots[2].values[testset::range] = -6.0;
    p.setCurrentProgram (2);
    EXPECT_EQ (p.parameter (testset::range).getValue(), -6.0);
    // Selecting with the callback lock free dispatches at once: the mark is cleared and range
    // appears among the dispatched indices.
    EXPECT_FALSE (p.parameter (testset::range).isDirty (Parameter::dirtyProcessor));
    EXPECT_NE (std::find (p.dispatched.begin(), p.dispatched.end(), testset::range), p.dispatched.end());
}

TEST (VelmoraLabsAudioProcessor, VersionNumbersCompareComponentByComponent)
{
    using P = VelmoraLabsAudioProcessor;
    EXPECT_LT (P::versionStringToNumber ("1.0.5"), P::versionStringToNumber ("1.0.8"));
    EXPECT_LT (P::versionStringToNumber ("1.0.8"), P::versionStringToNumber ("1.1"));
    // The third component counts in millionths, so 1.0.8 gives 1.000008, and 1.1 still compares
    // larger.
    EXPECT_DOUBLE_EQ (P::versionStringToNumber ("1.0.8"), 1.000008);
    EXPECT_DOUBLE_EQ (P::versionStringToNumber ("2"), 2.0);
    EXPECT_DOUBLE_EQ (P::versionStringToNumber (""), 0.0);
    // A component that is not a number counts as 0, so 1.x.3 equals 1.0.3.
    EXPECT_DOUBLE_EQ (P::versionStringToNumber ("1.x.3"), 1.000003);
}

TEST (VelmoraLabsAudioProcessor, TheLatencyUpdaterReportsAChangedLatencyOnce)
{
    TempHome home;
    // The latency updater delivers through the message loop, so this thread is made the message
    // thread and pumped below.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
        int latencyChanges = 0;
    } listener;

    {
        TestProcessor p (testset::make());
        p.addListener (&listener);
        p.pendingLatency = 64;

        auto& updater = p.getLatencyUpdater();
        updater.triggerAsyncUpdate();
        // Pumps messages for up to 2000 ms, until the pending update has run.
        kestrum::test::pumpMessagesUntil ([&] { return ! updater.isUpdatePending(); }, 2000);
        // The pending latency becomes the reported latency, with one change notification.
        EXPECT_EQ (p.getLatencySamples(), 64);
        EXPECT_EQ (listener.latencyChanges, 1);

        updater.triggerAsyncUpdate();
        kestrum::test::pumpMessagesUntil ([&] { return ! updater.isUpdatePending(); }, 2000);
        // A second update with the same latency sends no further notification.
        EXPECT_EQ (listener.latencyChanges, 1);
        p.removeListener (&listener);
    }
    // Deleted only after the processor was destroyed at the end of the block above.
    juce::MessageManager::deleteInstance();
}
