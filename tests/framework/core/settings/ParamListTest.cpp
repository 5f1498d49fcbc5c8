// Parameter lists, their XML form and "global.conf".
#include "framework/core/parameters/DiscreteParameter.h"
#include "framework/core/settings/GlobalParamList.h"
#include "framework/core/settings/ParamList.h"
#include "framework/core/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A function-local static, so the order survives each list's destruction; every test that reads it
// clears it first.
std::vector<int>& destroyed()
{
    static std::vector<int> order;
    return order;
}

// A minimal parameter that records its tag when destroyed. Its step count comes from the
// constructor, so one class can stand for both a continuous parameter (0 steps) and a discrete
// one.
struct Tracked : Parameter
{
    explicit Tracked (int tag, int steps = 0)
        : Parameter ("p" + juce::String (tag), "", "", 2, "", 0, 0.0, 1.0, 0.0), tag (tag), steps (steps) {}
    ~Tracked() override { destroyed().push_back (tag); }
    int getNumSteps() const override { return steps; }
    int tag, steps;
};

// Reads the value text of a list entry, as it would be shown.
juce::String text (const GlobalParamList& list, int index) { return list.getParameter (index).getValueText(); }
} // namespace

// Every index that is outside the list, or in range but never set, yields the one shared
// invalidParameter object, so the checks compare addresses. The count is the capacity given at
// construction, not the number of slots filled.
TEST (ParamList, LookupOutsideTheListGivesTheInvalidParameter)
{
    ParamList list (3);
    list.setParameter (0, new Tracked (0));
    for (const int index : { -1, 1, 3, 1000 })
        EXPECT_EQ (&list.getParameter (index), &invalidParameter) << index;
    EXPECT_EQ (list.getParameter (0).getId(), "p0");
    EXPECT_EQ (list.getNumParameters(), 3);

    Tracked outside (9);
    list.setParameter (3, &outside); // ignored: the caller keeps it
    list.setParameter (-1, &outside);
    // The out-of-range set left the list unchanged, and the stack object was not deleted by it.
    EXPECT_EQ (&list.getParameter (3), &invalidParameter);
}

// Replacing a slot destroys its old parameter at once. At the end of the scope the remaining ones
// go from the last slot to the first.
TEST (ParamList, OwnsItsParametersAndDestroysThemLastFirst)
{
    destroyed().clear();
    {
        ParamList list (3);
        for (int i = 0; i < 3; ++i)
            list.setParameter (i, new Tracked (i));
        list.setParameter (1, new Tracked (11));
        // Only tag 1, displaced by tag 11, has gone so far.
        EXPECT_EQ (destroyed(), std::vector<int> { 1 });
    }
    // Traced: 1 was replaced earlier, then slots 2, 1 (now holding tag 11) and 0 are destroyed in
    // that order.
    EXPECT_EQ (destroyed(), (std::vector<int> { 1, 2, 11, 0 }));
}

// Only a parameter with 0 steps gets snap values, and the walk stops at the first empty slot. Slot
// 2 is empty, so the continuous parameter in slot 3 gets none.
TEST (ParamList, CompleteSetupTicksContinuousParametersUpToTheFirstGap)
{
    ParamList list (4);
    list.setParameter (0, new Tracked (0));
    list.setParameter (1, new Tracked (1, 3));
    list.setParameter (3, new Tracked (3));
    list.completeSetup();
    EXPECT_EQ (list.getParameter (0).getSnapValues().size(), 11);
    EXPECT_TRUE (list.getParameter (1).getSnapValues().isEmpty());
    EXPECT_TRUE (list.getParameter (3).getSnapValues().isEmpty());
}

