/*
 * Checks the host's command-line parsing and the helpers that phrase its messages. Each test
 * builds a ParsedCommandLine, either through the local parse helper from a shell-like line or
 * through parseCommandLine from an exact list of words, then compares options, warnings or error
 * text with what is expected. Help and usage tests tie usageText to the parser. Later tests cover
 * how words are quoted for the shell, how fresh or nearest file names are chosen, and how long or
 * non-UTF-8 names are shortened. Quoted hints are also run through bash with runProgramIn, so each
 * must read back to the original bytes.
 */
#include "HostOptions.h"

#include "support/HostRun.h"

#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

namespace
{
/** Every field of the options as text, to see that two command lines mean the same. */
juce::String fields (const HostOptions& o)
{
    // Puts the text fields and the numeric ones in one array so that a single string comparison
    // can tell whether two parses agree. The bools and the block mode are cast to int and show as
    // 0 or 1; the command, bypass, offline, compensate and warnings are not included.
    juce::StringArray f { o.input, o.output, o.sidechain, o.preset, o.stateIn, o.stateOut, o.report, o.bundlePath, o.screenshot,
                          juce::String (o.blockSize), juce::String ((int) o.randomBlocks), juce::String (o.scale), juce::String (o.width),
                          juce::String (o.height), juce::String (o.afterSeconds), juce::String ((int) o.testSignal),
                          juce::String ((int) o.playInput) };
    // Each --set and --automate entry is appended in order, so two parses only match when they
    // hold the same assignments in the same order.
    for (auto& w : o.sets)
        f.add ("set " + w.parameter + "=" + w.text);
    for (auto& w : o.automation)
        f.add ("automate " + w.parameter + "=" + w.text + "@" + juce::String (w.seconds));
    return f.joinIntoString ("|");
}

// fromTokens with '"' as the quote character keeps a quoted run such as a two-word preset as one
// token but leaves the quotes on it. unquoted then strips them, so the parser sees the bare value,
// much as a shell would pass it; no other shell escaping is handled.
ParsedCommandLine parse (const char* line)
{
    auto args = juce::StringArray::fromTokens (line, " ", "\"");
    for (auto& a : args)
        a = a.unquoted();
    return parseCommandLine (args);
}
} // namespace

TEST (HostOptions, RenderTakesAnInputAndAnOutputOrTheTestSignalAndEveryOption)
{
    // One line that uses every render option. The quoted preset must arrive as one word, and
    // --block random:64 must set both randomBlocks and blockSize.
    auto p = parse ("render in.wav out.wav --sidechain key.wav --set 0=5000 --set MasterBypassID=On "
                    "--automate 8=-6@1.5 --preset \"Smooth DeEsser\" --block random:64 --bypass --offline "
                    "--compensate --state-in a.json --state-out b.json --report r.json --bundle x.aaxplugin");
    // ASSERT rather than EXPECT, because on an error the checks below would only read default
    // options.
    ASSERT_EQ (p.error, "");
    const auto& o = p.options;
    EXPECT_EQ (o.command, HostOptions::Command::render);
    EXPECT_EQ (o.input, "in.wav");
    EXPECT_EQ (o.output, "out.wav");
    EXPECT_EQ (o.sidechain, "key.wav");
    ASSERT_EQ (o.sets.size(), 2);
    EXPECT_EQ (o.sets[0].parameter, "0");
    EXPECT_EQ (o.sets[0].text, "5000");
    EXPECT_EQ (o.sets[1].parameter, "MasterBypassID");
    ASSERT_EQ (o.automation.size(), 1);
    EXPECT_EQ (o.automation[0].parameter, "8");
    EXPECT_EQ (o.automation[0].text, "-6");
    EXPECT_DOUBLE_EQ (o.automation[0].seconds, 1.5);
    EXPECT_EQ (o.preset, "Smooth DeEsser");
    EXPECT_TRUE (o.randomBlocks);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_TRUE (o.bypass && o.offline && o.compensate);
    EXPECT_EQ (o.stateIn, "a.json");
    EXPECT_EQ (o.stateOut, "b.json");
    EXPECT_EQ (o.report, "r.json");
    EXPECT_EQ (o.bundlePath, "x.aaxplugin");

    // With two file words the first is the input, so the built-in signal stays off.
    EXPECT_FALSE (o.testSignal);

    // With --test-signal the single file word is the output and the input stays empty. A plain
    // number for --block gives that fixed size with randomBlocks false.
    auto single = parse ("render --test-signal out.wav --block 100");
    ASSERT_EQ (single.error, "");
    EXPECT_TRUE (single.options.testSignal);
    EXPECT_EQ (single.options.input, "");
    EXPECT_EQ (single.options.output, "out.wav");
    EXPECT_FALSE (single.options.randomBlocks);
    EXPECT_EQ (single.options.blockSize, 100);
}

