// A kestrum-host render of a state whose plug-in chunk holds one long name, 2,000,000 characters
// (a state file of about 13 MB, below the 16 MiB kestrum-host takes), run as a user runs it with
// --state-in and --state-out (the test signal, in bypass): the plug-in reads the chunk and writes
// its state back, which kestrum-host reads again to name the parameters.
//   BM_StateName/0/0   a preset slot's name of plain letters: the yardstick.
//   BM_StateName/0/1   a preset slot's name of "&" throughout, which the XML text holds as "&amp;"
//                      and the plug-in writes back so.
//   BM_StateName/1/0   the instance name of plain letters.
//   BM_StateName/1/1   the instance name of "&" throughout (the plug-in keeps its first 32).
// per_plain is the time of a row against the plain one beside it, as many bytes in the file: it
// should stay near 1 (0.8 here: the plain name holds five times the characters). kestrum-host
// read the plug-in's state back with JUCE's reader, which copies a quoted value once per entity:
// 59 s, 54 times the plain name, for the slot's name.

#include "framework/files/DescriptorFiles.h"
#include "framework/text/TextOfBytes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int nameCharacters = 2000000;

/** A folder of its own for the files and the plug-in's settings, removed at exit. */
struct Scratch
{
    juce::File folder;
    juce::var savedState; ///< the state of a plain render, to put names into

    Scratch()
    {
        folder = juce::File::createTempFile ("kestrum-state-bench");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        if (render ({ "--state-out", file ("saved.json") }))
            savedState = juce::JSON::parse (folder.getChildFile ("saved.json"));
    }
    ~Scratch() { removeTree (folder); }

    juce::String file (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** kestrum-host renders its test signal in bypass into out.wav with these options added;
        whether it succeeded. */
    bool render (const juce::StringArray& options) const
    {
        juce::StringArray words { KESTRUM_HOST_EXE, "render", "--test-signal", "--bypass", file ("out.wav") };
        words.addArray (options);
        std::vector<const char*> args;
        for (auto& word : words)
            args.push_back (word.toRawUTF8());
        args.push_back (nullptr);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::freopen ("/dev/null", "w", stdout);
            ::execv (args[0], const_cast<char* const*> (args.data()));
            ::_exit (127);
        }
        int status = 0;
        return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /** The saved state with a chunk that holds name (as its XML text holds it) as a preset
        slot's name or as the instance name, in named.json. */
    bool writeStateWithName (bool instanceName, const juce::String& escapedName) const
    {
        juce::MemoryOutputStream decoded;
        if (! juce::Base64::convertFromBase64 (decoded, savedState["chunks"][0]["data"].toString()) || decoded.getDataSize() < 9)
            return false;
        // The plug-in's blob: "VC2!", the text's length, the text and a zero byte.
        auto text = textOfBytes (static_cast<const char*> (decoded.getData()) + 8, decoded.getDataSize() - 9);
        text = instanceName ? text.replaceFirstOccurrenceOf ("<VLMKestrum ", "<VLMKestrum instanceName=\"" + escapedName + "\" ")
                            : text.replaceFirstOccurrenceOf ("</VLMKestrum>", "<Slot _Slot_=\"5\" _Name_=\"" + escapedName
                                                                                  + "\" _Filled_=\"1\"/></VLMKestrum>");
        juce::MemoryOutputStream blob;
        blob.write ("VC2!", 4);
        blob.writeInt ((int) text.getNumBytesAsUTF8());
        blob.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        blob.writeByte (0);

        auto state = savedState.clone();
        state["chunks"][0].getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (blob.getData(), blob.getDataSize()));
        return folder.getChildFile ("named.json").replaceWithText (juce::JSON::toString (state, true));
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

double plainSeconds[2] = {};

void BM_StateName (benchmark::State& state)
{
    const bool instanceName = state.range (0) == 1;
    const bool entities = state.range (1) == 1;
    auto& s = scratch();
    // As many bytes either way: five letters for each "&amp;".
    if (s.savedState.isVoid()
        || ! s.writeStateWithName (instanceName, entities ? juce::String::repeatedString ("&amp;", nameCharacters)
                                                          : juce::String::repeatedString ("x", 5 * nameCharacters)))
    {
        state.SkipWithError ("no state to start from");
        return;
    }

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (! s.render ({ "--state-in", s.file ("named.json"), "--state-out", s.file ("again.json") }))
        {
            state.SkipWithError ("the render failed");
            return;
        }
        seconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }
    seconds /= (double) state.iterations();
    state.counters["seconds"] = seconds;
    if (! entities)
        plainSeconds[instanceName ? 1 : 0] = seconds;
    else if (plainSeconds[instanceName ? 1 : 0] > 0.0)
        state.counters["per_plain"] = seconds / plainSeconds[instanceName ? 1 : 0];
}
} // namespace

BENCHMARK (BM_StateName)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (3);
