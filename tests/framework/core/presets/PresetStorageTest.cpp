// Snapshots as XML and the user presets in the "presets" section of the settings file.
#include "framework/core/settings/SettingsFile.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"

#include <gtest/gtest.h>

using namespace testset;

namespace
{
// The manager's file methods take this bare name, and the tests read the same file through the
// temp home.
const juce::String confName ("VLM Kestrum.conf");

std::unique_ptr<juce::XmlElement> readConf (const TempHome& home) { return readXmlFile (home.file (confName)); }

juce::XmlElement* presetsOf (juce::XmlElement& root) { return findChildIgnoringCase (root, "presets"); }

/** Makes slot current with the given frequency and name, and saves it. */
bool saveSlot (ParamManager& m, int slot, double frequency, const juce::String& name)
{
    m.currentIndex = slot;
    m.slots[(size_t) slot].name = name;
    m.getParameter (freq).setValue (frequency, true);
    // The save takes the live values, so setting freq first decides what is written. It returns
    // false when the file could not be written.
    return m.saveCurrentPresetToFile (confName);
}
} // namespace

TEST (PresetStorage, SnapshotWritesValueTextsAndTheExactNumbers)
{
    auto m = make();
    auto s = m->slots[0];
    s.values[freq] = 4321.0;
    s.values[shape] = 2.0;
    s.values[range] = -6.25;
    s.attributes = { { "zeta", "z" }, { "alpha", "a" } };

    // The element holds each saved parameter's display text, then the attributes in the map's key
    // order, so alpha comes before zeta even though it was inserted second.
    juce::XmlElement element ("preset");
    m->writeSnapshotToXml (s, element, true);
    const char* expected[][2] = { { "freq", "4300" }, { "shape", "High Shelf" }, { "range", "-6.2" }, { "bypass", "Off" },
                                  { "keep", "On" }, { "alpha", "a" }, { "zeta", "z" } };
    // Seven is five parameter texts plus two attributes.
    ASSERT_EQ (element.getNumAttributes(), 7); // MasterBypass is not saved
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (element.getAttributeName (i), expected[i][0]);
        EXPECT_EQ (element.getAttributeValue (i), expected[i][1]);
    }

    // The logical child keeps the exact numbers, 4321 and -6.25, which the texts round to 4300 and
    // -6.2.
    const auto* logical = element.getChildByName ("logical");
    ASSERT_NE (logical, nullptr);
    EXPECT_EQ (logical->getNumAttributes(), 5);
    EXPECT_EQ (logical->getDoubleAttribute ("freq"), 4321.0);
    EXPECT_EQ (logical->getDoubleAttribute ("range"), -6.25);
    EXPECT_FALSE (logical->hasAttribute ("MasterBypass"));

    // Writing into the same element again replaces its attributes and its logical child instead of
    // adding to them.
    m->writeSnapshotToXml (s, element, true); // rewrites in place
    EXPECT_EQ (element.getNumChildElements(), 1);
    EXPECT_EQ (element.getNumAttributes(), 7);

    juce::XmlElement state ("state");
    // With false, no logical child is written.
    m->writeSnapshotToXml (s, state, false);
    EXPECT_EQ (state.getNumChildElements(), 0);
}