TEST (HostOptions, ValueTextsMayHoldEqualsAndAtSigns)
{
    auto p = parse ("render --test-signal out.wav --set 9=a=b --automate 3=x@y@0.25");
    ASSERT_EQ (p.error, "");
    EXPECT_EQ (p.options.sets[0].text, "a=b");
    EXPECT_EQ (p.options.automation[0].text, "x@y");
    EXPECT_DOUBLE_EQ (p.options.automation[0].seconds, 0.25);
}

TEST (HostOptions, DescribeParamsAndHelp)
{
    auto d = parse ("describe --bundle b");
    ASSERT_EQ (d.error, "");
    EXPECT_EQ (d.options.command, HostOptions::Command::describe);
    EXPECT_EQ (d.options.bundlePath, "b");

    auto p = parse ("params --bundle b");
    ASSERT_EQ (p.error, "");
    EXPECT_EQ (p.options.command, HostOptions::Command::params);
    EXPECT_EQ (p.options.bundlePath, "b");

    // Commands that take no further word parse on their own, and --version is accepted as a
    // command word.
    EXPECT_EQ (parse ("presets").options.command, HostOptions::Command::presets);
    EXPECT_EQ (parse ("--version").options.command, HostOptions::Command::version);

    // A command's --help asks for its usage, with any words the command takes; help asked again
    // is help.
    const struct
    {
        // Each row pairs a line with the command whose usage it asks for. Every row must parse
        // without error to the help command, with helpFor equal to this column.
        const char* line;
        HostOptions::Command helpFor;
    } helps[] = {
        { "", HostOptions::Command::help },
        { "help", HostOptions::Command::help },
        { "--help", HostOptions::Command::help },
        { "render --help", HostOptions::Command::render },
        { "render vocal.wav --help", HostOptions::Command::render },
        { "editor -h", HostOptions::Command::editor },
        { "presets --help", HostOptions::Command::presets },
        { "help render", HostOptions::Command::render },
        { "--help presets", HostOptions::Command::presets },
        { "render vocal.wav out.wav --set Range=-6 --help", HostOptions::Command::render },
        { "help --help", HostOptions::Command::help },
        { "-h -h", HostOptions::Command::help },
        { "help render --help", HostOptions::Command::render },
        { "render --help -h", HostOptions::Command::render },
    };
    // Streaming c.line into each expectation makes a failure name the row that caused it.
    for (auto& c : helps)
    {
        auto h = parse (c.line);
        EXPECT_EQ (h.error, "") << c.line;
        EXPECT_EQ (h.options.command, HostOptions::Command::help) << c.line;
        EXPECT_EQ (h.options.helpFor, c.helpFor) << c.line;
    }
    // Usage is per command: render's text holds its test-signal form and --sidechain, the editor's
    // holds --screenshot but not --automate.
    const auto renderUsage = usageText (HostOptions::Command::render);
    EXPECT_TRUE (renderUsage.contains ("render --test-signal OUT.wav") && renderUsage.contains ("--sidechain")) << renderUsage;
    EXPECT_FALSE (renderUsage.contains ("--screenshot")) << "render's usage alone";
    const auto editorUsage = usageText (HostOptions::Command::editor);
    EXPECT_TRUE (editorUsage.contains ("--screenshot") && ! editorUsage.contains ("--automate")) << editorUsage;
}

