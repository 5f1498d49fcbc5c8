#pragma once
#include "platform/aax/AcfEntryPoints.h"
#include "platform/aax/RecordingCollection.h"

#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** A plug-in bundle loaded through its seven entry points, started up while this object lives. */
class PluginBundle
{
public:
    PluginBundle() = default;
    ~PluginBundle();

    /** Where a program in programFolder looks for the bundle when none is named, in that order:
        beside itself (a copy of the program and the bundle in one folder), then where the build
        puts it. */
    static std::vector<std::string> defaultLocations (const std::string& programFolder);

    /** The path of the shared library inside the bundle folder at path (its bytes), named after
        bundleName, or else after the folder's last name. */
    static std::string libraryPathOf (const std::string& bundleFolder, const std::string& bundleName = {});
    /** That path from inside the bundle folder named bundleName: a bundle's library bears the
        bundle's name, less its ending. */
    static std::string libraryIn (const std::string& bundleName);

    /** Loads and starts the library open at library (a regular file, judged by the caller, which
        keeps it open), from that descriptor whatever its name names meanwhile; shown names it in
        errors. Returns an error text, empty on success. */
    ShownText load (int library, const ShownText& shown);

    /** Describes the bundle's effects into collection; the result of the bundle's description. */
    AAX_Result describe (aax::RecordingCollection& collection) const;

    /** The classes the bundle's class factory makes, by index. */
    juce::Array<aax::ClassInfo> classes() const;

    /** The creation procedure of a class, or null. */
    aax::CreationProc creationProc (int32_t classId) const;

    bool canUnloadNow() const;

private:
    void* handle = nullptr;
    bool started = false;
    aax::acf::StartupFn startup = nullptr;
    aax::acf::ShutdownFn shutdown = nullptr;
    aax::acf::GetSDKVersionFn getSDKVersion = nullptr;
    aax::acf::RegisterPluginFn registerPlugin = nullptr;
    aax::acf::RegisterComponentFn registerComponent = nullptr;
    aax::acf::GetClassFactoryFn getClassFactory = nullptr;
    aax::acf::CanUnloadNowFn canUnload = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PluginBundle)
};