TEST (PresetStorage, ReadingTriesTextThenNumberUnderIdThenAlternateId)
{
    struct Case { const char* xml; double value; bool partial; bool present; };
    // A readable text under freq wins. A text that does not parse falls back to the logical child,
    // then to the parameter's live value; where freq is missing, the alternate id frequency is
    // tried.
    const Case cases[] = {
        { "<p freq=\"5k\"/>", 5000, false, true },
        { "<p freq=\"junk\"><LOGICAL freq=\"2500\"/></p>", 2500, false, true },
        { "<p freq=\"junk\"/>", 4000, false, true },                  // the parameter's current value
        { "<p frequency=\"300\"/>", 300, false, true },                 // alternate id
        { "<p><logical frequency=\"123.5\"/></p>", 123.5, false, true },
        { "<p/>", 777, false, true },                                   // kept from before
        { "<p _Partial_=\"1\" shape=\"Bell\"/>", 777, true, false },
        { "<p _Partial_=\" yes\" freq=\"50\"/>", 50, true, true },
        { "<p _Partial_=\"no\"/>", 777, false, true },
        // Exact numbers that are not numbers keep the slot's value; infinities take the range's end.
        { "<p><logical freq=\"nan\"/></p>", 777, false, true },
        { "<p><logical freq=\"-nan\" frequency=\"NaN\"/></p>", 777, false, true },
        { "<p _Partial_=\"1\"><logical freq=\"nan\"/></p>", 777, true, false },
        { "<p><logical freq=\"inf\"/></p>", 20000, false, true },
        { "<p><logical freq=\"-inf\"/></p>", 20, false, true },
        { "<p freq=\"-inf\"/>", 20, false, true },
        // An exponent JUCE's number reader would overflow on is no number either.
        { "<p><logical freq=\"1e99999999999\"/></p>", 777, false, true },
        { "<p><logical freq=\"1e-0000000000400\"/></p>", 0, false, true },
    };
    auto m = make();
    // Only attributes listed in attributeNames are read, and defaultAttributes are added to each
    // read that is not partial.
    m->defaultAttributes = { { "base", "0" } };
    m->attributeNames = { "colour" };
    for (const auto& c : cases)
    {
        // Each case reads into a copy of slot 12 with freq at 777, which tells a kept slot value
        // (777) apart from the parameter's live value (4000).
        auto s = m->slots[12];
        s.values[freq] = 777.0;
        const auto element = juce::parseXML (c.xml);
        ASSERT_NE (element, nullptr) << c.xml;
        m->readSnapshotFromXml (s, *element);
        EXPECT_EQ (s.values[freq], c.value) << c.xml;
        // A _Partial_ of "1" or " yes" makes the read partial and "no" does not. A partial read
        // leaves a freq it does not find unmarked.
        EXPECT_EQ (s.partial, c.partial) << c.xml;
        EXPECT_EQ (s.isPresent (freq), c.present) << c.xml;
        EXPECT_TRUE (s.filled);
        // No element here carries _Name_, so the slot keeps its own name, and each read marks the
        // slot filled.
        EXPECT_EQ (s.name, "USER002");
        EXPECT_EQ (s.attributes.count ("base"), c.partial ? 0u : 1u) << c.xml;
    }

    auto s = m->slots[12];
    // "other" is not in attributeNames and is dropped, while "base" comes from the defaults.
    m->readSnapshotFromXml (s, *juce::parseXML ("<p colour=\"red\" other=\"x\"/>"));
    EXPECT_EQ (s.attributes, (std::map<juce::String, juce::String> { { "base", "0" }, { "colour", "red" } }));
}

TEST (PresetStorage, SavingIntoAMissingFileCreatesIt)
{
    TempHome home;
    auto m = make();
    ASSERT_TRUE (saveSlot (*m, 11, 1500.0, "Mine"));
    // A successful save fills the slot, flags the list, and captures the live 1500 into the slot
    // and into the A state.
    EXPECT_TRUE (m->slots[11].filled);
    EXPECT_TRUE (m->presetListChanged);
    EXPECT_EQ (m->slots[11].getValue (freq), 1500.0);
    EXPECT_EQ (m->stateA.getValue (freq), 1500.0);

    // The first save creates the file with an XML header ending in CR LF, a VelmoraLabs root and a
    // presets section.
    const auto bytes = home.file (confName).loadFileAsString();
    EXPECT_TRUE (bytes.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = juce::parseXML (bytes);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VelmoraLabs");
    auto* preset = presetsOf (*root)->getChildElement (0);
    EXPECT_EQ (preset->getTagName(), "preset");
    // _No_ comes first and holds the preset number, 1000 for slot 11.
    EXPECT_EQ (preset->getAttributeName (0), "_No_");
    EXPECT_EQ (preset->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "Mine");
    EXPECT_EQ (preset->getStringAttribute ("freq"), "1500");
    EXPECT_FALSE (preset->hasAttribute ("MasterBypass"));
    EXPECT_EQ (preset->getChildByName ("logical")->getDoubleAttribute ("freq"), 1500.0);
}

TEST (PresetStorage, SavingAgainOverwritesInPlaceAndKeepsForeignAttributes)
{
    TempHome home;
    // The file already holds an editor section and two presets; the first has slot 11's number and
    // a foreign attribute.
    home.write (confName, "<VelmoraLabs><editor scale=\"150\"/><presets>"
                          "<preset _No_=\"1000\" _Name_=\"Old\" extra=\"kept\" freq=\"100\"/>"
                          "<preset _No_=\"1001\" _Name_=\"Other\"/></presets></VelmoraLabs>");
    auto m = make();
    ASSERT_TRUE (saveSlot (*m, 11, 4321.0, "New"));
    ASSERT_TRUE (saveSlot (*m, 11, 4321.0, "Newer"));

    const auto root = readConf (home);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("editor")->getStringAttribute ("scale"), "150");
    auto* presets = presetsOf (*root);
    // Two saves into the same slot update its one element in place, so the count stays at 2.
    ASSERT_EQ (presets->getNumChildElements(), 2);
    auto* preset = presets->getChildElement (0);
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "Newer");
    EXPECT_EQ (preset->getStringAttribute ("extra"), "kept");
    // The text is rewritten to the display value, while extra and the editor section survive.
    EXPECT_EQ (preset->getStringAttribute ("freq"), "4300");
    EXPECT_EQ (presets->getChildElement (1)->getStringAttribute ("_Name_"), "Other");
}