TEST (HostOptions, MistakesAreNamed)
{
    const struct
    {
        // A row passes when message appears anywhere in the error, so many rows pin down only the
        // opening or a telling part of a longer message.
        const char* line;
        const char* message;
    } cases[] = {
        { "play x.wav", "unknown command 'play'" },
        // A word after the version or help's command is taken no more silently than one after
        // describe.
        { "--version --bogus", "'--version' takes no other word, got '--bogus'" },
        { "version in.wav", "'version' takes no other word, got 'in.wav'" },
        { "help rendr", "help takes the name of a command, got 'rendr'; did you mean 'render'?" },
        { "help render in.wav", "help takes the name of one command, got 'render' and 'in.wav'" },
        { "-h --bogus", "help takes the name of a command, got '--bogus'" },
        // A command's --help takes the words the command takes, and no other; help and the
        // version are not asked together.
        { "render --help --bogus", "unknown option '--bogus'" },
        { "render a.wav b.wav c.wav --help", "render takes an input and an output file, got 'c.wav' as well" },
        { "describe --help extra", "describe takes no file, got 'extra'" },
        { "params --help --bypass", "option '--bypass' belongs to render" },
        { "--help --version", "help takes the name of a command, got '--version'" },
        { "--version --help", "'--version' takes no other word, got '--help'" },
        { "render", "render needs an input and an output file" },
        // One file is never taken for the output alone: it is as likely the user's recording.
        { "render vocal.wav", "cannot find the input 'vocal.wav', and no output file is named; nothing was written. "
                              "To render the built-in test signal into 'vocal.wav': kestrum-host render --test-signal vocal.wav" },
        { "render vocal.wav --preset Smile", "cannot find the input 'vocal.wav'" },
        { "render a.wav b.wav c.wav", "render takes an input and an output file, got 'c.wav' as well" },
        { "render --test-signal", "render --test-signal needs an output file" },
        { "render --test-signal in.wav out.wav", "render --test-signal takes only an output file, got 'in.wav' and 'out.wav'" },
        { "describe --test-signal", "option '--test-signal' belongs to" },
        { "render out.wav --loud", "unknown option '--loud'" },
        { "render out.wav --set", "option '--set' needs a value" },
        { "render out.wav --set 5", "--set wants NAME=VALUE, got '5'" },
        { "render out.wav --set =5", "--set wants NAME=VALUE, got '=5'" },
        { "render out.wav --automate 5=1", "--automate wants NAME=VALUE@SECONDS, got '5=1'" },
        { "render out.wav --automate 5=1@soon", "--automate wants NAME=VALUE@SECONDS" },
        { "render out.wav --automate 5=1@-2", "--automate wants NAME=VALUE@SECONDS" },
        { "render out.wav --block 0", "--block wants a size from 1 to 65536 or random:N, got '0'" },
        { "render out.wav --block random:", "--block wants a size" },
        { "render out.wav --block 99999", "--block wants a size" },
        { "render out.wav --block 12x", "--block wants a size" },
        { "describe --bypass", "option '--bypass' belongs to render" },
        { "describe x.wav", "describe takes no file, got 'x.wav'" },
        { "params --set 0=1", "option '--set' belongs to render" },
        { "params x.wav", "params takes no file, got 'x.wav'" },
        // A word that begins with a dash is an option, never a file.
        { "render in.wav -o", "unknown option '-o' (a file whose name begins with '-' is given as './-o')" },
        { "render -i in.wav out.wav", "unknown option '-i'" },
        { "render in.wav out.wav -", "unknown option '-' (" },
        { "render in.wav out.wav --prset Smile", "unknown option '--prset'; did you mean '--preset'?" },
        { "render in.wav out.wav -offline", "unknown option '-offline'; did you mean '--offline'?" },
        { "render in.wav out.wav --Block 64", "did you mean '--block'?" },
        { "editor --inpt in.wav", "unknown option '--inpt'; did you mean '--input'?" },
        { "presets --bundel b", "did you mean '--bundle'?" },
        // Two words where one was meant.
        { "render in.wav out.wav --preset Smooth DeEsser",
          "got 'DeEsser' as well; a value with a space needs quotes: kestrum-host render in.wav out.wav --preset 'Smooth DeEsser'" },
        { "render out.wav --set Stereo Mode=Sum/Diff",
          "--set wants NAME=VALUE, got 'Stereo'; a name with a space needs quotes: kestrum-host render out.wav --set 'Stereo Mode=Sum/Diff'" },
        { "render out.wav --automate Output Gain=-6@1", "a name with a space needs quotes: kestrum-host render out.wav --automate 'Output Gain=-6@1'" },
        // The fewest words that make a value.
        { "render out.wav --automate Range=-6 @ 1.5", "got 'Range=-6'; a value with a space needs quotes: kestrum-host render out.wav --automate 'Range=-6 @ 1.5'" },
        { "render out.wav --automate Output Gain = 3 @ 1 --bypass",
          "a name with a space needs quotes: kestrum-host render out.wav --automate 'Output Gain = 3 @ 1' --bypass" },
        { "render out.wav --automate=Range=-6 @1", "needs quotes: kestrum-host render out.wav '--automate=Range=-6 @1'" },
    };
    for (auto& c : cases)
    {
        auto p = parse (c.line);
        // The error is printed on failure so that the whole message can be compared with the
        // expected fragment.
        EXPECT_TRUE (p.error.text().contains (c.message)) << c.line << " gave: " << p.error;
    }
}

