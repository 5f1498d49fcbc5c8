// Outside XML is read whole by the framework's own reader, into the elements JUCE's reader makes
// of the same text, only when it nests no deeper than a small limit, holds nothing to expand and
// nothing after its root: checked on text, on a host state blob and on "global.conf". It reads in
// time proportional to the text's length, and what the framework writes is UTF-8 text.
#include "framework/core/settings/GlobalParamList.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/text/SafeXml.h"

#include "support/ManyJsonKeys.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested (int depth, const juce::String& inner = {})
{
    // In one allocation each: appending tag by tag copies the whole string every time.
    return juce::String::repeatedString ("<a>", depth) + inner + juce::String::repeatedString ("</a>", depth);
}

int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, depthOf (*child));
    return deepest + 1;
}

} // namespace

TEST (SafeXml, NestingUpToTheLimitParsesOneLevelMoreIsRefused)
{
    const auto atLimit = nested (maxXmlDepth);
    const auto parsed = parseXmlSafely (atLimit);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (depthOf (*parsed), maxXmlDepth);

    EXPECT_EQ (parseXmlSafely (nested (maxXmlDepth + 1)), nullptr);
    // About 40,000 levels: far past what the reader survives on a host thread's stack.
    EXPECT_EQ (parseXmlSafely ("<VelmoraLabs>" + nested (40000) + "</VelmoraLabs>"), nullptr);
    // Self-closing elements and closed siblings do not add up.
    EXPECT_NE (parseXmlSafely (nested (maxXmlDepth - 1, "<b/><b></b><b x=\"1\"/>")), nullptr);
}

TEST (SafeXml, WhatTheReaderWouldReadDifferentlyIsRefusedAndPlainDocumentsPass)
{
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?>

<VelmoraLabs><rendering always_highest_quality="no"/><!-- a note --><presets><preset _Name_="A &amp; B &#233;&#x263A;" freq="4000"><logical freq="4000.0"/></preset></presets></VelmoraLabs>)", true },
        { "<?xml version=\"1.0\"?><!-- c --><?pi?><a>text &lt;b&gt; <![CDATA[<b><b><b>]]> more</a>", true },
        { "<a>x<?pi?>text</a>", false }, // the reader would loop for ever
        { "<a x='single \"quoted\"' y=\"<b><b>\"/>", true },
        { "<a><b></a></b>", false }, // a close tag names the element it closes
        { "<a><b></b ></a>", true },
        // Nothing after the root but white space, comments and processing instructions.
        { "<a/>\r\n<!-- c --><?pi?>\t ", true },
        { "<a></a></a>", false },
        { "<a/></b>", false },
        { "<a/><a/>", false },
        { "<a/>text", false },
        { "<a/>&amp;", false },
        { "<a/><![CDATA[x]]>", false },
        { "<a/><!-- unterminated", false },
        { "<a x=\"1\" x=\"2\"/>", false }, // an attribute twice: JUCE keeps both, an element cannot
        // A DTD: its entities can refer to themselves or pull in other files.
        { "<!DOCTYPE a [<!ENTITY e \"<b><b>\">]><a>&e;</a>", false },
        { "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&e;</a>", false },
        { "<a>&unknown;</a>", false },
        { "<a x=\"&e;\"/>", false },
        { "<a>&#0;</a>", false },
        { "<a>&#x110000;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#1114112;</a>", false },
        { "<a>&#00000000;</a>", false },
        { "<a>&#x;</a>", false },
        { "<a>&#99999999999999999999;</a>", false },
        // Leading zeros are well-formed XML.
        { "<a x=\"&#00000065;&#x0000041;\">&#000000000065;</a>", true },
        // Beyond XML, as JUCE's writer wrote and its reader read: a control character and U+FFFE
        // as references, a predefined entity in capitals.
        { "<a x=\"&#1;&#xFFFE;&#65535;&AMP;&Lt;\">&#1;&QUOT;</a>", true },
        { "<a>&;</a>", false },
        { "<a>& b</a>", false },
        // Closing tags hidden where the reader does not see them must not be counted.
        { "<a x=\"</a></a>\"><b><b></b></b></a>", true },
        { "<a><!-- </a></a> --><b></b></a>", true },
        { "<a <!-- c --> x=\"1\"></a>", false },
        { "<a x=1></a>", false },
        { "<a x></a>", false },
        { "< a></a>", false },
        { "<a></a", false },
        { "<a><b>", false },
        { "<a><!-- unterminated </a>", false },
        { "<a><![CDATA[ unterminated </a>", false },
        { "<a x=\"unterminated></a>", false },
        { "<\xc3\xa9l\xc3\xa8ve/>", false }, // names in plain ASCII only
        // Names that do not begin as names: the reader would make elements and attributes of them.
        { "<a><--></a>", false },
        { "<a><1b/></a>", false },
        { "<-a/>", false },
        { "<a .x=\"1\"/>", false },
        { "<_a b:c=\"1\" _d-e.f=\"2\"><:g/></_a>", true },
        { "text before <a/>", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (isXmlSafeToParse (text), c.accepted) << c.text;
        const auto parsed = parseXmlSafely (text);
        EXPECT_EQ (parsed != nullptr, c.accepted) << c.text;
        if (c.accepted)
        {
            // The elements JUCE's reader makes of the same text.
            const auto byJuce = juce::parseXML (text);
            ASSERT_NE (byJuce, nullptr) << c.text;
            ASSERT_NE (parsed, nullptr) << c.text;
            EXPECT_TRUE (parsed->isEquivalentTo (byJuce.get(), false)) << c.text << "\n" << parsed->toString();
        }
    }
}

