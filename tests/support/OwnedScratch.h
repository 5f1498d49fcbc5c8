#pragma once
// A folder of a test's own under /tmp, which others may pass through, holding folders and files
// of the mode and owner a row plants (another user's, as root), removed after the test.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"

#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct OwnedScratch
{
    OwnedScratch()
    {
        char pattern[] = "/tmp/owned-scratch-XXXXXX";
        path = ::mkdtemp (pattern);
        ::chmod (path.c_str(), 0755);
    }
    ~OwnedScratch() { removeTestTree (juce::File (path)); }
    std::string at (const std::string& name) const { return path + "/" + name; }

    /** A folder in it, mode and owner as given (the mode set whatever the umask). */
    std::string folder (const std::string& name, mode_t mode = 0755, uid_t owner = ::geteuid()) const
    {
        const auto made = at (name);
        EXPECT_EQ (::mkdir (made.c_str(), 0700), 0) << made;
        EXPECT_EQ (::chown (made.c_str(), owner, owner), 0);
        EXPECT_EQ (::chmod (made.c_str(), mode), 0);
        return made;
    }

    /** A file at name holding text, mode and owner as given. */
    std::string file (const std::string& name, const std::string& text, mode_t mode = 0755, uid_t owner = ::geteuid()) const
    {
        const auto made = at (name);
        const Descriptor fd (::open (made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
        EXPECT_TRUE (fd.fd >= 0 && writeAll (fd.fd, text.data(), text.size())) << made;
        EXPECT_EQ (::fchown (fd.fd, owner, owner), 0);
        EXPECT_EQ (::fchmod (fd.fd, mode), 0);
        return made;
    }

    std::string path;
};