TEST (PresetStorage, RevertingReadsTheSlotBackRoundedAsShown)
{
    TempHome home;
    auto m = make();
    ASSERT_TRUE (saveSlot (*m, 13, 4321.0, "Round"));
    m->getParameter (freq).setValue (20.0, true);
    m->slots[13].name = "Changed";

    // The saved name also comes back over the unsaved rename.
    m->revertCurrentPresetFromFile (confName);
    EXPECT_EQ (m->getParameter (freq).getValue(), 4300.0); // the text parses, so the exact number is not used
    EXPECT_EQ (m->slots[13].name, "Round");
    EXPECT_TRUE (m->slots[13].filled);

    m->currentIndex = 14; // nothing saved for it
    m->slots[14].filled = true;
    // With no element for slot 14, the revert empties the slot and puts freq back to 4000, the
    // value a fresh manager starts with.
    m->revertCurrentPresetFromFile (confName);
    EXPECT_FALSE (m->slots[14].filled);
    EXPECT_EQ (m->getParameter (freq).getValue(), 4000.0);
}

TEST (PresetStorage, DeletingFreesTheNumberAndSavingRevivesIt)
{
    TempHome home;
    auto m = make();
    EXPECT_EQ (m->findFreeUserPresetSlot (confName), 11); // no file
    EXPECT_TRUE (m->markPresetDeletedInFile (confName, 11)); // nothing to delete, and no file made for it
    EXPECT_FALSE (home.file (confName).exists());

    for (int slot = 11; slot <= 14; ++slot)
        ASSERT_TRUE (saveSlot (*m, slot, 100.0 * slot, "P" + juce::String (slot)));
    // Slots 11 to 14 are saved, so the lowest free user slot is 15.
    EXPECT_EQ (m->findFreeUserPresetSlot (confName), 15);

    ASSERT_TRUE (m->markPresetDeletedInFile (confName, 14));
    // Marking 14 deleted frees it again, so the lowest free slot is now 14.
    EXPECT_EQ (m->findFreeUserPresetSlot (confName), 14);
    EXPECT_TRUE (m->slots[14].filled); // memory is the caller's business

    m->currentIndex = 14;
    m->revertCurrentPresetFromFile (confName); // a deleted preset is not read
    EXPECT_FALSE (m->slots[14].filled);

    ASSERT_TRUE (saveSlot (*m, 14, 700.0, "Again"));
    const auto root = readConf (home);
    auto* presets = presetsOf (*root);
    // Saving into the deleted slot reuses its element, so there are still four, and sets _Deleted_
    // back to "0".
    EXPECT_EQ (presets->getNumChildElements(), 4);
    EXPECT_EQ (presets->getChildElement (3)->getStringAttribute ("_Deleted_"), "0");
    EXPECT_EQ (presets->getChildElement (3)->getStringAttribute ("_Name_"), "Again");
}