TEST (HostOptions, AnOptionGivenTwiceWarnsAndTheLastIsUsed)
{
    // --preset and --block are each given twice. Each must warn, naming both values in order, and
    // the later value must be the one kept: preset "1", and random:128 giving blockSize 128.
    const auto p = parse ("render in.wav out.wav --preset Smile --block 64 --preset 1 --block random:128 --set 0=1 --set 0=2");
    ASSERT_TRUE (p.error.isEmpty()) << p.error;
    EXPECT_EQ (p.options.preset, "1");
    EXPECT_EQ (p.options.blockSize, 128);
    EXPECT_EQ (p.options.warnings, std::vector<ShownText> ({ "--preset is given two values ('Smile', then '1'): the last one, '1', is used",
                                                             "--block is given two values ('64', then 'random:128'): the last one, 'random:128', is used" }))
        << "a repeated --set is the render's to judge, by parameter";
    // A switch given twice carries no conflicting value, so it must add no warning.
    EXPECT_TRUE (parse ("render in.wav out.wav --offline --offline").options.warnings.empty());
}

TEST (HostOptions, ALongValueIsShortenedInItsError)
{
    // A 100000-character value: the error must still quote its start but stay under 120
    // characters, so the parser has to shorten names it shows.
    const auto junk = juce::String::repeatedString ("x", 100000);
    const auto p = parseCommandLine ({ "render", "out.wav", "--set", junk });
    EXPECT_TRUE (p.error.text().startsWith ("--set wants NAME=VALUE, got 'xxx")) << p.error;
    EXPECT_LT (p.error.text().length(), 120);

    // A huge word in the command position: the shortened form must contain an ellipsis (U+2026)
    // followed by '#', end with the word's last character and the closing quote, and then list the
    // commands, all within 160 characters.
    const auto unknown = parseCommandLine ({ junk });
    EXPECT_TRUE (unknown.error.text().contains (juce::String::charToString (0x2026) + "#")
                 && unknown.error.text().endsWith ("x'; the commands are describe, params, presets, render, editor"))
        << unknown.error;
    EXPECT_LT (unknown.error.text().length(), 160);

    // Two words that differ past the cut are told apart.
    const auto many = juce::String::repeatedString ("a", 70);
    // 71-character words that differ only in their last letter must give different errors, so
    // shortening may not drop the part that tells them apart.
    EXPECT_NE (parseCommandLine ({ many + "X" }).error, parseCommandLine ({ many + "Y" }).error);
}

TEST (HostOptions, AValueMayFollowAnEqualsSign)
{
    // Words are passed directly, so values with spaces stay whole. Each --name=value must act as
    // --name value, and --set=Range=-6 dB splits the parameter at the first '=' after the option's
    // own.
    const auto p = parseCommandLine ({ "render", "in.wav", "out.wav", "--preset=Smooth DeEsser", "--set=Range=-6 dB", "--automate=Range=0@1",
                                       "--block=random:64", "--report=r.json" });
    ASSERT_EQ (p.error, "");
    EXPECT_EQ (p.options.preset, "Smooth DeEsser");
    ASSERT_EQ (p.options.sets.size(), 1);
    EXPECT_EQ (p.options.sets[0].parameter, "Range");
    EXPECT_EQ (p.options.sets[0].text, "-6 dB");
    ASSERT_EQ (p.options.automation.size(), 1);
    EXPECT_DOUBLE_EQ (p.options.automation[0].seconds, 1.0);
    EXPECT_TRUE (p.options.randomBlocks);
    EXPECT_EQ (p.options.blockSize, 64);
    EXPECT_EQ (p.options.report, "r.json");
}

