#pragma once
// Gives one test its own home and configuration folder, and an empty settings cache.
#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFile.h"
#include "framework/files/MakerDataFolder.h"
#include "framework/files/DescriptorFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>
#include "support/TestTree.h"

class TempHome
{
public:
    TempHome()
    {
        root = juce::File::createTempFile ("home");
        root.createDirectory();
        remember ("HOME", home);
        remember ("XDG_CONFIG_HOME", config);
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        SettingsFile::releaseDocument();
    }

    ~TempHome()
    {
        SettingsFile::releaseDocument();
        restore ("HOME", home);
        restore ("XDG_CONFIG_HOME", config);
        removeTestTree (root);
    }

    /** The settings folder's path whatever the plug-in makes of it: a test may give the folder
        to another user or open it to others, which the plug-in then refuses. */
    juce::File folder() const { return juce::File (makerDataFolderOf (productIdentity().maker, {})); }
    juce::File file (const juce::String& name) const { return folder().getChildFile (name); }

    /** The names in the settings folder, hidden ones too, as their bytes; empty when it cannot be
        read. */
    std::vector<std::string> names() const
    {
        Descriptor opened (openFolder (pathBytes (folder()), FolderUse::listNames, LinkRule::read));
        std::vector<std::string> found;
        if (opened.fd < 0 || ! namesInFolder (opened.fd, found))
            return {};
        return found;
    }

    /** Writes text as the named file of the settings folder, creating the folder. */
    void write (const juce::String& name, const juce::String& text) const
    {
        folder().createDirectory();
        file (name).replaceWithText (text);
    }

    /** Moves the file's time away from anything seen so far, as an edit by another program would
        on a clock that moved on. */
    void touchLater (const juce::String& name, int seconds = 10) const
    {
        const auto f = file (name);
        f.setLastModificationTime (f.getLastModificationTime() + juce::RelativeTime::seconds (seconds));
    }

private:
    static void remember (const char* name, std::optional<std::string>& slot)
    {
        if (const auto* v = std::getenv (name))
            slot = v;
    }

    static void restore (const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv (name, slot->c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::File root;
    std::optional<std::string> home, config;
};
