/*
 * Loads a plug-in library from a descriptor the caller already holds, resolves its seven required
 * entry points, checks the library's AAX layer major version and starts it. The destructor pairs
 * with that: shutdown runs only after a successful startup, and the library is unmapped only when
 * it says it can unload. describe, classes and creationProc call the resolved pointers directly,
 * so they need a load that returned no error. The static helpers only work out paths and touch no
 * file.
 */
#include "PluginBundle.h"

#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"
#include "SettingsLockWait.h"


#include <dlfcn.h>
#include <sys/stat.h>

PluginBundle::~PluginBundle()
{
    // started is set only once startup has succeeded, so a bundle whose load failed part way is
    // never shut down.
    if (started)
        shutdown();
    // A bundle that still has live objects keeps its code mapped; unloading it would pull the
    // code from under them.
    if (handle != nullptr && (canUnload == nullptr || canUnload() == AAX_SUCCESS))
        dlclose (handle);
}

// Each leading "../" of the default takes one folder off built and is cut from relative: with
// programFolder "/opt/k/bin" and a default "../plugin/K.bundle", the result is
// "/opt/k/bin/K.bundle", then "/opt/k/plugin/K.bundle".
std::vector<std::string> PluginBundle::defaultLocations (const std::string& programFolder)
{
    // The build's place, relative to the program's, as plain text: "../plugin/…".
    std::string built = programFolder;
    std::string relative = KESTRUM_DEFAULT_BUNDLE;
    for (; relative.rfind ("../", 0) == 0; relative.erase (0, 3))
        built = splitAtLastSlash (built).first;
    const auto joined = [] (const std::string& folder, const std::string& name) { return (folder == "/" ? folder : folder + "/") + name; };
    return { joined (programFolder, splitAtLastSlash (KESTRUM_DEFAULT_BUNDLE).second), joined (built, relative) };
}

std::string PluginBundle::libraryPathOf (const std::string& bundleFolder, const std::string& bundleName)
{
    // "/" and "b//" are joined with one slash: "/Contents/…".
    auto folder = bundleFolder;
    while (! folder.empty() && folder.back() == '/')
        folder.pop_back();
    // With no bundleName, "b//" gives folder "b" and name "b", so the path is "b/Contents/…/b.so".
    const auto name = bundleName.empty() ? splitAtLastSlash (folder.empty() ? "/" : folder).second : bundleName;
    return folder + "/" + libraryIn (name);
}

std::string PluginBundle::libraryIn (const std::string& bundleName)
{
    auto name = bundleName;
    // Only the last ending goes, and a leading dot is no ending: "K.aaxplugin" becomes "K", while
    // ".K" stays ".K".
    if (const auto dot = name.rfind ('.'); dot != std::string::npos && dot > 0)
        name.resize (dot);
    return "Contents/" KESTRUM_BUNDLE_PLATFORM "/" + name + ".so";
}

ShownText PluginBundle::load (int library, const ShownText& shown)
{
    struct stat info {};
    if (library < 0 || ::fstat (library, &info) != 0 || ! S_ISREG (info.st_mode))
        return "cannot load '" + shown + "': it is not a regular file";
    // The very file judged: the loader opens the descriptor's own entry, never the name again.
    const auto opened = "/proc/self/fd/" + std::to_string (library);
    // RTLD_NOW binds every symbol now, so a library with an unresolved one fails here rather than
    // mid-render.
    handle = dlopen (opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return "cannot load '" + shown + "': " + shownText (textOfBytes (dlerror()).replace (textOfBytes (opened + ": "), ""));

    auto find = [this] (auto& fn, const char* name)
    {
        fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (handle, name));
        return fn != nullptr;
    };

    namespace acf = aax::acf;
    // The whole list is built, so every lookup runs, before the loop reports the first missing
    // name in this order.
    for (auto [ok, name] : { std::pair { find (startup, acf::startupName), acf::startupName },
                             std::pair { find (shutdown, acf::shutdownName), acf::shutdownName },
                             std::pair { find (getSDKVersion, acf::getSDKVersionName), acf::getSDKVersionName },
                             std::pair { find (registerPlugin, acf::registerPluginName), acf::registerPluginName },
                             std::pair { find (registerComponent, acf::registerComponentName), acf::registerComponentName },
                             std::pair { find (getClassFactory, acf::getClassFactoryName), acf::getClassFactoryName },
                             std::pair { find (canUnload, acf::canUnloadNowName), acf::canUnloadNowName } })
        if (! ok)
            return "'" + shown + "' does not export " + shownText (name);

    uint64_t version = 0;
    if (getSDKVersion (&version) != AAX_SUCCESS || aax::layerMajorVersion (version) != aax::layerMajorVersion (aax::layerVersion))
        return "'" + shown + "' was built for another version of the AAX layer";

    // Said by the host while the plug-in waits for its settings lock; a bundle of an earlier
    // build has no such call, and waits unsaid.
    if (auto* setReporter = reinterpret_cast<aax::acf::SetLockWaitReporterFn> (dlsym (handle, aax::acf::setLockWaitReporterName)))
        setReporter (&settingsLockWait::report, nullptr);

    // Startup comes last, after every check, so a library refused for a missing symbol or another
    // layer version is never started.
    if (const auto result = startup(); result != AAX_SUCCESS)
        return "the plug-in failed to start (error " + ShownText::number (result) + ")";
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
    // Indices are asked from 0 up until the bundle answers with anything but success; info is
    // reused and copied into result each time.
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
    // False before a successful load, as canUnload is still null.
    return canUnload != nullptr && canUnload() == AAX_SUCCESS;
}
