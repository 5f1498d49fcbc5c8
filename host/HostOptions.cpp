#include "HostOptions.h"

#include "CommandSupport.h"
#include "RunFiles.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace
{
using Command = HostOptions::Command;

bool parseWholeInt (const juce::String& text, int& value)
{
    auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    // Nine digits at most: read exactly, as every int holds them.
    return std::from_chars (t.toRawUTF8(), t.toRawUTF8() + t.getNumBytesAsUTF8(), value).ec == std::errc();
}

bool parseSeconds (const juce::String& text, double& value)
{
    auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
        || t == ".")
        return false;
    value = t.getDoubleValue();
    return true;
}

/** "NAME=TEXT": the name must not be empty, the text may be. Cut as bytes, as a name is (below). */
bool splitWrite (const juce::String& arg, ParameterWrite& write)
{
    const auto bytes = arg.toStdString();
    const auto eq = bytes.find ('=');
    if (eq == 0 || eq == std::string::npos)
        return false;
    write.parameter = stringOfBytes (bytes.substr (0, eq)).trim();
    write.text = stringOfBytes (bytes.substr (eq + 1));
    return write.parameter.isNotEmpty();
}

ShownText shown (const juce::String& text) { return "'" + shownName (text) + "'"; }

bool isWavName (const juce::String& name) { return wavKind().namedBy (name); }


//==============================================================================
// A name is bytes to the file system, UTF-8 or not (caf\xe9.wav), and JUCE's steps from character
// to character misread bytes that are not UTF-8: names are searched, cut and quoted as bytes.

/** A word in quotes as a shell reads it back: in single quotes, each single quote in it written
    '\''; where shownPath escapes any of its bytes, in bash's $'...', which reads those escapes
    back, each single quote written \'. */
ShownText quotedForShell (const std::string& word)
{
    // The word is shown whole, as every message shows it (a space at its end is an escape, which
    // a piece of it would not get): no escape holds a single quote.
    const bool plain = showsAsItIs (word);
    return (plain ? ShownText ("'") : "$'") + shownPath (word).replacing ("'", plain ? ShownText ("'\\''") : "\\'") + "'";
}

/** The command that runs kestrum-host as the user typed it: scripts/run gives its own in
    KESTRUM_HOST_COMMAND. */
juce::String hostCommandWord()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("KESTRUM_HOST_COMMAND", {}).trim();
    return given.isNotEmpty() ? given : juce::String ("kestrum-host");
}

/** A path as typed, split into its folder (empty, or ending in '/') and its name. */
std::pair<juce::String, juce::String> splitPath (const juce::String& path)
{
    const auto bytes = path.toStdString();
    const auto name = splitAtLastSlash (bytes).second;
    return { stringOfBytes (bytes.substr (0, bytes.size() - name.size())), stringOfBytes (name) };
}

// A path the user typed is looked at as the system reads it, its bytes from the working folder,
// every link on it followed only by the rule every file a command reads is followed by
// (PathWalk): a hint never tells what lies past a link the command would refuse.

/** Whether a path names anything, a dangling link too. */
bool taken (const juce::String& path)
{
    struct stat info {};
    return lookAtEntryOnPath (path.toStdString(), info);
}

/** Whether a path names a file that can be opened (a link is followed). */
bool exists (const juce::String& path)
{
    struct stat info {};
    return lookOnPath (path.toStdString(), info);
}

/** Whether a path's links lead round a loop, to no file ever. */
bool inLoop (const juce::String& path)
{
    struct stat info {};
    return ! lookOnPath (path.toStdString(), info) && errno == ELOOP;
}

/** Whether a path names a regular file, or a link to one. */
bool isRegularFile (const juce::String& path)
{
    struct stat info {};
    return lookOnPath (path.toStdString(), info) && S_ISREG (info.st_mode);
}

/** Whether the folder a path names its file in exists. */
bool folderExists (const juce::String& path)
{
    struct stat info {};
    const auto folder = splitPath (path).first;
    return lookOnPath (folder.isEmpty() ? "." : folder.toStdString(), info) && S_ISDIR (info.st_mode);
}

/** Where a symbolic link leads, as it is written. */
juce::String linkTarget (const juce::String& path)
{
    std::string target;
    const FolderOnPath at (path.toStdString(), LinkRule::read);
    return at.fd >= 0 && linkTextAt (at.fd, at.name, target) ? stringOfBytes (target) : juce::String();
}

//==============================================================================
constexpr unsigned bit (Command c) { return 1u << (unsigned) c; }
constexpr unsigned forRender = bit (Command::render), forEditor = bit (Command::editor), forBoth = forRender | forEditor,
                   forEvery = bit (Command::describe) | bit (Command::params) | bit (Command::presets) | forBoth;

/** What an option takes after it. */
enum class Value
{
    none,       ///< a switch
    file,       ///< a path
    text,       ///< a name that may hold spaces
    write,      ///< NAME=VALUE, given any number of times
    timedWrite, ///< NAME=VALUE@SECONDS, given any number of times
    number      ///< a size, a scale or a time
};