TEST (PresetStorage, FreeSlotSearch)
{
    struct Case { const char* presets; int expected; };
    // Elements with no number, a non-user number (0, 1, 99999, -5) or a deleted mark leave their
    // slot free. " 1000abc" still counts as 1000 and a PRESET tag still counts, so that case finds
    // 11 and 12 taken.
    const Case cases[] = {
        { "", 11 },
        { "<preset _No_=\"1000\"/><preset _No_=\"1001\"/><preset _No_=\"1002\"/><preset _No_=\"1003\" _Deleted_=\"1\"/>", 14 },
        { "<preset _Name_=\"no number\"/><preset _No_=\"0\"/>", 11 },
        { "<preset _No_=\"1\"/><preset _No_=\" 1000abc\"/><PRESET _No_=\"1001\"/>", 13 },
        { "<preset _No_=\"99999\"/><preset _No_=\"-5\"/>", 11 },
        // Numbers beyond what an int holds are damaged elements, never read as what they wrap to
        // (2^32 + 1000 is 1000 in 32 bits) nor handed to arithmetic that overflows.
        { "<preset _No_=\"4294968296\"/><preset _No_=\"2147483648\"/><preset _No_=\"-2147483648\"/>"
          "<preset _No_=\"99999999999999999999999\"/><preset _No_=\"2147483647\"/>", 11 },
        { "<preset _No_=\"4294968297\"/><preset _No_=\"1000\"/>", 12 },
    };
    // In the last case 4294968297 is 2^32 + 1001. Read as 1001 it would take slot 12 too, but only
    // 1000 counts, so 12 is the answer.
    for (const auto& c : cases)
    {
        TempHome home;
        home.write (confName, juce::String ("<VelmoraLabs><presets>") + c.presets + "</presets></VelmoraLabs>");
        EXPECT_EQ (make()->findFreeUserPresetSlot (confName), c.expected) << c.presets;
    }

    TempHome home;
    juce::String all;
    for (int n = 1000; n < 1030; ++n)
        all << "<preset _No_=\"" << n << "\"/>";
    home.write (confName, "<VelmoraLabs><presets>" + all + "</presets></VelmoraLabs>");
    // All thirty user numbers, 1000 to 1029, are taken, so no slot is free and the search gives
    // -1.
    EXPECT_EQ (make()->findFreeUserPresetSlot (confName), -1);
}

TEST (PresetStorage, ANewInstanceReachesThePresetsSavedBefore)
{
    TempHome home;
    {
        auto first = make();
        ASSERT_TRUE (saveSlot (*first, 11, 250.0, "Kick"));
        ASSERT_TRUE (saveSlot (*first, 12, 8000.0, "Air"));
        ASSERT_TRUE (saveSlot (*first, 13, 60.0, "Gone"));
        ASSERT_TRUE (saveSlot (*first, 0, 1000.0, "Default"));
        ASSERT_TRUE (first->markPresetDeletedInFile (confName, 13));
    }

    auto m = make();
    // Of the four elements written, the default's and the deleted one are skipped, so two load.
    EXPECT_EQ (m->loadUserPresetsFromFile (confName), 2);
    EXPECT_TRUE (m->presetListChanged);
    EXPECT_EQ (m->slots[11].name, "Kick");
    EXPECT_EQ (m->slots[12].name, "Air");
    EXPECT_TRUE (m->slots[11].filled && m->slots[12].filled);
    EXPECT_EQ (m->slots[12].getValue (freq), 8000.0);
    // Loading also sets the stored copies, so applying slot 12 leaves the preset unmodified.
    EXPECT_EQ (m->storedSlots[12].getValue (freq), 8000.0);
    EXPECT_FALSE (m->slots[13].filled);
    EXPECT_EQ (m->slots[13].name, "USER003");
    EXPECT_EQ (m->slots[0].getValue (freq), 4000.0); // only user slots are filled here

    m->currentIndex = 12;
    m->applySnapshot (m->slots[12]);
    EXPECT_EQ (m->getParameter (freq).getValue(), 8000.0);
    EXPECT_FALSE (m->isCurrentPresetModified());
    // Slot 13, deleted in the file, is the lowest free one.
    EXPECT_EQ (m->findFreeUserPresetSlot (confName), 13);
}

