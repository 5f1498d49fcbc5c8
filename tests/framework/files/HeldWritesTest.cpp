// The writes in a held file and the looks in a held folder a writer makes.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldWrites.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST (HeldWrites, WritesAtAnOffsetAndLooksAtTheEntryItWasGiven)
{
    char pattern[] = "/tmp/held-writes-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const std::string path = pattern;
    {
        const Descriptor folder (::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Descriptor file (::openat (folder.fd, "f", O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_GE (file.fd, 0);
        ASSERT_TRUE (writeAllAt (file.fd, 4, "data", 4));
        EXPECT_EQ (::lseek (file.fd, 0, SEEK_CUR), 0) << "the descriptor's position is not moved";
        char back[8] {};
        ASSERT_EQ (::pread (file.fd, back, sizeof (back), 0), 8);
        EXPECT_EQ (std::string (back + 4, 4), "data");

        struct stat info {};
        ASSERT_EQ (::fstat (file.fd, &info), 0);
        EXPECT_TRUE (mayWriteEntryAt (folder.fd, "f", &info));
        // Judged on the entry looked at: a link to it at another name is not followed.
        ASSERT_EQ (::symlink ("f", (path + "/g").c_str()), 0);
        errno = 0;
        EXPECT_FALSE (mayWriteEntryAt (folder.fd, "g", &info));
        EXPECT_EQ (errno, ESTALE);
        EXPECT_FALSE (mayWriteEntryAt (folder.fd, "none", &info));
        EXPECT_EQ (errno, ENOENT);

        EXPECT_EQ (longestNameIn (folder.fd), 255);
    }
    removeTree (juce::File (path));
}
