// The AAX options as the preferences page stores them: read by the next instance built.
#include "framework/core/aax/AaxOptions.h"
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

TEST (AaxOptions, StoredAsOneOrZeroAndTheLegacyIdClearsTheHostsCache)
{
    TempHome home;
    ParamController controller { testset::make() };
    // The host's cache of plug-in descriptions, which it rebuilds at its next start when missing.
    const auto cache = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    ASSERT_TRUE (cache.replaceWithText ("cache"));

    const auto stored = [&controller] (const char* key)
    {
        juce::String value;
        controller.getSettingsValue ("on_load", key, {}, value);
        return value;
    };

    AaxOptions::store (&controller, AaxOptions::forceOldStepMode, true);
    EXPECT_EQ (stored ("AAX_stepped_force_old_behavior"), "1");
    EXPECT_TRUE (cache.existsAsFile()) << "the step mode leaves the host's cache alone";

    AaxOptions::store (&controller, AaxOptions::useLegacyPluginId, true);
    EXPECT_EQ (stored ("AAX_useLegacyPluginID"), "1");
    EXPECT_FALSE (cache.exists());

    // Turned off, or with no controller to write through, the cache still goes.
    cache.replaceWithText ("cache");
    AaxOptions::store (nullptr, AaxOptions::useLegacyPluginId, false);
    EXPECT_FALSE (cache.exists());
    EXPECT_EQ (stored ("AAX_useLegacyPluginID"), "1");
    AaxOptions::store (&controller, AaxOptions::useLegacyPluginId, false);
    AaxOptions::store (&controller, AaxOptions::forceOldStepMode, false);
    EXPECT_EQ (stored ("AAX_useLegacyPluginID"), "0");
    EXPECT_EQ (stored ("AAX_stepped_force_old_behavior"), "0");
    removeTree (cache.getParentDirectory());
}
