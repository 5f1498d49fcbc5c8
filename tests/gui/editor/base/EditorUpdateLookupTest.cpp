// The editor's update lookup against a version server of our own on 127.0.0.1: what an answer
// changes in the editor, what an open preferences page shows, answers that never arrive whole,
// lookups started while one runs, and the notice banner.
#include "framework/editor/preferences/SettingsOverlay.h"
#include "framework/editor/tick/BannerRules.h"
#include "framework/editor/update/UpdateLookup.h"
#include "framework/editor/update/support/VersionServer.h"
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

namespace
{
/** A base editor in a window with the preferences page opened by its settings button's path at
    "Updates", asking the given server. */
struct LookupEditor
{
    explicit LookupEditor (const juce::String& server)
    {
        // The server is written to the settings before the editor is built, so the editor
        // constructed next asks this server.
        rig.processor->paramController.setSettingsValue (UpdateLookup::serverSection, UpdateLookup::serverKey, server);
        editor = std::make_unique<VelmoraLabsEditor> (*rig.processor);
        editor->setScale (1.0f);
        window = std::make_unique<TestWindow> (*editor);
        EXPECT_TRUE (pumpUntil ([this] { return editor->tickCount >= 5; }));
        // Page 5 makes openSettingsPage land on "Updates"; the destructor puts it back to 0 for
        // later tests.
        SettingsOverlay::lastSettingsPage = 5;
        editor->openSettingsPage();
        page = dynamic_cast<SettingsOverlay*> (editor->dialogContent);
        EXPECT_NE (page, nullptr);
        // A marker text shows whether a lookup wrote to the page at all; an unknown product must
        // leave it in place.
        page->updateStatusText.setText ("(not told)", false);
    }

    // The dialog goes first, then the test window showing the editor, then the editor itself.
    ~LookupEditor()
    {
        editor->dialogContent = nullptr;
        editor->dialogWindow.reset();
        window.reset();
        editor.reset();
        SettingsOverlay::lastSettingsPage = 0;
    }

    /** Runs one lookup to its end. Its report is made, and the page told, on the fetcher's
        thread before that ends. */
    void lookUp()
    {
        editor->startVersionRequest();
        // Waits up to 300000 ms for the fetcher's thread to stop, since the report is made on that
        // thread before it ends.
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->asyncUrl.isThreadRunning(); }, 300000));
    }

    /** Lets the tick consider the update notice once, as it does every 200 ticks. */
    void considerUpdateNotice()
    {
        // One below the test tick means the next tick reaches it; the wait ends once the counter
        // has moved away from that value.
        editor->notificationTickCount = BannerRules::notificationTestTick - 1;
        EXPECT_TRUE (pumpUntil ([this] { return editor->notificationTickCount != BannerRules::notificationTestTick - 1; },
                                60000));
    }

    // A missing key reads as "<missing>", so its absence can be compared like any stored string.
    juce::String stored (const char* key) { return rig.stored (UpdateLookup::section, key).value_or ("<missing>"); }

    EditorRig rig;
    std::unique_ptr<VelmoraLabsEditor> editor;
    std::unique_ptr<TestWindow> window;
    SettingsOverlay* page = nullptr;
};
} // namespace

TEST (EditorUpdateLookup, ANewerVersionIsKeptAndShown)
{
    // The trailing newline of the answer must not end up in the kept version, which reads
    // "1.0.10".
    VersionServer server (200, "1.0.10\n");
    LookupEditor e (server.address());
    ASSERT_FALSE (e.page->updateMarker.isVisible());
    e.lookUp();

    EXPECT_EQ (server.requests.load(), 1);
    EXPECT_TRUE (e.editor->updateAvailable);
    EXPECT_EQ (e.editor->latestVersion, "1.0.10");
    EXPECT_EQ (e.stored ("version"), "1.0.10");
    EXPECT_EQ (e.page->updateStatusText.getText(), "A product update is available!\nPlease download version 1.0.10");
    EXPECT_TRUE (e.page->downloadButton.isEnabled());
    captureScreen (e.editor->dialogWindow->getScreenBounds(), "update-available");
    // The badge on the "Updates" tab follows the lookup that ended while the page was open.
    ASSERT_TRUE (pumpUntil ([&] { return e.page->updateMarker.isShowing(); }));
    const auto page = captureScreen (e.page->getScreenBounds(), "badge");
    EXPECT_COLOUR_NEAR (page.getPixelAt (68, 118), juce::Colour (0xff0084f2u), 10);
}

