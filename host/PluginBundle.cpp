#include "PluginBundle.h"

#include <dlfcn.h>

PluginBundle::~PluginBundle()
{
    if (started)
        shutdown();
    // A bundle that still has live objects keeps its code mapped; unloading it would pull the
    // code from under them.
    if (handle != nullptr && (canUnload == nullptr || canUnload() == AAX_SUCCESS))
        dlclose (handle);
}

juce::File PluginBundle::defaultLocation()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (KESTRUM_DEFAULT_BUNDLE);
}

juce::File PluginBundle::libraryOf (const juce::File& bundleOrLibrary)
{
    if (! bundleOrLibrary.isDirectory())
        return bundleOrLibrary;
    return bundleOrLibrary.getChildFile ("Contents")
        .getChildFile (KESTRUM_BUNDLE_PLATFORM)
        .getChildFile (bundleOrLibrary.getFileNameWithoutExtension() + ".so");
}

juce::String PluginBundle::load (const juce::File& bundleOrLibrary)
{
    const auto library = libraryOf (bundleOrLibrary);
    if (! library.existsAsFile())
        return "cannot find the plug-in bundle '" + bundleOrLibrary.getFullPathName() + "'";

    handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return "cannot load '" + library.getFullPathName() + "': " + juce::String (dlerror());

    auto find = [this] (auto& fn, const char* name)
    {
        fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (handle, name));
        return fn != nullptr;
    };

    namespace acf = aax::acf;
    for (auto [ok, name] : { std::pair { find (startup, acf::startupName), acf::startupName },
                             std::pair { find (shutdown, acf::shutdownName), acf::shutdownName },
                             std::pair { find (getSDKVersion, acf::getSDKVersionName), acf::getSDKVersionName },
                             std::pair { find (registerPlugin, acf::registerPluginName), acf::registerPluginName },
                             std::pair { find (registerComponent, acf::registerComponentName), acf::registerComponentName },
                             std::pair { find (getClassFactory, acf::getClassFactoryName), acf::getClassFactoryName },
                             std::pair { find (canUnload, acf::canUnloadNowName), acf::canUnloadNowName } })
        if (! ok)
            return "'" + library.getFullPathName() + "' does not export " + name;

    uint64_t version = 0;
    if (getSDKVersion (&version) != AAX_SUCCESS || aax::layerMajorVersion (version) != aax::layerMajorVersion (aax::layerVersion))
        return "'" + library.getFullPathName() + "' was built for another version of the AAX layer";

    if (const auto result = startup(); result != AAX_SUCCESS)
        return "the plug-in failed to start (error " + juce::String (result) + ")";
    started = true;
    return {};
}

AAX_Result PluginBundle::describe (aax::RecordingCollection& collection) const
{
    return registerPlugin (&collection);
}

juce::Array<aax::ClassInfo> PluginBundle::classes() const
{
    juce::Array<aax::ClassInfo> result;
    aax::ClassInfo info;
    for (uint32_t i = 0; registerComponent (i, &info) == AAX_SUCCESS; ++i)
        result.add (info);
    return result;
}

aax::CreationProc PluginBundle::creationProc (int32_t classId) const
{
    aax::CreationProc proc = nullptr;
    return getClassFactory (classId, &proc) == AAX_SUCCESS ? proc : nullptr;
}

bool PluginBundle::canUnloadNow() const
{
    return canUnload != nullptr && canUnload() == AAX_SUCCESS;
}