TEST (SafeXml, ReferencesWithAnyNumberOfLeadingZerosRead)
{
    const auto zeros = juce::String::repeatedString ("0", 10000);
    const auto root = parseXmlSafely ("<a x=\"&#x" + zeros + "263A;\">&#" + zeros + "65;</a>");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("x"), juce::String::charToString (0x263a));
    EXPECT_EQ (root->getAllSubText(), "A");
    EXPECT_EQ (parseXmlSafely ("<a>&#" + zeros + "1114112;</a>"), nullptr);
}

TEST (SafeXml, TextThatIsNotUtf8IsRefused)
{
    // A juce::String keeps an encoded surrogate as its bytes: the reader takes no such text.
    for (const auto c : { (juce::juce_wchar) 0xd800, (juce::juce_wchar) 0xdfff, (juce::juce_wchar) 0x110000 })
    {
        const auto odd = juce::String::charToString (c);
        EXPECT_FALSE (isXmlSafeToParse ("<a x=\"" + odd + "\"/>")) << (int) c;
        EXPECT_EQ (parseXmlSafely ("<a>" + odd + "</a>"), nullptr) << (int) c;
    }
    EXPECT_NE (parseXmlSafely ("<a x=\"" + juce::String::charToString (0x1f600) + "\"/>"), nullptr);
}

TEST (SafeXml, AnElementHoldsAtMostTheLimitOfAttributes)
{
    const auto element = [] (int attributes)
    {
        juce::MemoryOutputStream text;
        text << "<VelmoraLabs><p";
        for (int i = 0; i < attributes; ++i)
            text << " a" << i << "=\"1\"";
        text << "/></VelmoraLabs>";
        return text.toString();
    };
    const auto atLimit = parseXmlSafely (element (maxXmlAttributesPerElement));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (atLimit->getChildElement (0)->getNumAttributes(), maxXmlAttributesPerElement);
    EXPECT_FALSE (isXmlSafeToParse (element (maxXmlAttributesPerElement + 1)));
    EXPECT_EQ (parseXmlSafely (element (maxXmlAttributesPerElement + 1)), nullptr);
}

TEST (SafeXml, EntitiesInElementTextReadAsTheirCharacters)
{
    // As many as a settings file of the size limit holds: read whole, each as its character
    // (their time is bench/XmlReadBench's, beside a plain file of the same size).
    constexpr int count = 500000;
    struct Kind { const char* entity; const char* character; };
    for (const auto& kind : { Kind { "&amp;", "&" }, Kind { "&#10003;", "\xe2\x9c\x93" }, Kind { "&LT;", "<" }, Kind { "&#32;", " " } })
    {
        SCOPED_TRACE (kind.entity);
        const auto root = parseXmlSafely ("<VelmoraLabs><p>x" + juce::String::repeatedString (kind.entity, count) + "</p></VelmoraLabs>");
        ASSERT_NE (root, nullptr);
        const auto* p = root->getChildElement (0);
        ASSERT_EQ (p->getNumChildElements(), 1);
        EXPECT_EQ (p->getAllSubText(), "x" + juce::String::repeatedString (juce::String::fromUTF8 (kind.character), count));
    }
}