TEST (HostOptions, EveryOptionAUsageListsIsTakenAndFoundAgainWhenMistyped)
{
    // The usage, the parser and the suggestions read one table: what one shows, the others know.
    for (auto command : { HostOptions::Command::render, HostOptions::Command::editor })
    {
        const juce::String name = command == HostOptions::Command::render ? "render" : "editor";
        juce::StringArray listed;
        // Collects the options a usage lists: lines starting with two spaces and "--" are entries,
        // text before a run of three spaces is the option list, and each comma-separated alias is
        // cut at its first space so any value placeholder is dropped.
        for (auto& line : juce::StringArray::fromLines (usageText (command)))
            if (line.startsWith ("  --"))
                for (auto& entry : juce::StringArray::fromTokens (line.trim().upToFirstOccurrenceOf ("   ", false, false), ",", ""))
                    listed.add (entry.trim().upToFirstOccurrenceOf (" ", false, false));
        // At least eight options guards against the scan finding nothing after a change of usage
        // layout.
        EXPECT_GE (listed.size(), 8) << usageText (command);
        for (auto& option : listed)
        {
            SCOPED_TRACE (name + " " + option);
            // The option as the last word: a valued option must report that it needs a value,
            // followed by its form; any other result marks it as a switch.
            const auto valued = parseCommandLine ({ name, option });
            const bool flag = ! valued.error.text().contains ("needs a value");
            EXPECT_TRUE (flag || valued.error.text().startsWith ("option '" + option + "' needs a value: " + option + " ")) << valued.error;
            // Drops the fourth character, so --preset becomes --pset and --block becomes --bock.
            // The parser must still suggest the original option.
            const auto typo = option.substring (0, 3) + option.substring (4);
            EXPECT_TRUE (parseCommandLine ({ name, typo, "x" }).error.text().contains ("did you mean '" + option + "'?"));

            // --name=value is --name value; a switch is refused a value.
            juce::StringArray base { name };
            // render needs an output to parse cleanly, so the test signal and out.wav are added;
            // the editor is tried with its name alone.
            if (command == HostOptions::Command::render)
                base.addArray ({ "--test-signal", "out.wav" });
            // The same option written both joined by '=' and as two words, each on a copy of the
            // base.
            auto joined = base, apart = base;
            joined.add (option + "=x.wav");
            apart.addArray ({ option, "x.wav" });
            const auto byEquals = parseCommandLine (joined), bySpace = parseCommandLine (apart);
            if (flag)
            {
                // A switch given =x.wav must be refused with exactly this message, and nothing
                // else is checked for it.
                EXPECT_EQ (byEquals.error.text(), "option '" + option + "' takes no value, got '" + option + "=x.wav'");
                continue;
            }
            EXPECT_FALSE (byEquals.error.text().contains ("takes no value") || byEquals.error.text().contains ("unknown option")) << byEquals.error;
            // For a valued option the two spellings must give the same error, often none, and the
            // same fields.
            EXPECT_EQ (byEquals.error, bySpace.error);
            EXPECT_EQ (fields (byEquals.options), fields (bySpace.options));
            if (byEquals.error.isEmpty())
            {
                // When both parse, the value must change some field compared with the base line,
                // so an option whose value is read and then dropped fails here.
                EXPECT_NE (fields (byEquals.options), fields (parseCommandLine (base).options)) << "the value is taken";
            }
        }
    }
}

