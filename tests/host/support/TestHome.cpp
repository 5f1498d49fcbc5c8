/*
 * Makes a test's home folder under a fresh temporary name and points HOME and XDG_CONFIG_HOME at
 * it, so programs started afterwards take it as theirs; the destructor removes the whole tree.
 * namesIn and fileBytes read a folder's names and a file's bytes, each giving an empty result on
 * any failure.
 */
#include "TestHome.h"

#include "framework/files/DescriptorFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include "support/TestTree.h"

namespace
{
// createTempFile gives only a name that is not yet taken; createDirectory then makes it a folder.
juce::File madeFolder (const juce::String& prefix)
{
    const auto folder = juce::File::createTempFile (prefix);
    folder.createDirectory();
    return folder;
}
} // namespace

// The overwrite flag 1 replaces any earlier value, so a newer TestHome in the same process takes
// the environment over from an older one.
TestHome::TestHome (const juce::String& prefix) : folder (madeFolder (prefix))
{
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

TestHome::~TestHome() { removeTestTree (folder); }

std::vector<std::string> namesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    const Descriptor open (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    // A folder that cannot be opened and a listing that fails partway both give no names, never a
    // partial list.
    if (open.fd < 0 || ! namesInFolder (open.fd, names))
        return {};
    return names;
}

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that cannot be loaded and an empty file both give an empty string.
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return {};
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
