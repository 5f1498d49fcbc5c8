#pragma once
#include "platform/aax/AcfEntryPoints.h"
#include "platform/aax/RecordingCollection.h"

#include "ShownText.h"

#include <juce_core/juce_core.h>

#include <string>

/** A plug-in bundle loaded through its seven entry points, started up while this object lives. */
class PluginBundle
{
public:
    PluginBundle() = default;
    ~PluginBundle();

    /** The bundle built beside this program. */
    static juce::File defaultLocation();

    /** The shared library inside a bundle folder; a path to a library is returned as it is. */
    static juce::File libraryOf (const juce::File& bundleOrLibrary);

    /** The path of the shared library inside the bundle folder at path (its bytes). */
    static std::string libraryPathOf (const std::string& bundleFolder);

    /** Loads and starts the bundle: the library is opened once, without waiting on a pipe, checked
        on its descriptor to be a regular file, and loaded from that descriptor. Returns an error
        text, empty on success. */
    ShownText load (const juce::File& bundleOrLibrary);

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
