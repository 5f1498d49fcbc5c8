// Instance names: numbered automatic names, track names, the user's own names, and inside
// REAPER the take or track name.
#include "platform/reaper/ReaperFunctionTable.h"
#include "support/FakeReaperHost.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"

#include <gtest/gtest.h>

using kestrum::test::FakeReaperHost;
using kestrum::test::TestProcessor;

namespace
{
class InstanceNames : public ::testing::Test
{
protected:
    void SetUp() override { reaper::ReaperFunctionTable::unload(); }
    void TearDown() override { reaper::ReaperFunctionTable::unload(); }

    std::unique_ptr<TestProcessor> make() { return std::make_unique<TestProcessor> (testset::make()); }

    static juce::AudioProcessor::TrackProperties track (const juce::String& name)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        return properties;
    }

    TempHome home;
};
} // namespace

TEST_F (InstanceNames, NewInstancesTakeTheLowestFreeNumber)
{
    auto a = make(), b = make(), c = make();
    EXPECT_EQ (a->instanceName, "VLM Kestrum (1)");
    EXPECT_EQ (b->instanceName, "VLM Kestrum (2)");
    EXPECT_EQ (c->instanceName, "VLM Kestrum (3)");

    b.reset();
    auto d = make();
    EXPECT_EQ (d->instanceName, "VLM Kestrum (2)");
    EXPECT_EQ (c->instanceName, "VLM Kestrum (3)"); // nobody is renumbered
}

TEST_F (InstanceNames, WithAllNumbersTakenTheNameStaysAsItWas)
{
    auto a = make();

    // Every number of "Pad" is taken.
    std::vector<std::unique_ptr<TestProcessor>> pads;
    for (int n = 1; n <= 999; ++n)
    {
        pads.push_back (make());
        pads.back()->instanceName = "Pad (" + juce::String (n) + ")";
    }
    a->registerInstanceName ("Pad", true);
    EXPECT_EQ (a->instanceName, "VLM Kestrum (1)");
    EXPECT_TRUE (a->instanceNameIsAutomatic);
}

TEST_F (InstanceNames, TheFirstTrackNameRenamesAnAutomaticallyNamedInstanceOnly)
{
    auto a = make(), b = make();
    a->updateTrackProperties (track ("Bass"));
    b->updateTrackProperties (track ("Bass"));
    EXPECT_EQ (a->instanceName, "Bass (1)");
    EXPECT_EQ (b->instanceName, "Bass (2)");
    EXPECT_FALSE (a->instanceNameIsAutomatic);

    a->updateTrackProperties (track ("Guitar"));
    a->updateTrackProperties (track (""));
    EXPECT_EQ (a->instanceName, "Bass (1)");

    auto c = make();
    c->updateTrackProperties (track (""));
    EXPECT_EQ (c->instanceName, "VLM Kestrum (1)");
    EXPECT_TRUE (c->instanceNameIsAutomatic);

    // A long track name is cut so that the name with its number fits the name field.
    c->updateTrackProperties (track (juce::String::repeatedString ("t", 40)));
    EXPECT_EQ (c->instanceName, juce::String::repeatedString ("t", 28) + " (1)");
}

TEST_F (InstanceNames, UserNamesAreTakenWhenFreeOrRenumberedWhenTheyEndInANumber)
{
    auto a = make(), b = make();
    b->registerInstanceName ("Drums 2", false);
    ASSERT_EQ (b->instanceName, "Drums 2");

    // A name from a state may be of any length: it keeps what the name field takes.
    const auto longName = juce::String::repeatedString ("abcdefgh", 4);
    const struct
    {
        juce::String typed;
        juce::String result;
        bool automatic;
    } cases[] = {
        { "VLM Kestrum (1)", "VLM Kestrum (1)", false }, // its own name: free, and now the user's
        { "Drums 2", "Drums (1)", false },                // taken, ends in a digit after a space
        { "Drums", "Drums", false },                       // free
        { " 5", " 5", false },                             // free
        { "", "", false },                                 // empty and free
        { longName + "&amp; more", longName, false },      // its first 32 characters
    };
    for (const auto& c : cases)
    {
        a->registerInstanceName (c.typed, false);
        EXPECT_EQ (a->instanceName, c.result) << c.typed;
        EXPECT_EQ (a->instanceNameIsAutomatic, c.automatic) << c.typed;
    }

    // Taken and not renumberable: nothing changes.
    a->registerInstanceName ("Keys", false);
    b->registerInstanceName ("Keys", false);
    EXPECT_EQ (b->instanceName, "Drums 2");
    b->registerInstanceName ("Keys", false);
    a->registerInstanceName ("Drums 2", false);
    EXPECT_EQ (a->instanceName, "Drums (1)");

    // A taken name of 32 characters that ends in a number keeps, with its new number, 32.
    const auto numberedLong = longName.dropLastCharacters (2) + " 9";
    b->registerInstanceName (numberedLong, false);
    a->registerInstanceName (numberedLong, false);
    EXPECT_EQ (a->instanceName, longName.substring (0, 28) + " (1)");

    // A taken name that is a space and digits becomes an automatic name.
    b->registerInstanceName (" 7", false);
    a->registerInstanceName (" 7", false);
    EXPECT_EQ (a->instanceName, "VLM Kestrum (1)");
    EXPECT_TRUE (a->instanceNameIsAutomatic);
}

TEST_F (InstanceNames, InsideReaperTheTakeOrTrackNameIsUsed)
{
    const std::string longTrack (2047, 't');
    const struct
    {
        std::string take;
        std::string track;
        bool trackAnswers;
        juce::String expected;
    } cases[] = {
        { "Take one", "Vocals", true, "VLM Kestrum \"Take one\" (1)" },
        { "", "Vocals", true, "VLM Kestrum \"Vocals\" (1)" },
        // As much of the name as the name field takes with the number.
        { "", longTrack, true, "VLM Kestrum \"" + juce::String (longTrack.substr (0, 15)) + " (1)" },
        { "", "", true, "VLM Kestrum (1)" },
        { "", "Vocals", false, "VLM Kestrum (1)" },
    };

    for (const auto& c : cases)
    {
        reaper::ReaperFunctionTable::unload();
        FakeReaperHost host;
        host.takeName = c.take;
        host.trackName = c.track;
        host.trackAnswers = c.trackAnswers;

        auto p = make();
        p->attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));
        ASSERT_NE (p->getReaperExtensions(), nullptr);
        p->prepareToPlay (44100.0, 256);

        SCOPED_TRACE (c.take + " / " + c.track.substr (0, 20));
        EXPECT_EQ (p->instanceName, c.expected);
        if (c.take.empty())
        {
            EXPECT_EQ (host.trackAskedFor, host.track());
            EXPECT_EQ (host.trackParameterAsked, "P_NAME");
            EXPECT_FALSE (host.trackSetRequested);
        }
    }
}

TEST_F (InstanceNames, ReaperNamesAreRefreshedOnlyWhileTheNameIsAutomatic)
{
    FakeReaperHost host;
    host.trackName = "Vocals";
    auto p = make();
    p->attachReaperExtension (reaper::ReaperExtensions::forVst2 (host.vst2Callback()));

    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    EXPECT_EQ (p->instanceName, "VLM Kestrum \"Vocals\" (1)");

    host.trackName = "Choir";
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->instanceName, "VLM Kestrum \"Vocals\" (1)");

    // Without an extension nothing is asked.
    auto q = make();
    q->prepareToPlay (44100.0, 256);
    EXPECT_EQ (q->instanceName, "VLM Kestrum (1)");
}