TEST (SafeXml, RandomTokenSoupReadsAsJucesReaderReadsItWhenAccepted)
{
    // Whatever the reader accepts, it reads into the elements JUCE's reader makes of it (so the
    // files of earlier builds read as they did), and no deeper than it was told.
    const char* tokens[] = { "<a>", "</a>", "<b ", "x=\"", "y='", "\"", "'", ">", "/>", "<!--", "-->",
                             "<![CDATA[", "]]>", "<?", "?>", "&amp;", "&#60;", "&", ";", "t", " ", "=",
                             "<", "</", "</b>", "<c/>", "<d>", "</d>", "<b>", "\r\n", "\r", "\xc3\xa9",
                             "&#x263A;", "&#32;", "\t" };
    constexpr int limit = 3;
    juce::Random random (18);
    int accepted = 0;
    for (int round = 0; round < 200000; ++round)
    {
        juce::String text ("<r>");
        const int length = 1 + random.nextInt (24);
        for (int i = 0; i < length; ++i)
            text << tokens[random.nextInt ((int) std::size (tokens))];
        text << (random.nextBool() ? "</r>" : "");

        const auto parsed = parseXmlSafely (text, limit);
        ASSERT_EQ (parsed != nullptr, isXmlSafeToParse (text, limit)) << text;
        if (parsed == nullptr)
            continue;
        ++accepted;
        const auto byJuce = juce::parseXML (text);
        ASSERT_NE (byJuce, nullptr) << text;
        ASSERT_TRUE (parsed->isEquivalentTo (byJuce.get(), false)) << text << "\n" << parsed->toString();
        ASSERT_LE (depthOf (*parsed), limit) << text;
    }
    EXPECT_GT (accepted, 1000);
}

TEST (SafeXml, ADeeplyNestedStateBlobRestoresTheFirstPreset)
{
    TempHome home;
    kestrum::test::TestProcessor p (testset::make());
    p.paramController.selectPreset (4);

    // The blob's layout around text that no XmlElement could be made of.
    const auto text = "<VLMKestrum version=\"1.0.8\" program=\"4\">" + nested (40000) + "</VLMKestrum>";
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356); // "VC2!"
    blob.writeInt ((int) text.getNumBytesAsUTF8());
    blob.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    // A small stack, as some hosts give the thread that restores a session.
    struct Restore : juce::Thread
    {
        Restore (kestrum::test::TestProcessor& processor, const juce::MemoryOutputStream& data)
            : juce::Thread ("restore", 256 * 1024), p (processor), b (data) {}
        void run() override { p.setStateInformation (b.getData(), (int) b.getDataSize()); }
        kestrum::test::TestProcessor& p;
        const juce::MemoryOutputStream& b;
    } restore (p, blob);
    ASSERT_TRUE (restore.startThread());
    ASSERT_TRUE (restore.waitForThreadToExit (10000));

    EXPECT_EQ (p.paramController.params->currentIndex, 0);
}

TEST (SafeXml, ADeeplyNestedGlobalConfIsMovedAsideAndStartedAnew)
{
    TempHome home;
    home.write ("global.conf", "<VelmoraLabs><mouseSensitivity>150</mouseSensitivity>" + nested (40000)
                                   + "</VelmoraLabs>");
    const auto original = home.file ("global.conf").loadFileAsString();

    GlobalParamList list;
    EXPECT_EQ (list.getParameter (GlobalParamList::mouseSensitivity).getValue(), 100.0);
    EXPECT_EQ (home.file ("global.conf.unreadable").loadFileAsString(), original);
    const auto fresh = readXmlFile (home.file ("global.conf"));
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getNumChildElements(), GlobalParamList::numPreferences);
}