TEST (HostOptions, HintsAreQuotedForTheShellAndNameANewOutput)
{
    const struct
    {
        // Plain words stay bare. Words with shell characters get single quotes, and an inner
        // single quote is closed, escaped and reopened. Words that need escapes use bash's $'...'
        // form.
        const char* word;
        const char* quoted;
    } words[] = {
        { "song.wav", "song.wav" },
        { "--preset=1", "--preset=1" },
        { "a$b.wav", "'a$b.wav'" },
        { "it\"s.wav", "'it\"s.wav'" },
        { "it's.wav", "'it'\\''s.wav'" },
        { "Smooth DeEsser", "'Smooth DeEsser'" },
        { "", "''" },
        { "~x", "'~x'" },
        { "*.wav", "'*.wav'" },
        // Where the word's text is escaped, bash's quotes, which read the escapes back.
        { "a\\b.wav", "$'a\\\\b.wav'" },
        { "take\n2.wav", "$'take\\n2.wav'" },
        { "\033]0;TITLE\007's.wav", "$'\\033]0;TITLE\\a\\'s.wav'" },
    };
    for (auto& w : words)
    {
        // Besides the exact quoting, bash running printf %s on the quoted word must print the
        // original word back byte for byte.
        EXPECT_EQ (shellQuoted (w.word).text(), w.quoted) << w.word;
        EXPECT_EQ (runProgramIn (".", { "bash", "-c", "printf %s " + shellQuoted (w.word).text() }).bytes, std::string (w.word))
            << "bash reads back " << w.quoted;
    }

    // createTempFile gives an unused name, and turning it into a directory gives an empty folder
    // to test names against.
    const auto folder = juce::File::createTempFile ("kestrum-fresh");
    ASSERT_TRUE (folder.createDirectory());
    const auto base = folder.getFullPathName() + "/";
    // Worked case: song.wav first gets the suffixed .wav name. Once that file exists, song.WAVE
    // gets the same name with -2 and a .wav ending. A name in the second argument counts as taken
    // as well, so listing the -2 name moves the result to -3.
    EXPECT_EQ (freshOutputName (base + "song.wav", {}), base + "song-kestrum.wav");
    ASSERT_TRUE (folder.getChildFile ("song-kestrum.wav").create());
    EXPECT_EQ (freshOutputName (base + "song.WAVE", {}), base + "song-kestrum-2.wav");
    EXPECT_EQ (freshOutputName (base + "song.wav", { base + "song-kestrum-2.wav" }), base + "song-kestrum-3.wav")
        << "nor a name the command gives another file";

    ASSERT_TRUE (folder.getChildFile ("Vocal Take.wav").create());
    // The existing file is found despite a change of case or a missing letter; an unrelated name
    // gives an empty string.
    EXPECT_EQ (nearestExistingName (base + "vocal take.wav"), base + "Vocal Take.wav");
    EXPECT_EQ (nearestExistingName (base + "Vocal Tak.wav"), base + "Vocal Take.wav");
    EXPECT_EQ (nearestExistingName (base + "Guitar.wav"), "");
    removeTree (folder);
}

TEST (HostOptions, ADashLookAlikeInAValueIsNamedWithTheCommandAsItRunsWithAHyphen)
{
    // Builds JUCE strings from UTF-8 bytes so that each look-alike dash arrives as one character.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const struct
    {
        // value follows render in.wav out.wav; named is how the error names the character; mended
        // and shown are the corrected words and their quoted form in the hint.
        juce::StringArray value;  ///< the words after render in.wav out.wav
        const char* named;
        juce::StringArray mended; ///< as the hint gives them
        const char* shown;
    } cases[] = {
        { { "--set", utf8 ("Range=\xe2\x88\x92" "6") }, "a minus sign (U+2212)", { "--set", "Range=-6" }, "--set Range=-6" },
        { { "--set", utf8 ("Range=\xe2\x80\x93" "6 dB") }, "an en dash (U+2013)", { "--set", "Range=-6 dB" }, "--set 'Range=-6 dB'" },
        { { "--automate", utf8 ("Range=\xe2\x80\x94" "6@1.5") }, "an em dash (U+2014)", { "--automate", "Range=-6@1.5" }, "--automate Range=-6@1.5" },
        { { utf8 ("--set=Range=\xef\xbc\x8d" "6") }, "a fullwidth hyphen-minus (U+FF0D)", { "--set=Range=-6" }, "--set=Range=-6" },
        { { "--set", utf8 ("Range=\xe2\x80\x90" "6") }, "a hyphen (U+2010)", { "--set", "Range=-6" }, "--set Range=-6" },
    };
    for (auto& c : cases)
    {
        juce::StringArray args { "render", "in.wav", "out.wav" }, mended { "render", "in.wav", "out.wav" };
        args.addArray (c.value);
        mended.addArray (c.mended);
        SCOPED_TRACE (args.joinIntoString (" "));
        // The error quotes the last word, names the character, and gives the whole corrected
        // command. Parsing the mended words must then succeed, so the hint is a line that works.
        EXPECT_EQ (parseCommandLine (args).error.text(), "'" + c.value[c.value.size() - 1] + "' has " + c.named
                                                      + " where '-' is meant; with '-': kestrum-host render in.wav out.wav " + c.shown);
        EXPECT_EQ (parseCommandLine (mended).error, "") << "the hint's command is read";
    }
}

