// Opening an instance writes the settings file at most once, and only when something changed:
// counted as the file system reports new contents arriving under the file's name.
#include "framework/core/support/TempHome.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
/** Counts the times a file of the folder got new contents: written in place or renamed over. A
    writer that renames its file over the name while it still has it open (it holds it until
    then) closes it right after: that close is part of the same write. */
class FileWrites
{
public:
    FileWrites (const juce::File& folder, const juce::String& fileName)
        : fd (::inotify_init1 (IN_NONBLOCK)), name (fileName)
    {
        ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites() { ::close (fd); }

    int count()
    {
        alignas (inotify_event) char buffer[16384];
        for (;;)
        {
            const auto length = ::read (fd, buffer, sizeof (buffer));
            if (length <= 0)
                return seen;
            for (auto* p = buffer; p < buffer + length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (p);
                if (event->len > 0 && name == juce::String::fromUTF8 (event->name))
                {
                    const bool closingWhatWasRenamed = (event->mask & IN_CLOSE_WRITE) != 0 && lastWasRename;
                    lastWasRename = (event->mask & IN_MOVED_TO) != 0;
                    if (! closingWhatWasRenamed)
                        ++seen;
                }
                p += sizeof (inotify_event) + event->len;
            }
        }
    }

private:
    int fd;
    juce::String name;
    int seen = 0;
    bool lastWasRename = false;
};
} // namespace

TEST (SettingsWrites, AnInstanceWritesTheSettingsFileOnceWhenNewAndNotAtAllAfterwards)
{
    TempHome home;
    home.folder().createDirectory();
    FileWrites writes (home.folder(), productIdentity().settingsFileName);

    auto first = std::make_unique<VlmSkyloftAudioProcessor>();
    EXPECT_EQ (writes.count(), 1);
    // The one write holds the start-up keys and the snap lists together.
    const auto root = readXmlFile (home.file (productIdentity().settingsFileName));
    ASSERT_NE (root, nullptr);
    EXPECT_NE (root->getChildByName ("rendering"), nullptr);
    EXPECT_NE (root->getChildByName ("on_load"), nullptr);
    EXPECT_NE (root->getChildByName ("snap"), nullptr);

    auto second = std::make_unique<VlmSkyloftAudioProcessor>();
    first.reset();
    second.reset();
    auto third = std::make_unique<VlmSkyloftAudioProcessor>();
    EXPECT_EQ (writes.count(), 1);
}

// A file the user has is only read when an instance is built (a listing or a render builds one):
// the keys and snap lists it lacks are written with its next write, not before, so what the
// reader does not keep (a comment, the user's layout) stays until the user changes a setting.
TEST (SettingsWrites, AnInstanceDoesNotRewriteAFileTheUserHas)
{
    TempHome home;
    const juce::String users ("<?xml version=\"1.0\"?>\n<!-- kept by hand -->\n<VelmoraLabs>\n  <editor theme=\"dark\"/>\n</VelmoraLabs>\n");
    home.write (productIdentity().settingsFileName, users);
    const auto before = home.file (productIdentity().settingsFileName).loadFileAsString();
    FileWrites writes (home.folder(), productIdentity().settingsFileName);

    auto first = std::make_unique<VlmSkyloftAudioProcessor>();
    auto second = std::make_unique<VlmSkyloftAudioProcessor>();
    EXPECT_EQ (writes.count(), 0);
    EXPECT_EQ (home.file (productIdentity().settingsFileName).loadFileAsString(), before);

    // The first write takes them along.
    ASSERT_TRUE (second->paramController.setSettingsValue ("editor", "scale", "1.5"));
    EXPECT_EQ (writes.count(), 1);
    const auto root = readXmlFile (home.file (productIdentity().settingsFileName));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("editor")->getStringAttribute ("theme"), "dark");
    EXPECT_NE (root->getChildByName ("rendering"), nullptr);
    EXPECT_NE (root->getChildByName ("on_load"), nullptr);
    ASSERT_NE (root->getChildByName ("snap"), nullptr);
    EXPECT_TRUE (root->getChildByName ("snap")->hasAttribute ("freq"));
}
