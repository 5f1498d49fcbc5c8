#include "PluginBundle.h"

#include "PathText.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string PluginBundle::libraryPathOf (const std::string& bundleFolder)
{
    auto folder = bundleFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    auto name = splitAtLastSlash (folder).second;
    if (const auto dot = name.rfind ('.'); dot != std::string::npos && dot > 0)
        name.resize (dot);
    return folder + "/Contents/" KESTRUM_BUNDLE_PLATFORM "/" + name + ".so";
}

juce::File PluginBundle::libraryOf (const juce::File& bundleOrLibrary)
{
    if (! bundleOrLibrary.isDirectory())
        return bundleOrLibrary;
    return juce::File (stringOfBytes (libraryPathOf (bundleOrLibrary.getFullPathName().toStdString())));
}

ShownText PluginBundle::load (const juce::File& bundleOrLibrary)
{
    const auto given = bundleOrLibrary.getFullPathName().toStdString();
    struct stat info {};
    const auto path = ::stat (given.c_str(), &info) == 0 && S_ISDIR (info.st_mode) ? libraryPathOf (given) : given;
    const auto library = shownPath (path);
    // A pipe in the bundle's place would keep the loader waiting for ever.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? "cannot find the plug-in bundle '" + shownPath (given) + "' (--bundle names another)"
                               : "cannot load '" + library + "': " + shownText (std::strerror (errno));
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return "cannot load '" + library + "': it is not a regular file";
    }
    // Loaded from the descriptor checked, whatever its name names meanwhile.
    const auto opened = "/proc/self/fd/" + std::to_string (fd);
    handle = dlopen (opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close (fd);
    if (handle == nullptr)
        return "cannot load '" + library + "': " + shownText (juce::String (dlerror()).replace (opened + ": ", ""));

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
            return "'" + library + "' does not export " + shownText (name);

    uint64_t version = 0;
    if (getSDKVersion (&version) != AAX_SUCCESS || aax::layerMajorVersion (version) != aax::layerMajorVersion (aax::layerVersion))
        return "'" + library + "' was built for another version of the AAX layer";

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
