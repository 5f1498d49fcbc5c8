// The local-data operations without a window, as the preferences page's buttons start them: the
// import's busy reports, its outcome with and without an owner, and its end with its page.
#include "framework/core/support/TempHome.h"
#include "framework/editor/localdata/LocalDataOperations.h"
#include "framework/editor/preferences/support/ScriptedPrompts.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

using kestrum::test::pumpMessagesUntil;

namespace
{
class LocalDataFlows : public ::testing::Test
{
protected:
    LocalDataFlows()
    {
        home.write ("global.conf", "<VelmoraLabs/>");
        home.write ("VLM Kestrum.conf", "<VelmoraLabs/>");
    }

    /** The settings folder exported as a package beside it. */
    juce::File exported()
    {
        const auto zip = home.folder().getSiblingFile ("data.zip");
        prompts.files.push_back (zip);
        LocalDataOperations (&owner, {}).exportPackage();
        EXPECT_EQ (prompts.prompts.back().title, "Local data export complete");
        return zip;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    ScriptedPrompts prompts;
    juce::Component owner;
    std::vector<bool> busy;
};

/** Keeps the file chooser open: the test answers it later. */
struct HeldChooser final : UserPrompts
{
    HeldChooser() : scope (*this) {}
    void chooseFile (const FileRequest&, std::function<void (const juce::File&)> c) override { chosen = std::move (c); }
    void showMessage (Icon, const juce::String& title, const juce::String&, const juce::String&, juce::Component*,
                      std::function<void()>) override
    {
        titles.add (title);
    }
    void askOkCancel (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                      juce::Component*, std::function<void (bool)>) override
    {
    }

    std::function<void (const juce::File&)> chosen;
    juce::StringArray titles;
    ScopedUserPrompts scope;
};
} // namespace

TEST_F (LocalDataFlows, AnImportKeepsItsButtonBusyUntilItReportsToItsOwner)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    prompts.files.push_back (zip);
    operations.importPackage();
    EXPECT_EQ (busy, std::vector<bool> { true });

    ASSERT_TRUE (pumpMessagesUntil ([this] { return busy.size() == 2; }, 60000));
    EXPECT_EQ (busy, (std::vector<bool> { true, false }));
    EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
    EXPECT_TRUE (prompts.prompts.back().hasOwner);
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
}

// The page closes with the import under way: it is finished, never left half done, and reported
// with no window to place the report on; the page hears nothing more.
TEST_F (LocalDataFlows, AnImportUnderWayWhenThePageClosesIsFinishedAndReportedWithoutAnOwner)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");
    {
        LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
        prompts.files.push_back (zip);
        operations.importPackage();
    }
    EXPECT_EQ (busy, std::vector<bool> { true });
    EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
    EXPECT_FALSE (prompts.prompts.back().hasOwner);
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
}

TEST_F (LocalDataFlows, APackageChosenAfterThePageClosedIsNotImported)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");

    HeldChooser chooser;
    {
        LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
        operations.importPackage();
    }
    ASSERT_TRUE (chooser.chosen != nullptr);
    chooser.chosen (zip);
    EXPECT_TRUE (busy.empty());
    EXPECT_TRUE (chooser.titles.isEmpty());
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "changed");
}
