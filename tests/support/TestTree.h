#pragma once

// Removing what a test made, another user's entries included. The unit's removeTree leaves alone
// whatever is not the runner's to remove (another user's entry in a sticky folder, a folder of
// another user's): right for the product, but a test run as root that planted nobody's links and
// folders would leave them behind in the temporary folder at every run. The test first hands
// every entry of its own tree back to the runner, never following a link, then removes it.

#include "framework/files/DescriptorFiles.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

inline bool removeTestTree (const juce::File& tree)
{
    if (tree == juce::File() || tree.getFullPathName().length() < 2)
        return false;

    if (::geteuid() == 0)
    {
        const auto giveBack = [] (const char* path, const struct stat* info, int, struct FTW*) -> int
        {
            if (info->st_uid != 0 || info->st_gid != 0)
                ::lchown (path, 0, 0);
            if (S_ISDIR (info->st_mode))
                ::chmod (path, (info->st_mode & 07777) | S_IRWXU);
            return 0;
        };
        // Folders before what is in them (no FTW_DEPTH), so a folder made unenterable opens up
        // before its entries are visited.
        ::nftw (tree.getFullPathName().toRawUTF8(), giveBack, 16, FTW_PHYS);
    }
    return removeTree (tree);
}