/** Takes an option's value into the options; returns an error text, empty when it is valid. */
using Apply = ShownText (*) (HostOptions&, const juce::String&);

/** An option of one or more commands. Parsing, each command's usage and the "did you mean" of a
    mistyped option all come from the table of them, so none can know an option the others miss. */
struct Option
{
    const char* name;
    unsigned commands;      ///< bits of the commands it belongs to
    Value value;
    const char* valueName;  ///< the value as the usage shows it
    const char* help;       ///< render's line, or every command's; null: listed by no usage
    const char* editorHelp; ///< the editor's line where it is not render's; null: "as for render"
    Apply apply;
};

const Option options[] = {
    { "--input", forEditor, Value::file, "IN.wav", nullptr, "play the file in a loop through the plug-in in real time",
      [] (HostOptions& o, const juce::String& v)
      {
          o.input = v;
          o.playInput = true;
          return ShownText();
      } },
    { "--test-signal", forBoth, Value::none, "", "render the built-in test signal instead of an input file",
      "play the built-in test signal in a loop",
      [] (HostOptions& o, const juce::String&)
      {
          o.testSignal = true;
          o.playInput = o.command == Command::editor;
          return ShownText();
      } },
    { "--sidechain", forRender, Value::file, "KEY.wav",
      "key input for the sidechain (sets Sidechain Source to Ext unless\n--set or --automate names it)", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.sidechain = v;
          return ShownText();
      } },
    { "--set", forBoth, Value::write, "NAME=VALUE",
      "set a parameter before the first block: by name, any case and\nspaces optional (\"Precision=Eco\", \"stereo mode=Sum/Diff\"),\n"
      "by state id (\"freq=6500\") or by host id (\"0=6500\"); values as the\neditor's text boxes take them (\"5k\", \"5 kHz\", \"-6 dB\")",
      nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          ParameterWrite w;
          if (! splitWrite (v, w))
              return "--set wants NAME=VALUE, got " + shown (v);
          o.sets.add (w);
          return ShownText();
      } },
    { "--automate", forRender, Value::timedWrite, "NAME=VALUE@SEC", "set a parameter at a time in seconds (\"Range=-6@1.5\")", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          ParameterWrite w;
          const auto bytes = v.toStdString();
          const auto at = bytes.rfind ('@');
          if (at == std::string::npos || ! splitWrite (stringOfBytes (bytes.substr (0, at)), w)
              || ! parseSeconds (stringOfBytes (bytes.substr (at + 1)), w.seconds))
              return "--automate wants NAME=VALUE@SECONDS, got " + shown (v);
          o.automation.add (w);
          return ShownText();
      } },
    { "--preset", forBoth, Value::text, "NAME|NUMBER",
      "select a preset: by name, any case and spaces optional, or by the\nnumber kestrum-host presets shows", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.preset = v;
          return ShownText();
      } },
    { "--block", forRender, Value::number, "N | random:N", "block size, or random sizes from 1 to N (default 512)", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          auto text = v;
          o.randomBlocks = text.startsWith ("random:");
          if (o.randomBlocks)
              text = text.fromFirstOccurrenceOf ("random:", false, false);
          if (! parseWholeInt (text, o.blockSize) || o.blockSize < 1 || o.blockSize > 65536)
              return "--block wants a size from 1 to 65536 or random:N, got " + shown (v);
          return ShownText();
      } },
    { "--bypass", forRender, Value::none, "", "host bypass", nullptr,
      [] (HostOptions& o, const juce::String&)
      {
          o.bypass = true;
          return ShownText();
      } },
    { "--offline", forRender, Value::none, "", "render as an offline bounce", nullptr,
      [] (HostOptions& o, const juce::String&)
      {
          o.offline = true;
          return ShownText();
      } },
    { "--compensate", forRender, Value::none, "", "drop the reported latency and render the tail", nullptr,
      [] (HostOptions& o, const juce::String&)
      {
          o.compensate = true;
          return ShownText();
      } },
    { "--state-in", forBoth, Value::file, "FILE", "restore a saved plug-in state before rendering", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.stateIn = v;
          return ShownText();
      } },
    { "--state-out", forRender, Value::file, "FILE", "save the plug-in state after rendering", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.stateOut = v;
          return ShownText();
      } },
    { "--report", forRender, Value::file, "FILE", "write the render report as JSON", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.report = v;
          return ShownText();
      } },
    { "--scale", forEditor, Value::number, "1|1.25|1.5", nullptr, "interface scale",
      [] (HostOptions& o, const juce::String& v)
      {
          const auto t = v.trim();
          if (t != "1" && t != "1.0" && t != "1.00" && t != "1.25" && t != "1.5" && t != "1.50")
              return "--scale wants 1, 1.25 or 1.5, got " + shown (v);
          o.scale = t.getFloatValue();
          return ShownText();
      } },
    { "--size", forEditor, Value::number, "WxH", nullptr, "window size in pixels (kept within the editor's limits)",
      [] (HostOptions& o, const juce::String& v)
      {
          const auto t = v.trim().toLowerCase();
          if (! parseWholeInt (t.upToFirstOccurrenceOf ("x", false, false), o.width)
              || ! parseWholeInt (t.fromFirstOccurrenceOf ("x", false, false), o.height) || o.width < 1 || o.height < 1
              || o.width > 8192 || o.height > 8192)
              return "--size wants WIDTHxHEIGHT from 1x1 to 8192x8192, got " + shown (v);
          return ShownText();
      } },
    { "--screenshot", forEditor, Value::file, "OUT.png", nullptr, "save a picture of the window, then exit",
      [] (HostOptions& o, const juce::String& v)
      {
          o.screenshot = v;
          return ShownText();
      } },
    { "--after", forEditor, Value::number, "SECONDS", nullptr, "when to take the picture (default 1)",
      [] (HostOptions& o, const juce::String& v)
      {
          if (! parseSeconds (v, o.afterSeconds) || o.afterSeconds > 3600.0)
              return "--after wants seconds from 0 to 3600, got " + shown (v);
          return ShownText();
      } },
    { "--bundle", forEvery, Value::file, "PATH", "the plug-in bundle", nullptr,
      [] (HostOptions& o, const juce::String& v)
      {
          o.bundlePath = v;
          return ShownText();
      } },
    // Read before every other word (render in.wav --help asks for render's usage).
    { "--help", forEvery, Value::none, "", nullptr, nullptr, nullptr },
};