TEST (HostOptions, AWordIsQuotedAndShortenedAsItsBytesWhetherOrNotTheyAreUtf8)
{
    // JUCE steps over a byte that begins a UTF-8 sequence as over the whole sequence: a quote
    // after one is missed unless words are read as bytes.
    const struct
    {
        // Each row holds a word's raw bytes and the bash quoting expected for it.
        std::string word, quoted;
    } words[] = {
        // A byte that begins no UTF-8 character is shown as its octal, in bash's quotes.
        { "caf\xe9.wav", "$'caf\\351.wav'" },
        { "a\xe9'x$(touch PWNED).wav", "$'a\\351\\'x$(touch PWNED).wav'" },
        { "\xf0'", "$'\\360\\''" },
        { "\x80\x80take.wav", "$'\\200\\200take.wav'" },
        { "d\xc3\xa9mo's.wav", "'d\xc3\xa9mo'\\''s.wav'" },
        // A space at the end is an escape, of the whole word only: one before a quote is a space.
        { "take 2 ", "$'take 2\\040'" },
        { "a 'b", "'a '\\''b'" },
        { "it's ", "$'it\\'s\\040'" },
    };
    for (auto& w : words)
    {
        // commandLineWord must keep the bytes intact through a juce::String, as toStdString
        // checks.
        const auto word = commandLineWord (w.word.c_str());
        EXPECT_EQ (word.toStdString(), w.word);
        EXPECT_EQ (shellQuoted (word).text().toStdString(), w.quoted) << w.quoted;
        // The quoted form must also read back through bash to the same bytes, for the invalid
        // sequences too.
        EXPECT_EQ (runProgramIn (".", { "bash", "-c", "printf %s " + shellQuoted (word).text() }).bytes, w.word) << "bash reads back " << w.quoted;
    }

    // A word of bytes, UTF-8 or not, is cut as every name is: whole when it fits in a message's
    // line, else never inside the escape of a byte, nor of an overlong form or an encoded
    // surrogate, whose bytes are each their own.
    const auto many = [] (const std::string& piece, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // Each piece is one unit that shownPath shows as a whole, and the length of its shown form is
    // the step by which the cuts are checked.
    for (const auto* piece : { "\x80", "\xf0", "\xc3\xa9", "b", "\xe0\xa0\x80", "\xe0\x80\x80", "\xed\xa0\x80" })
    {
        const auto one = shownPath (piece).text();
        // fits is how many copies of the piece fit within longestNameInMessage, and that many must
        // be shown whole, the same as shownPath gives for the plain bytes.
        const auto fits = longestNameInMessage / one.length();
        EXPECT_EQ (shownName (commandLineWord (many (piece, fits).c_str())), shownPath (many (piece, fits)));
        // 5000 copies must be cut with an ellipsis. The result stays within the limit, and head
        // and tail are both non-empty and made of whole shown pieces, with the head being exact
        // copies from the start.
        const auto cut = shownName (commandLineWord (many (piece, 5000).c_str())).text();
        const auto head = cut.upToFirstOccurrenceOf (juce::String::charToString (0x2026), false, false);
        const auto tail = cut.fromLastOccurrenceOf (juce::String::charToString (0x2026), false, false);
        EXPECT_LE (cut.length(), longestNameInMessage) << cut;
        EXPECT_TRUE (head.isNotEmpty() && tail.isNotEmpty() && head.length() % one.length() == 0 && tail.length() % one.length() == 0
                     && juce::String::repeatedString (one, head.length() / one.length()) == head)
            << cut;
    }
}
