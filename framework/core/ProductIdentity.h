#pragma once
// Who the plug-in is. The framework names no product of its own: the product defines
// productIdentity(), and every name, file and version the framework shows, writes or tells the
// host comes from it.
#include <juce_core/juce_core.h>

#include <cstdint>

struct ProductIdentity
{
    /** The plug-in's name: the host's list, automatic instance names, the state's element. */
    juce::String name;
    /** The maker: the AAX manufacturer and the settings folder. */
    juce::String maker;
    /** The maker's short form, inside the AAX effect id. */
    juce::String makerAbbreviation;
    /** The product's settings file in the maker's settings folder. */
    juce::String settingsFileName;
    /** Dotted, the project's version: the state's version and the AAX package version. */
    juce::String version;
    /** The AAX page-table resource in the bundle. */
    juce::String pageTableFile;
    uint32_t aaxCategory = 0;
    int32_t aaxManufacturerCode = 0;
    int32_t aaxProductCode = 0;
};

/** The product's identity; the product defines it, once per plug-in. */
const ProductIdentity& productIdentity();