// An element already in the document is matched by tag ignoring case. Only its text is replaced,
// so its position and sub-elements stay. New parameters are appended, and one flagged as not saved
// is not written.
TEST (ParamList, WriteToXmlKeepsOtherChildrenAndSubElements)
{
    ParamList list (3);
    list.setParameter (0, new DiscreteParameter ("sliderMode", "", "", 0, 1, 1, "velocity|linear", 0));
    list.setParameter (1, new DiscreteParameter ("mouseSensitivity", "", "", 1, 200, 150, "", 0));
    list.setParameter (2, new DiscreteParameter ("secret", "", "", 0, 1, 1, "", Parameter::flagNotSaved));

    auto root = juce::parseXML ("<VelmoraLabs><extra>keep</extra><SLIDERMODE>old<sub a=\"1\"/>older</SLIDERMODE></VelmoraLabs>");
    ASSERT_NE (root, nullptr);
    list.writeToXml (*root);

    // Three children: "extra", the reused SLIDERMODE, and the appended mouseSensitivity; "secret"
    // is not among them.
    EXPECT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildByName ("extra")->getAllSubText(), "keep");
    auto* mode = root->getChildElement (1);
    EXPECT_EQ (mode->getTagName(), "SLIDERMODE");
    // Value 1 with the labels "velocity|linear" is written as its label.
    EXPECT_EQ (mode->getAllSubText(), "linear");
    EXPECT_NE (mode->getChildByName ("sub"), nullptr);
    EXPECT_EQ (root->getChildByName ("mouseSensitivity")->getAllSubText(), "150");
    EXPECT_EQ (root->getChildByName ("secret"), nullptr);
}

// With no file, construction writes one holding the defaults: an XML header ending in CRLF, then
// seven children.
TEST (GlobalParamList, AMissingFileIsCreatedWithTheDefaults)
{
    TempHome home;
    GlobalParamList list;
    ASSERT_TRUE (home.file ("global.conf").existsAsFile());
    EXPECT_EQ (list.getFilePath(), home.file ("global.conf"));
    EXPECT_NE (list.getLastModified(), 0);

    const auto bytes = home.file ("global.conf").loadFileAsString();
    EXPECT_TRUE (bytes.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = juce::parseXML (bytes);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VelmoraLabs");

    const char* expected[][2] = {
        { "sliderMode", "velocity" }, { "mouseSensitivity", "100" }, { "useOpenGL", "no" }, { "checkForUpdate", "no" },
        { "showUpdateNotifications", "no" }, { "cacheAnalyzedAudioFiles", "no" },
    };
    // Six named defaults in parameter order, then the id at index 6.
    ASSERT_EQ (root->getNumChildElements(), 7);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (root->getChildElement (i)->getTagName(), expected[i][0]);
        EXPECT_EQ (root->getChildElement (i)->getAllSubText(), expected[i][1]);
        EXPECT_EQ (list.getParameter (i).getName(), expected[i][0]);
    }
    // The id is drawn in the range 0 to 99999999 and saved straight away, so a later instance
    // reads it back rather than drawing again.
    const auto id = root->getChildElement (6)->getAllSubText().getLargeIntValue();
    EXPECT_GE (id, 0);
    EXPECT_LT (id, 100000000);
    EXPECT_EQ (list.getParameter (GlobalParamList::id).getValue(), (double) id);

    GlobalParamList second; // the id drawn first is the one kept
    EXPECT_EQ (second.getParameter (GlobalParamList::id).getValue(), (double) id);
}

// Tags are matched ignoring case. Unknown elements and the file's own element order survive a
// save, and 87654321 keeps its exact value through the double.
TEST (GlobalParamList, LoadingReadsTagsIgnoringCaseAndKeepsLargeIdsExact)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs><MOUSESENSITIVITY>150</MOUSESENSITIVITY><useOpenGL>yes</useOpenGL>"
                               "<sliderMode>sideways</sliderMode><id>87654321</id><other>x</other></VelmoraLabs>");
    GlobalParamList list;
    EXPECT_EQ (list.getParameter (GlobalParamList::mouseSensitivity).getValue(), 150.0);
    EXPECT_EQ (text (list, GlobalParamList::useOpenGL), "yes");
    EXPECT_EQ (text (list, GlobalParamList::sliderMode), "velocity"); // unparsable: unchanged
    EXPECT_EQ (list.getParameter (GlobalParamList::id).getValue(), 87654321.0);

    list.getParameter (GlobalParamList::checkForUpdate).setNormalisedValue (1.0f, true, 0xFFFF);
    ASSERT_TRUE (list.save());
    const auto root = readXmlFile (home.file ("global.conf"));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("other")->getAllSubText(), "x");
    EXPECT_EQ (root->getChildByName ("id")->getAllSubText(), "87654321");
    EXPECT_EQ (root->getChildByName ("checkForUpdate")->getAllSubText(), "yes");
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "MOUSESENSITIVITY"); // the file keeps its order
}