TEST (SafeXml, ElementsAndAttributesCountTowardsOneLimit)
{
    // Half of the names as elements and half as attributes, up to the limit and one past it.
    const auto document = [] (int names)
    {
        juce::MemoryOutputStream text;
        text << "<VelmoraLabs>";
        int left = names - 1;
        for (int e = 0; left > 0; ++e)
        {
            text << "<p" << e;
            --left;
            if (left > 0)
            {
                text << " k" << e << "=\"1\"";
                --left;
            }
            text << "/>";
        }
        text << "</VelmoraLabs>";
        return text.toString();
    };
    EXPECT_TRUE (isXmlSafeToParse (document (maxXmlNames)));
    EXPECT_NE (parseXmlSafely (document (maxXmlNames)), nullptr);
    EXPECT_FALSE (isXmlSafeToParse (document (maxXmlNames + 1)));
    EXPECT_FALSE (isXmlSafeToParse ("<a x=\"1\" y=\"2\"/>", maxXmlDepth, 2));
    EXPECT_TRUE (isXmlSafeToParse ("<a x=\"1\"><b/></a>", maxXmlDepth, 3));
}

TEST (SafeXml, EntitiesReadInTimeProportionalToTheTextsLength)
{
    // JUCE's reader built an attribute value one entity at a time, measuring the whole value again
    // for each: 500,000 "&amp;" (2.5 MB) took 11 s where a plain file of that size took 0.09 s.
    constexpr int count = 500000;
    const auto document = [] (const juce::String& value) { return "<VelmoraLabs><p n=\"" + value + "\"/></VelmoraLabs>"; };
    const auto plain = document (juce::String::repeatedString ("amp;x", count));
    const auto read = [] (const juce::String& text, juce::String& value)
    {
        const auto root = parseXmlSafely (text);
        value = root != nullptr ? root->getChildElement (0)->getStringAttribute ("n") : juce::String();
    };

    struct Kind { const char* entity; const char* character; };
    for (const auto& kind : { Kind { "&amp;", "&" }, Kind { "&#10003;", "\xe2\x9c\x93" }, Kind { "&LT;", "<" } })
    {
        SCOPED_TRACE (kind.entity);
        const auto entities = document (juce::String::repeatedString (kind.entity, count));
        juce::String value;
        // Side by side in one run: the plain file's time is the yardstick of this machine now.
        const auto plainSeconds = kestrum::test::secondsTaken ([&] { read (plain, value); });
        ASSERT_EQ (value.length(), 5 * count);
        const auto entitySeconds = kestrum::test::secondsTaken ([&] { read (entities, value); });
        EXPECT_EQ (value, juce::String::repeatedString (juce::String::fromUTF8 (kind.character), count));
        EXPECT_LT (entitySeconds, std::max (0.5, 20.0 * plainSeconds)) << "the plain file took " << plainSeconds << " s";
    }
}

TEST (SafeXml, WhatIsWrittenIsUtf8TextAndReferencesOfEarlierBuildsStillRead)
{
    TempHome home;
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 & <\"tab\t\">");
    juce::XmlElement root ("VelmoraLabs");
    root.createNewChildElement ("preset")->setAttribute ("_Name_", name);
    root.createNewChildElement ("note")->addTextElement (name + "\nline");
    home.folder().createDirectory();
    const auto file = home.file ("VLM Kestrum.conf");
    ASSERT_TRUE (writeXmlFile (root, file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // Each character beyond ASCII as itself; what XML must escape still escaped.
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("_Name_=\"Caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 &amp; &lt;&quot;tab&#9;&quot;&gt;\""))) << text;
    EXPECT_FALSE (text.contains ("&#233;") || text.contains ("&#10003;") || text.contains ("&#128512;")) << text;

    const auto read = readXmlFile (file);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&root, false)) << read->toString();

    // As an earlier build wrote it: every character beyond ASCII as a reference.
    home.write ("old.conf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmoraLabs>\r\n  <preset _Name_=\"Caf&#233; &#10003; &#128512; &amp; &lt;&quot;tab&#9;&quot;&gt;\"/>\r\n"
                             "  <note>Caf&#233; &#10003; &#128512; &amp; &lt;\"tab\t\"&gt;\r\nline</note>\r\n</VelmoraLabs>\r\n");
    const auto old = readXmlFile (home.file ("old.conf"));
    ASSERT_NE (old, nullptr);
    EXPECT_TRUE (old->isEquivalentTo (&root, false)) << old->toString();
}