// A 404 and a 200 whose body is an HTML page must both leave the version, the lookup time and
// latestVersion ("1.0.8") as they were.
TEST (EditorUpdateLookup, FailuresAreShownAndKeepNothing)
{
    struct Case
    {
        int status;
        const char* body;
        juce::String shown;
    };
    // Each shown message ends in a newline, as the page's status text is written.
    const Case cases[] = {
        { 404, "not found", "Can't check update, http error status: 404\n" },
        { 200, "<html><body><h1>Welcome</h1></body></html>",
          "Can't check update, " + UpdateLookup::invalidAnswerText() + "\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        VersionServer server (c.status, c.body);
        LookupEditor e (server.address());
        const auto versionBefore = e.stored ("version");
        e.lookUp();

        EXPECT_EQ (e.page->updateStatusText.getText(), c.shown);
        EXPECT_FALSE (e.editor->updateAvailable);
        EXPECT_EQ (e.editor->latestVersion, "1.0.8");
        EXPECT_EQ (e.stored ("version"), versionBefore);
        EXPECT_EQ (e.stored ("time"), "<missing>");
        captureScreen (e.editor->dialogWindow->getScreenBounds(), "status-" + juce::String (c.status));
    }
}

TEST (EditorUpdateLookup, AnswersThatDoNotArriveWholeAreFailedLookupsWithoutNotice)
{
    using Answer = VersionServer::Answer;
    struct Case
    {
        const char* name;
        Answer answer;
        juce::String shown;
    };
    const auto incomplete = "Can't check update, " + UpdateLookup::incompleteAnswerText() + "\n";
    // Three of these end at the stream's time-out or an error status; the last body is "2" plus
    // four zero bytes, built with the length constructor because a literal would stop at the first
    // zero.
    const Case cases[] = {
        { "Content-Length 5, then \"2\", then a stall", { 200, "2", 5, true }, incomplete },
        { "a digit every 50 ms", { 200, "1", -1, false, 50 }, incomplete },
        { "a redirect without a target", { 302, "2.0" }, "Can't check update, http error status: 302\n" },
        { "a body that is no version", { 200, "2.0 (stable)" }, "Can't check update, " + UpdateLookup::invalidAnswerText() + "\n" },
        { "a version followed by zero bytes", { 200, std::string ("2\0\0\0\0", 5) },
          "Can't check update, " + UpdateLookup::invalidAnswerText() + "\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VersionServer server (c.answer);
        LookupEditor e (server.address());
        // Notices are turned on so considerUpdateNotice would show a banner if a failed lookup had
        // counted as a known update.
        e.rig.processor->globalParams.getParameter (GlobalParamList::showUpdateNotifications).setValue (1.0, true);
        // The stream's time-out is in whole seconds: a stall or a crawl fails one second in.
        e.editor->asyncUrl.setConnectionTimeout (1000);
        const auto versionBefore = e.stored ("version");
        e.lookUp();

        EXPECT_EQ (e.page->updateStatusText.getText(), c.shown);
        EXPECT_FALSE (e.editor->updateAvailable);
        EXPECT_EQ (e.stored ("version"), versionBefore);
        EXPECT_EQ (e.stored ("time"), "<missing>") << "a failed lookup is no lookup to date";
        // The distance from the array's start gives the case number 0 to 4 for the capture's name.
        captureScreen (e.editor->dialogWindow->getScreenBounds(), "failed-" + juce::String (&c - cases));

        // With notices on and none shown yet, a known update would be announced now.
        e.considerUpdateNotice();
        EXPECT_EQ (e.editor->infoBanner, nullptr);
        // Without a banner no popup time is stored either.
        EXPECT_EQ (e.stored ("last_popup_time"), "<missing>");
    }
}

TEST (EditorUpdateLookup, UnknownProductClearsTheUpdateOnly)
{
    VersionServer server (200, "Unknown product");
    LookupEditor e (server.address());
    // The stored version 1.0.9 alone makes updateVersionStatus report an update before any lookup.
    e.rig.processor->paramController.setSettingsValue (UpdateLookup::section, UpdateLookup::versionKey, "1.0.9");
    e.editor->updateVersionStatus();
    ASSERT_TRUE (e.editor->updateAvailable);

    e.lookUp();
    EXPECT_FALSE (e.editor->updateAvailable);
    EXPECT_EQ (e.stored ("version"), "1.0.9");
    // The lookup only clears the update: the stored version stays 1.0.9 and the page keeps the
    // marker text.
    EXPECT_EQ (e.page->updateStatusText.getText(), "(not told)");
}

TEST (EditorUpdateLookup, TwoQuickStartsMakeOneRequest)
{
    VersionServer server (200, "1.1", 300);
    LookupEditor e (server.address());
    // The second start comes while the first is still running; the server must count one request
    // and the first answer must still be reported.
    e.editor->startVersionRequest();
    e.editor->startVersionRequest();
    e.lookUp();

    EXPECT_EQ (server.requests.load(), 1);
    EXPECT_EQ (e.editor->latestVersion, "1.1");
    EXPECT_TRUE (e.page->updateStatusText.getText().startsWith ("A product update is available!"));
}

TEST (EditorBanner, ANewBannerReplacesTheShownOne)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setScale (1.25f);
    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 5; }));

    // A first banner is shown so the second call has one to replace.
    editor.showInfoBanner (juce::Colours::greenyellow.withSaturation (0.5f), "Plugin latency changed to 64 samples.", {}, 0);
    auto* first = editor.infoBanner.get();
    editor.showInfoBanner (juce::Colours::yellowgreen, "Version 1.0.9 now available! Click here to open the product page.",
                           "updateNotificationBanner_download", 0);
    ASSERT_NE (editor.infoBanner.get(), first);

    int banners = 0;
    // Counting InfoBanner children proves the first banner left the editor rather than staying
    // under the new one.
    for (auto* child : editor.getChildren())
        banners += dynamic_cast<InfoBanner*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (banners, 1);
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), editor.infoBanner.get()) << "on top";
    // At 1.25 the bar is 400 x 1.25 = 500 wide and 28 x 1.25 = 35 tall.
    EXPECT_EQ (editor.infoBanner->getBounds(), juce::Rectangle<int> (0, 0, 500, 35)) << "over the toolbar strip";
    EXPECT_EQ (editor.infoBanner->scale, 1.25f);
    EXPECT_EQ (editor.infoBanner->actionMessage, "updateNotificationBanner_download");

    auto picture = snapshot (editor, "update-banner");
    const auto bar = InfoBanner::barColour (juce::Colours::yellowgreen);
    // Row 33 lies inside the 35 pixel bar and row 36 just below it.
    EXPECT_COLOUR_NEAR (picture.getPixelAt (3, 33), bar, 3);
    EXPECT_FALSE (coloursNear (picture.getPixelAt (3, 36), bar, 3)) << "the content below stays free";
}
