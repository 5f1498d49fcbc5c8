// What the AAX host is told of the product comes from the product's identity.
#include "framework/core/aax/AaxConfiguration.h"

#include <gtest/gtest.h>

TEST (AaxConfiguration, PackageVersionPacksMajorMinorAndPatch)
{
    struct Case
    {
        const char* version;
        uint32_t packed;
    };
    const Case cases[] = { { "1.0.8", 0x10008u }, { "2.3.4", 0x20304u }, { "3.1", 0x30100u }, { "7", 0x70000u },
                           { "", 0u }, { "1.2.300", 0x102ffu },
                           // Held at the largest, not wrapped to 1 as an int would be.
                           { "1.4294967297.3", 0x1ff03u } };
    for (const auto& c : cases)
        EXPECT_EQ (AaxConfiguration::packageVersion (c.version), c.packed) << c.version;
}

TEST (AaxConfiguration, EffectIdJoinsMakerAbbreviationAndName)
{
    ProductIdentity identity;
    identity.name = "Some Product";
    identity.maker = "A Maker";
    identity.makerAbbreviation = "AM";
    EXPECT_EQ (AaxConfiguration::effectId (identity), "com.AMaker.AMSomeProduct");
    EXPECT_EQ (AaxConfiguration::effectId (productIdentity()), "com.VelmoraLabs.VLMVLMKestrum");
}