const Option* findOption (const juce::String& name)
{
    for (auto& option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

bool belongsTo (const Option& option, Command command) { return (option.commands & bit (command)) != 0; }

/** Names and values of more words than one: "a name with a space" and the like. */
bool mayHoldSpaces (Value value) { return value == Value::text || value == Value::write || value == Value::timedWrite; }

/** The commands and their names; help and version have a form with dashes too. */
struct CommandName
{
    const char* name;
    Command command;
    const char* dashed;
};

constexpr CommandName commandNames[] = {
    { "describe", Command::describe, nullptr }, { "params", Command::params, nullptr },
    { "presets", Command::presets, nullptr },   { "render", Command::render, nullptr },
    { "editor", Command::editor, nullptr },     { "help", Command::help, "--help" },
    { "version", Command::version, "--version" },
};

const char* nameOf (Command command)
{
    for (auto& c : commandNames)
        if (c.command == command)
            return c.name;
    return "";
}

juce::String commandsOf (const Option& option)
{
    juce::StringArray names;
    for (auto& c : commandNames)
        if (belongsTo (option, c.command))
            names.add (c.name);
    return names.joinIntoString (", ", 0, names.size() - 1) + (names.size() > 1 ? " and " : "") + names[names.size() - 1];
}

//==============================================================================
/** Hyphens and dashes that word processors and chat programs put for "-" or "--". */
bool isDashLike (juce::juce_wchar c)
{
    return c == '-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x2E3A || c == 0x2E3B || c == 0xFE58 || c == 0xFE63
        || c == 0xFF0D;
}

/** A word without the dashes it begins with. */
juce::String undashed (const juce::String& word)
{
    int dashes = 0;
    for (auto p = word.getCharPointer(); ! p.isEmpty() && isDashLike (*p); ++p)
        ++dashes;
    return word.substring (dashes);
}

/** A word without any of its dashes, in lower case: names are compared so, as are the names of
    files. */
std::u32string comparable (const juce::String& word)
{
    std::u32string kept;
    for (auto p = word.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isDashLike (c))
            kept += (char32_t) juce::CharacterFunctions::toLowerCase (c);
    return kept;
}

/** Edits that make a into b, each the insertion, removal or change of a letter or the swap of two
    neighbouring letters (optimal string alignment: hlep is one edit from help). */
int editDistance (const std::u32string& a, const std::u32string& b)
{
    const auto n = a.size(), m = b.size();
    std::vector<std::vector<int>> d (n + 1, std::vector<int> (m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = (int) i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = (int) j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
        {
            d[i][j] = std::min ({ d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min (d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

/** Of the candidates, the one the typed word is nearest to, where it is close; empty when none
    is. The rule scripts/run keeps too (its closest): dashes are not counted and case does not
    matter; a name of fewer than six letters is close at one edit, a longer one at two, and never
    at as many edits as the typed word has letters. Of names equally near, the first that begins
    with a dash as the typed word does, else the first. */
juce::String nearestOf (const juce::String& typed, const juce::StringArray& candidates)
{
    if (typed.length() > 256)
        return {};
    const auto word = comparable (typed);
    const bool typedDashed = typed.startsWithChar ('-');
    juce::String nearest;
    int best = 0;
    bool nearestDashed = false;
    for (auto& candidate : candidates)
    {
        const auto name = comparable (candidate);
        const int most = name.size() < 6 ? 1 : 2;
        if (name.size() > word.size() + (size_t) most || word.size() > name.size() + (size_t) most)
            continue;
        const int distance = editDistance (word, name);
        if (distance > most || distance >= (int) word.size())
            continue;
        const bool dashed = candidate.startsWithChar ('-');
        if (nearest.isEmpty() || distance < best || (distance == best && dashed == typedDashed && nearestDashed != typedDashed))
        {
            nearest = candidate;
            best = distance;
            nearestDashed = dashed;
        }
    }
    return nearest;
}

/** A word that begins with a dash but is no option of the command (before any "=value"): named
    with the option it is close to, if any; else with how a file of such a name is given. */
ShownText unknownOption (const juce::String& word, Command command)
{
    juce::StringArray names;
    for (auto& option : options)
        if (belongsTo (option, command))
            names.add (option.name);
    if (auto nearest = nearestOf (word.upToFirstOccurrenceOf ("=", false, false), names); nearest.isNotEmpty())
        return "unknown option " + shown (word) + "; did you mean '" + shownText (nearest) + "'?";
    return "unknown option " + shown (word) + " (a file whose name begins with '-' is given as " + shown ("./" + word) + ")";
}

ShownText needsValue (const Option& option, const juce::String& next)
{
    auto message = "option " + shown (option.name) + " needs a value: " + shownText (option.name) + " " + shownText (option.valueName);
    if (beginsWithDash (next))
        message << "; " << shown (next) << " begins with a dash, so it is read as an option"
                << (option.value == Value::file ? " (a file whose name begins with '-' is given as " + shown ("./" + next) + ")"
                                                : ShownText());
    return message;
}

//==============================================================================
// Hints: the user's own command, mended, with every word they gave.

/** The indexes of a render's words that are files, not options or their values. */
juce::Array<int> fileWords (const juce::StringArray& args)
{
    juce::Array<int> files;
    for (int i = 1; i < args.size(); ++i)
    {
        if (! beginsWithDash (args[i]))
            files.add (i);
        else if (const auto* option = findOption (args[i]);
                 option != nullptr && option->value != Value::none && i + 1 < args.size() && ! beginsWithDash (args[i + 1]))
            ++i;
    }
    return files;
}

/** A render's words with an output that names no file added where they lack one beside an
    input that exists. */
juce::StringArray withOutput (juce::StringArray args)
{
    if (args[0] != nameOf (Command::render))
        return args;
    const auto files = fileWords (args);
    if (args.contains ("--test-signal"))
    {
        if (files.isEmpty())
            args.add (freshOutputName ({}, args));
    }
    else if (files.size() == 1 && exists (args[files[0]]))
        args.insert (files[0] + 1, freshOutputName (args[files[0]], args));
    return args;
}

/** The words with the one at `at` and the `more` after it joined, as quotes would have kept them. */
juce::StringArray joined (juce::StringArray args, int at, int more = 1)
{
    for (int k = 0; k < more; ++k)
    {
        args.set (at, args[at] + " " + args[at + 1]);
        args.remove (at + 1);
    }
    return args;
}

ShownText quoteHint (const ShownText& what, const juce::StringArray& args, int at, int more = 1)
{
    return "; a " + what + " with a space needs quotes: " + commandText (withOutput (joined (args, at, more)));
}

/** What a word processor puts for '-', by name. */
ShownText dashName (juce::juce_wchar c)
{
    const struct
    {
        juce::juce_wchar c;
        const char* name;
    } names[] = { { 0x2010, "a hyphen" },     { 0x2011, "a non-breaking hyphen" }, { 0x2012, "a figure dash" },
                  { 0x2013, "an en dash" },   { 0x2014, "an em dash" },            { 0x2015, "a horizontal bar" },
                  { 0x2212, "a minus sign" }, { 0xFF0D, "a fullwidth hyphen-minus" } };
    juce::String name ("a dash");
    for (auto& n : names)
        if (n.c == c)
            name = n.name;
    return shownText (name + " (U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) + ")");
}

/** A write whose value holds a dash look-alike where '-' is meant (Range=-6 with a minus sign
    U+2212): no parameter reads one, so it is named, with the command as it runs with '-'. */
ShownText dashInValue (const ParameterWrite& write, const juce::StringArray& args, int at)
{
    for (auto p = write.text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c != '-' && isDashLike (c))
        {
            juce::String plain;
            for (auto q = args[at].getCharPointer(); ! q.isEmpty();)
                if (const auto d = q.getAndAdvance(); isDashLike (d))
                    plain << "-";
                else
                    plain << juce::String::charToString (d);
            auto mended = args;
            mended.set (at, plain);
            return shown (args[at]) + " has " + dashName (c) + " where '-' is meant; with '-': " + commandText (withOutput (mended));
        }
    return {};
}

/** Render given one file: it may be an input that lacks its output, or an input not there. A
    hint never proposes writing over a file that exists. */
ShownText oneFileOnly (const juce::StringArray& args, int at)
{
    const auto& only = args[at];
    if (exists (only))
        return "render needs an input and an output file, got only " + shown (only)
             + ", which exists; nothing was written. Name an output file: " + commandText (withOutput (args));
    // A link to nothing is neither an input nor an output a render takes: no command with it runs.
    if (taken (only))
        return "the input " + shown (only) + " is a symbolic link to " + shown (linkTarget (only))
             + (inLoop (only) ? ShownText (", which leads into a loop of links") : ", which leads to no file") + ", and no output file is named; nothing was written";
    const auto missing = "cannot find the input " + shown (only) + ", and no output file is named; nothing was written";
    if (const auto nearest = nearestExistingName (only); nearest.isNotEmpty())
    {
        auto mended = args;
        mended.set (at, nearest);
        return missing + ". Did you mean " + shown (nearest) + "? " + commandText (withOutput (mended));
    }
    if (isWavName (only) && folderExists (only))
    {
        auto withSignal = args;
        withSignal.insert (1, "--test-signal");
        return missing + ". To render the built-in test signal into " + shown (only) + ": " + commandText (withSignal);
    }
    return missing;
}

/** A first word that is no command. A WAV file is named with render, where render with it runs
    (alone, it is an input that lacks its output); else the command the word is close to, or the
    commands. */
ShownText unknownCommand (const juce::StringArray& args)
{
    const auto& word = args[0];
    if (! beginsWithDash (word) && isWavName (word) && isRegularFile (word))
    {
        juce::StringArray mended { nameOf (Command::render) };
        mended.addArray (args);
        mended = withOutput (mended);
        if (parseCommandLine (mended).error.isEmpty())
            return "unknown command " + shown (word) + ", which is a file; render is the command that reads it: " + commandText (mended);
    }
    const auto typed = undashed (word);
    juce::StringArray names;
    for (auto& c : commandNames)
        names.add (c.name);
    if (auto nearest = nearestOf (typed, names); nearest.isNotEmpty())
    {
        const auto& c = commandNames[names.indexOf (nearest)];
        return "unknown command " + shown (word) + "; did you mean '" + shownText (typed != word && c.dashed != nullptr ? c.dashed : c.name) + "'?";
    }
    juce::StringArray commands; // help and version are told apart, with their options
    for (auto& c : commandNames)
        if (c.dashed == nullptr)
            commands.add (c.name);
    return "unknown command " + shown (word) + "; the commands are " + shownText (commands.joinIntoString (", "));
}
} // namespace

bool beginsWithDash (const juce::String& word) { return word.isNotEmpty() && isDashLike (word[0]); }

bool isHelpWord (const juce::String& word) { return word == "help" || word == "--help" || word == "-h"; }

bool isCommandWord (const juce::String& word)
{
    return std::any_of (std::begin (commandNames), std::end (commandNames),
                        [&word] (const CommandName& c) { return word == c.name || (c.dashed != nullptr && word == c.dashed); })
        || word == "-h";
}

ShownText shellQuoted (const juce::String& word)
{
    // Nothing here means anything to a POSIX shell anywhere in a word (but "=" in a command's
    // first word, which commandText quotes).
    static const std::string safe ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=:,./@%");
    const auto bytes = word.toStdString();
    if (! bytes.empty() && bytes.find_first_not_of (safe) == std::string::npos)
        return shownText (word);
    return quotedForShell (bytes);
}

ShownText commandText (const juce::StringArray& words)
{
    const auto command = hostCommandWord();
    std::vector<ShownText> quoted { command.toStdString().find ('=') != std::string::npos ? quotedForShell (command.toStdString()) : shellQuoted (command) };
    for (auto& word : words)
        quoted.push_back (shellQuoted (word));
    return joinShown (quoted, " ");
}

juce::String commandLineWord (const char* word)
{
    return stringOfBytes (word);
}

juce::String freshOutputName (const juce::String& input, const juce::StringArray& takenWords)
{
    const auto [folder, name] = splitPath (input);
    const auto bytes = name.toStdString();
    const auto dot = bytes.rfind ('.');
    const auto stem = name.isEmpty() ? juce::String ("kestrum-test-signal")
                                     : stringOfBytes (dot != std::string::npos && dot > 0 ? bytes.substr (0, dot) : bytes) + "-kestrum";
    for (int n = 1;; ++n)
    {
        const auto candidate = folder + stem + (n > 1 ? "-" + juce::String (n) : juce::String()) + ".wav";
        const auto named = std::any_of (takenWords.begin(), takenWords.end(),
                                        [&candidate] (const juce::String& word) { return word.toStdString() == candidate.toStdString(); });
        if ((! named && ! taken (candidate)) || n >= 100000)
            return candidate;
    }
}

juce::String nearestExistingName (const juce::String& path)
{
    if (taken (path) || path.endsWithChar ('/'))
        return {};
    const auto [folder, name] = splitPath (path);
    // A folder of many thousands of files is looked at in part: the hint is a courtesy. Its names
    // are read as bytes (JUCE's own folder listing misreads names that are not UTF-8), in their
    // order as bytes (the same answer whatever order the folder lists them in), and only a
    // regular file, or a link to one, is a name a command can read.
    constexpr int mostNames = 4096;
    juce::StringArray names;
    const auto where = folder.isEmpty() ? std::string (".") : folder.toStdString();
    std::vector<std::string> listed;
    const Descriptor listing (openFolder (where, FolderUse::listNames, LinkRule::read));
    if (listing.fd >= 0)
        namesInFolder (listing.fd, listed);
    for (const auto& entry : listed)
    {
        if (names.size() >= mostNames)
            break;
        // Each name from the folder held, a link there followed by the rule.
        PathWalk walk (LinkRule::read);
        const Descriptor at (walk.open (listing.fd, entry, O_PATH));
        if (struct stat info {}; at.fd >= 0 && lookAt (at.fd, info) && S_ISREG (info.st_mode))
            names.add (stringOfBytes (entry));
    }
    names.sort (false);
    const auto nearest = nearestOf (name, names);
    return nearest.isEmpty() ? juce::String() : folder + nearest;
}

namespace
{
const char* const commandLines =
    "usage:\n"
    "  kestrum-host render IN.wav OUT.wav [options]       render a WAV file through the plug-in\n"
    "  kestrum-host render --test-signal OUT.wav [options]  render the built-in test signal\n"
    "  kestrum-host editor [options]                      the plug-in's editor in a window\n"
    "  kestrum-host params                                its parameters: ids, names, units, ranges or\n"
    "                                                     choices, defaults and the editor's labels\n"
    "  kestrum-host presets                               its factory and saved user presets, numbered\n"
    "  kestrum-host describe                              its description as JSON\n"
    "  kestrum-host --version                             the version of VLM Kestrum\n"
    "  kestrum-host COMMAND --help                        the options of one command\n"
    "Every command takes --bundle PATH: the plug-in bundle or its library (default: the one beside kestrum-host,\n"
    "or else where the build puts it).\n";

const char* const valueRule =
    "An option's value is the next word, or follows '=' (--preset=1); a word that begins with a dash\n"
    "is always an option (a file whose name begins with '-' is given as ./-name).\n";

/** The options of a command as its usage lists them. */
juce::String optionLines (Command command)
{
    juce::String lines;
    juce::StringArray asForRender;
    for (auto& option : options)
    {
        if (! belongsTo (option, command))
            continue;
        const bool ownLine = command != Command::editor || option.editorHelp != nullptr;
        const char* help = command == Command::editor && option.editorHelp != nullptr ? option.editorHelp : option.help;
        if (help == nullptr)
            continue;
        auto left = juce::String (option.name) + (option.value == Value::none ? juce::String() : " " + juce::String (option.valueName));
        if (! ownLine)
        {
            asForRender.add (left);
            continue;
        }
        lines << "  " << left.paddedRight (' ', 25) << "  "
              << juce::String (help).replace ("\n", "\n" + juce::String::repeatedString (" ", 29)) << "\n";
    }
    if (! asForRender.isEmpty())
        lines << "  " << asForRender.joinIntoString (", ") << "   as for render\n";
    return lines;
}

juce::String renderUsage()
{
    return juce::String ("usage: kestrum-host render IN.wav OUT.wav [options]\n"
                         "       kestrum-host render --test-signal OUT.wav [options]\n"
                         "Renders a mono or stereo WAV file block by block through the plug-in into a 32-bit float WAV file\n"
                         "(named .wav or .wave); with --test-signal, the built-in 10 s test signal at 48 kHz (pink noise\n"
                         "with sibilant bursts). An output that exists is replaced only when the render succeeds.\n"
                         "options of render:\n")
         + optionLines (Command::render) + valueRule;
}

juce::String editorUsage()
{
    return juce::String ("usage: kestrum-host editor [options]\n"
                         "Opens the plug-in's editor in a window. Nothing is heard: no audio device is opened.\n"
                         "options of editor:\n")
         + optionLines (Command::editor) + valueRule;
}

/** "usage: kestrum-host describe [--bundle PATH]" and what the command does. */
juce::String plainUsage (Command command, const char* what)
{
    juce::String usage ("usage: kestrum-host " + juce::String (nameOf (command)));
    for (auto& option : options)
        if (belongsTo (option, command) && option.help != nullptr)
            usage << " [" << option.name << (option.value == Value::none ? "" : " ") << option.valueName << "]";
    return usage + "\n" + what + "\n";
}
} // namespace

juce::String usageText (HostOptions::Command command)
{
    using C = HostOptions::Command;
    switch (command)
    {
        case C::render: return renderUsage();
        case C::editor: return editorUsage();
        case C::describe: return plainUsage (command, "Prints the plug-in's description as JSON.");
        case C::params:
            return plainUsage (command, "Prints the parameters: ids, names, state ids, units, ranges or choices, defaults and "
                                        "the editor's labels.");
        case C::presets:
            return plainUsage (command, "Prints the factory presets and the user presets saved in the settings folder, with "
                                        "the numbers --preset takes.");
        case C::help:
        case C::version:
            break;
    }
    return juce::String (commandLines) + "\n" + renderUsage() + "\n" + editorUsage();
}

ShownText usageHint (HostOptions::Command command)
{
    if (command != HostOptions::Command::help && command != HostOptions::Command::version)
        return "Try '" + hostCommand() + " " + shownText (nameOf (command)) + " --help' for its usage.\n";
    return "Try '" + hostCommand() + " --help' for the commands and their usage.\n";
}

ShownText hostCommand() { return shownText (hostCommandWord()); }

juce::String versionText() { return "VLM Kestrum " KESTRUM_VERSION " (kestrum-host)\n"; }

namespace
{
/** The words of a command line after the command, as they are read: which are files, and what
    the options took. */
struct ReadWords
{
    juce::Array<int> files; ///< the indexes of the words that are files
    /** "--set Frequency=5 kHz" or "--preset Smooth DeEsser" unquoted leaves a word behind as a
        file name: the first word right after such a value (-1: none). */
    int leftover = -1;
    /** The value each option took, but those that may be given many times. */
    std::map<juce::String, juce::String> given;
};

/** Whether a word asks for help as an option does: a command's usage, or with help, help again. */
bool isHelpOption (const juce::String& word) { return word == "--help" || word == "-h"; }

/** help's words after it: none, or the name of the command whose usage is asked for (help
    render); help asked again (help --help, -h -h, help render --help) is help; any other word
    is a mistake, as a word describe does not take is. */
ShownText readHelpFor (const juce::StringArray& line, HostOptions& o)
{
    juce::StringArray args (line[0]);
    for (int i = 1; i < line.size(); ++i)
        if (! isHelpOption (line[i]))
            args.add (line[i]);
    if (args.size() < 2)
        return {};
    if (beginsWithDash (args[1]))
        return "help takes the name of a command, got " + shown (args[1]);
    juce::StringArray names;
    for (auto& c : commandNames)
        names.add (c.name);
    if (const auto at = names.indexOf (args[1]); at >= 0)
    {
        if (args.size() > 2)
            return "help takes the name of one command, got " + shown (args[1]) + " and " + shown (args[2]);
        o.helpFor = commandNames[at].command == Command::version ? Command::help : commandNames[at].command;
        return {};
    }
    if (auto nearest = nearestOf (args[1], names); nearest.isNotEmpty())
        return "help takes the name of a command, got " + shown (args[1]) + "; did you mean '" + shownText (nearest) + "'?";
    return "help takes the name of a command, got " + shown (args[1]) + "; the commands are " + shownText (names.joinIntoString (", "));
}

/** The command the first word names. Returns whether the line is read whole with that (help,
    the version); an unknown command, or a word after help's command or the version, is an
    error. */
bool readCommand (const juce::StringArray& args, ParsedCommandLine& result)
{
    auto& o = result.options;
    if (args.isEmpty())
        return true;
    if (isHelpWord (args[0]))
    {
        result.error = readHelpFor (args, o);
        return true;
    }
    if (args[0] == "--version" || args[0] == "version")
    {
        o.command = Command::version;
        if (args.size() > 1)
            result.error = shown (args[0]) + " takes no other word, got " + shown (args[1]);
        return true;
    }

    const CommandName* command = nullptr;
    for (auto& c : commandNames)
        if (args[0] == c.name && c.command != Command::help && c.command != Command::version)
            command = &c;
    if (command == nullptr)
    {
        result.error = unknownCommand (args);
        return true;
    }

    o.command = command->command;
    return false;
}

/** Applies the option the word at i names (with its value, which may be the next word; i then
    moves past it). Returns an error text, empty when it took. */
ShownText readOption (const juce::StringArray& args, int& i, HostOptions& o, ReadWords& words, int& valueAt)
{
    const auto& arg = args[i];
    // --name=value, the GNU habit, is --name value.
    const bool withValue = arg.startsWith ("--") && arg.containsChar ('=');
    const auto name = withValue ? arg.upToFirstOccurrenceOf ("=", false, false) : arg;
    const auto* option = findOption (name);
    if (option == nullptr)
        return unknownOption (arg, o.command);
    if (! belongsTo (*option, o.command))
        return "option " + shown (name) + " belongs to " + shownText (commandsOf (*option));

    if (option->value == Value::none)
    {
        if (withValue)
            return "option " + shown (name) + " takes no value, got " + shown (arg);
        option->apply (o, {});
        return {};
    }

    // An option's value is never another option: "--report --offline" is a report without its file.
    juce::String value;
    if (withValue)
        value = arg.fromFirstOccurrenceOf ("=", false, false);
    else if (i + 1 < args.size() && ! beginsWithDash (args[i + 1]))
        value = args[++i];
    else
        return needsValue (*option, args[i + 1]);
    if (value.isEmpty())
        return needsValue (*option, {});

    if (option->value != Value::write && option->value != Value::timedWrite)
        if (auto [earlier, first] = words.given.try_emplace (name, value); ! first)
        {
            o.warnings.push_back (shownText (name) + " is given two values (" + shown (earlier->second) + ", then " + shown (value)
                                  + "): the last one, " + shown (value) + ", is used");
            earlier->second = value;
        }

    if (auto error = option->apply (o, value); error.isNotEmpty())
    {
        // "--set Stereo Mode=Sum/Diff" or "--automate Range=-6 @ 1.5" unquoted: the value's
        // first word alone is taken; the fewest words after it that make a value are shown quoted.
        auto longer = value;
        for (int more = 1; mayHoldSpaces (option->value) && more <= 8 && i + more < args.size() && ! beginsWithDash (args[i + more]); ++more)
        {
            longer << " " << args[i + more];
            if (HostOptions scratch; option->apply (scratch, longer).isEmpty())
            {
                error << quoteHint (value.containsChar ('=') ? ShownText ("value") : "name", args, i, more);
                break;
            }
        }
        return error;
    }
    if (option->value == Value::write || option->value == Value::timedWrite)
        if (auto error = dashInValue ((option->value == Value::write ? o.sets : o.automation).getLast(), args, i); error.isNotEmpty())
            return error;
    valueAt = mayHoldSpaces (option->value) ? i : -1;
    return {};
}

/** Reads every word after the command: options applied, the others noted as files. Returns an
    error text, empty when every option took. */
ShownText readWords (const juce::StringArray& args, HostOptions& o, ReadWords& words)
{
    int valueAt = -1; // where the last value that may hold spaces is
    for (int i = 1; i < args.size(); ++i)
    {
        // Help asked for is read by the caller.
        if (isHelpOption (args[i]))
            continue;
        // A file whose name begins with a dash is given as ./-name: every such word is an option.
        if (! beginsWithDash (args[i]))
        {
            if (words.leftover < 0 && valueAt >= 0 && i == valueAt + 1)
                words.leftover = i; // the value it was left from is the word before
            words.files.add (i);
            continue;
        }
        if (auto error = readOption (args, i, o, words, valueAt); error.isNotEmpty())
            return error;
    }
    return {};
}

/** The files the command takes, from the words that are not options. Returns an error text,
    empty when they are the ones it takes. */
ShownText takeFiles (const juce::StringArray& args, HostOptions& o, const ReadWords& words)
{
    const auto& files = words.files;
    const auto valueHint = words.leftover < 0 ? ShownText() : quoteHint ("value", args, words.leftover - 1);
    // The word a mistake is named by: the word left over from a value, if any.
    auto extra = [&] (int index) { return shown (args[words.leftover >= 0 ? words.leftover : files[index]]); };

    if (o.command == Command::editor)
    {
        if (! files.isEmpty())
            return "editor takes no file but with --input, got " + extra (0) + valueHint;
        if (o.input.isNotEmpty() && o.testSignal)
            return "editor plays either --input or --test-signal, not both";
        if (words.given.count ("--after") > 0 && o.screenshot.isEmpty())
            return "--after belongs to --screenshot";
        return {};
    }

    if (o.command != Command::render)
    {
        if (! files.isEmpty())
            return shownText (nameOf (o.command)) + " takes no file, got " + shown (args[files[0]]);
        return {};
    }

    // One file name is never taken for the output alone: it is as likely the user's recording.
    if (o.testSignal)
    {
        if (files.size() != 1)
            return files.isEmpty() ? ShownText ("render --test-signal needs an output file")
                                   : "render --test-signal takes only an output file, got " + shown (args[files[0]]) + " and " + shown (args[files[1]])
                                         + valueHint;
        o.output = args[files[0]];
    }
    else
    {
        if (files.size() == 1)
            return oneFileOnly (args, files[0]) + valueHint;
        if (files.size() != 2)
            return files.isEmpty() ? ShownText ("render needs an input and an output file")
                                   : "render takes an input and an output file, got " + extra (2) + " as well" + valueHint;
        o.input = args[files[0]];
        o.output = args[files[1]];
        o.withTestSignal = args;
        o.withTestSignal.set (files[0], "--test-signal");
    }

    // The output is a WAV file: a name that says otherwise is a mistake, most often a word of a
    // value left unquoted, and the file it names may be the user's.
    if (! isWavName (o.output))
        return "render writes a WAV file, but the output " + shown (o.output) + " does not end in .wav or .wave; nothing was written" + valueHint;
    return {};
}
} // namespace

ParsedCommandLine parseCommandLine (const juce::StringArray& args)
{
    ParsedCommandLine result;
    if (readCommand (args, result))
        return result;
    ReadWords words;
    auto& o = result.options;
    // "render in.wav out.wav --help" anywhere on the line: the command's usage, where the line's
    // other words are ones the command takes (its options, as many files as it takes, or
    // fewer); a word it does not take is a mistake, as it is without --help.
    const bool asksHelp = std::any_of (args.begin() + 1, args.end(), isHelpOption);
    if (auto error = readWords (args, o, words); error.isNotEmpty())
        result.error = error;
    else if (! asksHelp)
        result.error = takeFiles (args, o, words);
    else if (words.files.size() > (o.command != Command::render ? 0 : o.testSignal ? 1 : 2))
        result.error = takeFiles (args, o, words);
    else
    {
        o.helpFor = o.command;
        o.command = Command::help;
    }
    // A line refused before its --bundle was read still names the bundle its files guard.
    for (int i = 1; result.error.isNotEmpty() && result.options.bundlePath.isEmpty() && i < args.size(); ++i)
        if (args[i].startsWith ("--bundle="))
            result.options.bundlePath = args[i].fromFirstOccurrenceOf ("=", false, false);
        else if (args[i] == "--bundle" && i + 1 < args.size() && ! beginsWithDash (args[i + 1]))
            result.options.bundlePath = args[i + 1];
    return result;
}