TEST (GlobalParamList, AnUnreadableFileIsMovedAsideAndStartedAnew)
{
    // Only a file of zero bytes is empty; one a crash left starting with NUL keeps its id aside.
    const std::string nulLed = std::string (1, '\0') + "VelmoraLabs><id>87654321</id></VelmoraLabs>";
    const std::string contents[] = { "<Preferences><mouseSensitivity>150</mouseSensitivity></Preferences>", "not xml",
                                     nulLed, " \r\n", "" };
    for (const auto& content : contents)
    {
        // The byte count is added because the NUL-led content prints as empty text, which would
        // leave it indistinguishable from the empty case.
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF8 (content.c_str())) + " (" + juce::String ((int) content.size()) + " bytes)");
        TempHome home;
        home.folder().createDirectory();
        home.file ("global.conf").replaceWithData (content.data(), content.size());
        GlobalParamList list;
        // In every case the list falls back to the default of 100. Even the first case, which
        // holds 150, is read as unreadable because its root is not the expected element.
        EXPECT_EQ (list.getParameter (GlobalParamList::mouseSensitivity).getValue(), 100.0);
        const auto aside = home.file ("global.conf.unreadable");
        EXPECT_EQ (aside.exists(), ! content.empty()) << "only a file of zero bytes is simply a new one";
        if (aside.exists())
        {
            juce::MemoryBlock kept;
            aside.loadFileAsData (kept);
            EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), content);
        }

        ASSERT_TRUE (list.save());
        const auto root = readXmlFile (home.file ("global.conf"));
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "VelmoraLabs");
        EXPECT_EQ (root->getNumChildElements(), 7);
    }
}

// Both instances read a clock injected through now, starting at 1,000,000 ms, so the once-a-second
// limit can be stepped exactly.
TEST (GlobalParamList, InstancesMeetThroughTheFile)
{
    TempHome home;
    GlobalParamList a, b;
    juce::int64 time = 1'000'000;
    a.now = b.now = [&time] { return time; };
    b.reloadIfChangedOnDisk(); // starts the once-a-second clock of b's looks

    a.getParameter (GlobalParamList::mouseSensitivity).setValue (42.0, true);
    ASSERT_TRUE (a.save());
    EXPECT_FALSE (a.reloadIfChangedOnDisk()); // its own save is not read back

    // touchLater gives the file a different modification time, so b sees a change that is not its
    // own.
    home.touchLater ("global.conf");
    b.getParameter (GlobalParamList::mouseSensitivity).setValue (7.0, true);
    time += 999;
    EXPECT_FALSE (b.reloadIfChangedOnDisk()); // looks at most once a second
    EXPECT_EQ (b.getParameter (GlobalParamList::mouseSensitivity).getValue(), 7.0);
    // 999 + 1 brings the clock 1000 ms past b's first look, so b looks again. It reloads 42,
    // overwriting its own unsaved 7.
    time += 1;
    EXPECT_TRUE (b.reloadIfChangedOnDisk());
    EXPECT_EQ (b.getParameter (GlobalParamList::mouseSensitivity).getValue(), 42.0);
}

// A file sits where the settings folder should be, so the folder cannot be made. Save reports
// failure, no modification time is recorded, and the defaults stay in memory.
TEST (GlobalParamList, SaveFailsWhenTheFolderCannotBeMade)
{
    TempHome home;
    home.folder().getParentDirectory().createDirectory();
    home.folder().replaceWithText ("in the way");
    GlobalParamList list;
    EXPECT_FALSE (list.save());
    EXPECT_EQ (list.getLastModified(), 0);
    EXPECT_EQ (list.getParameter (GlobalParamList::mouseSensitivity).getValue(), 100.0);
}