TEST (PresetStorage, LoadingUserPresetsFromBadFilesFindsNothing)
{
    // The files are: not XML, a root of another name, presets outside a presets section, elements
    // that are deleted ("yes" counts) or numbered outside the user range, and numbers too large
    // for an int.
    const char* contents[] = {
        "not xml",
        "<Other><presets><preset _No_=\"1000\" _Name_=\"x\"/></presets></Other>",
        "<VelmoraLabs><preset _No_=\"1000\"/></VelmoraLabs>",
        "<VelmoraLabs><presets><preset _No_=\"1000\" _Deleted_=\"yes\"/><preset _No_=\"5000\"/><preset _No_=\"3\"/></presets></VelmoraLabs>",
        "<VelmoraLabs><presets><preset _No_=\"4294968296\"/><preset _No_=\"-2147483648\"/><preset _No_=\"2147483648\"/></presets></VelmoraLabs>",
    };
    for (const auto* content : contents)
    {
        TempHome home;
        home.write (confName, content);
        auto m = make();
        EXPECT_EQ (m->loadUserPresetsFromFile (confName), 0) << content;
        // A load that finds nothing leaves the list flag clear.
        EXPECT_FALSE (m->presetListChanged) << content;
        EXPECT_FALSE (m->slots[11].filled) << content;
    }
}

TEST (PresetStorage, AFailedSaveLeavesSlotStatesAndFileAsTheyWere)
{
    // There are two ways to fail: a plain file stands where the home folder should be, or a
    // read-only file holds truncated XML.
    for (const bool blockFolder : { false, true })
    {
        TempHome home;
        if (blockFolder)
        {
            home.folder().getParentDirectory().createDirectory();
            home.folder().replaceWithText ("in the way");
        }
        else
        {
            home.write (confName, "<VelmoraLabs><presets>truncated");
            home.file (confName).setReadOnly (true);
        }

        auto m = make();
        m->slots[11].name = "Mine";
        EXPECT_FALSE (saveSlot (*m, 11, 1500.0, "Mine"));
        // The failed save returns false and changes nothing: slot 11 stays unfilled, the list flag
        // stays clear, and the slot and the A state are still at 4000 although freq was set to
        // 1500.
        EXPECT_FALSE (m->slots[11].filled);
        EXPECT_FALSE (m->presetListChanged);
        EXPECT_EQ (m->slots[11].getValue (freq), 4000.0);
        EXPECT_EQ (m->stateA.getValue (freq), 4000.0);
        if (! blockFolder)
        {
            EXPECT_EQ (home.file (confName).loadFileAsString(), "<VelmoraLabs><presets>truncated");
        }
    }
}

TEST (PresetStorage, ARootOfAnotherNameIsMovedAsideAndTheFirstSaveStartsANewFile)
{
    TempHome home;
    const juce::String foreign ("<Other><presets><preset _No_=\"1000\" freq=\"1500\"/></presets></Other>");
    home.write (confName, foreign);
    auto m = make();
    m->currentIndex = 11;
    // A file whose root has another name yields no preset on revert.
    m->revertCurrentPresetFromFile (confName);
    EXPECT_FALSE (m->slots[11].filled);

    ASSERT_TRUE (saveSlot (*m, 11, 250.0, "Mine"));
    // The first save moves the foreign file aside under the .unreadable suffix and starts a new
    // file holding only this preset.
    EXPECT_EQ (home.file (confName + ".unreadable").loadFileAsString(), foreign);
    const auto root = readConf (home);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VelmoraLabs");
    EXPECT_EQ (presetsOf (*root)->getNumChildElements(), 1);
}

TEST (PresetStorage, KeyWritesAfterASaveKeepThePresets)
{
    // Both rewrites fall within one tick of the file system's clock, so the file's time alone
    // cannot tell the cache that it is stale.
    TempHome home;
    home.write (confName, "<VelmoraLabs><rendering always_highest_quality=\"no\"/></VelmoraLabs>");
    SettingsFile settings (confName);
    juce::String value;
    ASSERT_TRUE (settings.getValue ("rendering", "always_highest_quality", {}, value)); // cached now

    auto m = make();
    ASSERT_TRUE (saveSlot (*m, 11, 1500.0, "Mine")); // rewrites the file behind the cache
    // This write goes through the cache after the save rewrote the file. The checks show it kept
    // the presets section as well as the cached rendering value.
    settings.setValue ("editor", "scale", "125");

    const auto root = readConf (home);
    ASSERT_NE (root, nullptr);
    EXPECT_NE (presetsOf (*root), nullptr);
    EXPECT_EQ (root->getChildByName ("editor")->getStringAttribute ("scale"), "125");
    EXPECT_EQ (root->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "no");
}
