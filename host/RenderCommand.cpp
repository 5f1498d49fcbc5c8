// kestrum-host render: the input streamed block by block through one instance into the output.
#include "CommandSupport.h"
#include "HostCommands.h"
#include "HostedInstance.h"
#include "OutputFile.h"
#include "ParameterTable.h"
#include "RenderProgress.h"
#include "RunFiles.h"
#include "SettingsLockWait.h"
#include "TestSignal.h"
#include "WavFileReader.h"
#include "WavFileWriter.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/text/SafeJson.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** A saved state is a few kilobytes; anything far larger is not one. */
constexpr juce::int64 largestStateFile = 16 * 1024 * 1024;

ShownText channelCountError (const ShownText& what, int channels)
{
    return "unsupported channel count: " + what + " has " + ShownText::number (channels)
         + " channels; kestrum-host renders mono or stereo";
}

ShownText openWav (const juce::String& path, int held, WavFileReader& reader, RenderReport& report)
{
    // Read through the descriptor judged before the work; one not held was not there, and is
    // named here, with the name nearest to it.
    if (auto error = held >= 0 ? reader.open (held, shownPath (path.toStdString())) : "cannot find '" + shownPath (fullPathOf (path.toStdString())) + "'";
        error.isNotEmpty())
    {
        // Only a path that names nothing has a nearest name.
        if (const auto nearest = nearestExistingName (path); nearest.isNotEmpty())
            error << "; did you mean '" << shownName (nearest) << "'?";
        return error;
    }
    if (reader.warning().isNotEmpty())
        report.warnings.push_back (reader.warning());
    return {};
}

/** A name the user gave, in quotes. */
ShownText quoted (const juce::String& path) { return quoted (shownPath (path.toStdString())); }

} // namespace

namespace
{
/** Why a state file's first bytes say it is no UTF-8 text, empty when they do not: a JSON text
    is UTF-8 (RFC 8259), and a byte-order mark of UTF-16 or UTF-32 names the encoding it is in
    instead. The JSON reader judges the rest of the bytes (a NUL, bytes that are not UTF-8). */
ShownText otherEncoding (const char* bytes, size_t size)
{
    const auto startsWith = [&] (std::string_view mark) { return size >= mark.size() && std::string_view (bytes, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (startsWith ("\x00\x00\xfe\xff"sv) || startsWith ("\xff\xfe\x00\x00"sv))
        return "it is not JSON: it is UTF-32 text (it begins with a byte-order mark); a state file is UTF-8";
    if (startsWith ("\xfe\xff"sv) || startsWith ("\xff\xfe"sv))
        return "it is not JSON: it is UTF-16 text (it begins with a byte-order mark); a state file is UTF-8";
    return {};
}
} // namespace

ShownText readStateFile (const juce::String& typed, int held, juce::var& state)
{
    const auto name = "the state file '" + shownPath (fullPathOf (typed.toStdString())) + "'";
    // Read through the descriptor held since the run's files were judged, so what is read is the
    // file that was looked at; one not held was not there, and is not looked for again.
    const int fd = held;
    struct stat info {};
    if (fd < 0)
        return "cannot find " + name;
    if (! lookAt (fd, info))
        return "cannot read " + name + ": " + shownText (std::strerror (errno));
    if (! S_ISREG (info.st_mode))
        return "cannot read " + name + ": it is not a regular file";

    std::string bytes;
    switch (readBounded (fd, largestStateFile, bytes))
    {
        case BoundedRead::tooLarge: return "cannot read " + name + ": it is too large to be a kestrum-host state";
        case BoundedRead::unreadable: return "cannot read " + name + ": " + shownText (std::strerror (errno));
        case BoundedRead::ok: break;
    }

    // Read by the JSON grammar over the file's bytes as they are: what is not JSON (a NUL, bytes
    // that are not UTF-8) is refused, never made sense of; the controls' numbers are judged by
    // their range when the state is restored.
    if (auto problem = otherEncoding (bytes.data(), bytes.size()); problem.isNotEmpty())
        return "cannot read " + name + ": " + problem;
    if (auto error = readJson (bytes.data(), bytes.size(), state); error.isNotEmpty())
        return "cannot read " + name + ": " + shownText (error);
    if (! state.isObject())
        return "cannot read " + name + ": it is not a kestrum-host state";
    return {};
}

/** Resolves writes by name, checks their values and finds their frames, in time order. */
ShownText resolveWrites (const HostedInstance& instance, const ParameterTable& table,
                         const juce::Array<ParameterWrite>& writes, double rate,
                         std::vector<ResolvedWrite>& resolved, std::vector<ShownText>& warnings)
{
    // Where a parameter already has a write at a frame: the later one wins, which a user who
    // typed both may not have meant.
    std::map<std::pair<juce::String, juce::int64>, int> earlier;
    for (int k = 0; k < writes.size(); ++k)
    {
        const auto& w = writes.getReference (k);
        const ParameterTable::Entry* entry = nullptr;
        if (auto error = table.find (w.parameter, entry); error.isNotEmpty())
            return error;

        // A time at or after the input's end is told once the latency is known (checkAutomationTimes);
        // one too far to count in frames is as far as any render can go.
        ResolvedWrite r;
        r.id = entry->hostId;
        r.seconds = w.seconds;
        const double frame = w.seconds * rate;
        r.frame = frame < 9.0e18 ? (juce::int64) std::llround (frame) : std::numeric_limits<juce::int64>::max();
        juce::String shown;
        if (instance.valueFromText (r.id, parserText (*entry, w.text), r.value).isEmpty())
            shown = instance.valueText (r.id, r.value);

        ShownText warning;
        if (auto error = checkValueText (*entry, w.text, shown, warning); error.isNotEmpty())
            return error;
        if (warning.isNotEmpty())
            warnings.push_back (warning);
        if (auto [at, first] = earlier.try_emplace ({ r.id, r.frame }, k); ! first)
        {
            warnings.push_back (shownText (entry->name) + " is given two values"
                                + (r.frame > 0 ? " for " + ShownText::number (w.seconds) + " s" : ShownText()) + " ('"
                                + shownName (writes[at->second].text.trim()) + "', then '" + shownName (w.text.trim())
                                + "'): the last one, " + shownText (shown + (entry->unit.isNotEmpty() ? " " + entry->unit : juce::String()))
                                + ", is used");
            at->second = k;
        }
        resolved.push_back (r);
    }
    std::stable_sort (resolved.begin(), resolved.end(), [] (auto& a, auto& b) { return a.frame < b.frame; });
    return {};
}

namespace
{
/** Names in quotes, the first few of a long list and how many more. */
ShownText listed (const juce::StringArray& names)
{
    constexpr int shown = 5;
    std::vector<ShownText> quoted;
    for (int i = 0; i < std::min (shown, names.size()); ++i)
        quoted.push_back ("'" + shownName (names[i]) + "'");
    return joinShown (quoted, ", ")
         + (names.size() > shown ? " and " + ShownText::number (names.size() - shown) + " more" : ShownText());
}
} // namespace

ShownText openSession (HostedInstance& instance, const juce::var& savedState, const HostOptions& options,
                       std::vector<ShownText>& warnings)
{
    if (auto error = instance.create(); error.isNotEmpty())
        return error;

    if (savedState.isObject())
    {
        HostedInstance::Unrestored unrestored;
        if (auto error = instance.restoreState (savedState, unrestored); error.isNotEmpty())
            return "cannot restore the state file " + quoted (options.stateIn) + ": " + error;
        // The session goes on as a host's does, but the user learns what of it was not restored.
        const auto& refused = unrestored.refusedChunks;
        if (! refused.empty())
        {
            int controls = 0;
            if (auto* saved = savedState["controls"].getDynamicObject())
                for (auto& control : saved->getProperties())
                    controls += instance.findParameter (control.name.toString()) != nullptr ? 1 : 0;
            warnings.push_back ("the state in " + quoted (options.stateIn) + " was not applied" + (controls > 0 ? ShownText (" in full") : "")
                                + ": the plug-in refused its chunk" + (refused.size() > 1 ? ShownText ("s ") : " ") + joinShown (refused, ", ")
                                + " and went back to its preset \"" + shownPresetName (instance.programNames()[instance.currentProgram()]) + "\""
                                + (controls > 0 ? ShownText ("; only the parameter values of the host's controls saved beside it were restored")
                                                : ShownText()));
        }
        const auto inState = "the state in " + quoted (options.stateIn);
        if (const auto& unknown = unrestored.unknownControls; ! unknown.isEmpty())
            warnings.push_back (inState + (unknown.size() == 1 ? ShownText (" has a control that names") : " has controls that name")
                                + " no parameter of the plug-in, left out: " + listed (unknown) + " (" + hostCommand()
                                + " params lists their ids)");
        for (const auto& control : unrestored.notNumbers)
            warnings.push_back (inState + ": control " + control + ", which is no value from 0 to 1; it was left out");
        for (const auto& control : unrestored.clamped)
            warnings.push_back (inState + ": control " + control);
    }

    if (options.preset.isNotEmpty())
        return selectProgram (instance, options.preset);

    return {};
}

namespace
{
/** The processing quality as the plug-in's quality parameter shows it, if it has one. */
juce::String qualityText (const HostedInstance& instance)
{
    for (auto& p : instance.parameters())
        if (p.name == "Precision")
            return instance.currentValueText (p.id);
    return {};
}

/** The quality the plug-in processes at now, which it knows: an offline bounce is what its
    preference "Highest quality rendering" acts on, which Precision does not show. */
juce::String renderedQuality (const HostedInstance& instance)
{
    const auto quality = instance.processingQuality();
    return quality.isNotEmpty() ? quality : qualityText (instance);
}

/** The sidechain file of a render and its length; an empty path for none. */
struct SidechainKey
{
    juce::String path;
    juce::int64 frames = 0;
};

/**
    The sidechain source and the key should agree, or the render silently ignores the key or keys
    the detector with silence. A key given while nobody chose the source switches it to Ext (the
    user can only mean that); every other disagreement is a warning. Returns whether the key is
    heard at some time of the render.
*/
bool checkSidechainSource (HostedInstance& instance, const ParameterTable& table, const std::vector<ResolvedWrite>& sets,
                           const std::vector<ResolvedWrite>& automation, const SidechainKey& key, juce::int64 inFrames,
                           double rate, RenderReport& report)
{
    const ParameterTable::Entry* source = nullptr;
    if (table.find ("Sidechain Source", source).isNotEmpty())
        return key.path.isNotEmpty();
    const auto id = source->hostId;
    auto isExt = [&] (double v) { return instance.valueText (id, v).equalsIgnoreCase ("Ext"); };

    bool named = false, extLater = false;
    for (auto& w : sets)
        named = named || w.id == id;
    for (auto& w : automation)
    {
        named = named || w.id == id;
        extLater = extLater || (w.id == id && isExt (w.value));
    }
    bool extAtStart = isExt (instance.value (id));

    if (key.path.isEmpty())
    {
        if (extAtStart || extLater)
            report.warnings.push_back ("Sidechain Source is Ext but no --sidechain file is given: the detector hears silence, "
                                       "so the band is not lowered while it is Ext");
        return false;
    }

    double ext = 0.0;
    if (! extAtStart && ! named && instance.valueFromText (id, "Ext", ext).isEmpty())
    {
        instance.setValue (id, ext);
        extAtStart = true;
        report.notes.push_back ("Sidechain Source was Int; it was set to Ext, since a --sidechain file is given "
                                "(--set \"Sidechain Source=Int\" keeps it Int)");
    }
    if (! extAtStart && ! extLater)
        report.warnings.push_back ("the sidechain " + quoted (key.path) + " is not heard: Sidechain Source is Int for the whole render");
    else if (key.frames < inFrames)
        report.warnings.push_back ("the sidechain " + quoted (key.path) + " (" + ShownText::number ((double) key.frames / rate, 2)
                                   + " s) is shorter than the input (" + ShownText::number ((double) inFrames / rate, 2)
                                   + " s): after its end the detector hears silence");
    return extAtStart || extLater;
}

/** A parameter in hertz set above half the input's sample rate, the highest frequency the input
    holds, from the start or by automation, lies beyond all of its sound. */
void checkFrequencies (const HostedInstance& instance, const std::vector<ResolvedWrite>& automation, double rate,
                       RenderReport& report)
{
    const double highest = rate / 2.0;
    for (auto& p : instance.parameters())
    {
        if (p.unit != "Hz")
            continue;
        auto hertz = [&] (double v) { return instance.valueText (p.id, v).getDoubleValue(); };
        double above = hertz (instance.value (p.id));
        bool automated = false;
        for (auto& w : automation)
            if (w.id == p.id && hertz (w.value) > std::max (above, highest))
            {
                above = hertz (w.value);
                automated = true;
            }
        if (above > highest)
            report.warnings.push_back (shownText (p.name) + (automated ? ShownText (" is set to ") : " is ") + ShownText::number (above) + " Hz"
                                       + (automated ? ShownText (" at times") : "") + ", above " + ShownText::number (highest)
                                       + " Hz, the highest frequency the input holds (half its sample rate): it lies beyond all of the input's sound");
    }
}

/** A write at or after the input's end changes nothing the input is heard through: the render
    ends before it, or with --compensate goes on only to push out the latency's frames, of which a
    write before their end reaches the last. Each is told, and those the render never comes to
    are dropped. */
void checkAutomationTimes (const HostedInstance& instance, std::vector<ResolvedWrite>& automation, juce::int64 inFrames,
                           double rate, bool compensate, int latency, RenderReport& report)
{
    const juce::int64 end = inFrames + (compensate ? latency : 0); // the frames the render processes
    for (auto& w : automation)
        if (inFrames > 0 && w.frame >= inFrames) // the empty input is said of already
            if (const auto* p = instance.findParameter (w.id))
                report.warnings.push_back ("--automate " + shownText (p->name) + " at " + ShownText::number (w.seconds, 2)
                                           + " s comes at or after the end of the input (" + ShownText::number ((double) inFrames / rate, 2) + " s): "
                                           + (w.frame < end ? "it reaches only the output's last " + ShownText::number (end - w.frame)
                                                                  + " frames, still in the plug-in as the input ends (--compensate)"
                                                            : "the render ends before it, so it is never applied"));
    automation.erase (std::remove_if (automation.begin(), automation.end(), [end] (const auto& w) { return w.frame > 0 && w.frame >= end; }),
                      automation.end());
}

/** --compensate drops the latency the render began with: one that changes with the quality leaves
    the output out of line from there on. */
void checkLatencyChanges (bool compensate, RenderReport& report)
{
    if (! compensate)
        return;
    for (auto& q : report.qualities)
        if (q.latencySamples != report.latencySamples)
        {
            report.warnings.push_back ("the latency changed from " + ShownText::number (report.latencySamples) + " to "
                                       + ShownText::number (q.latencySamples) + " samples at " + ShownText::number (q.fromSeconds, 2)
                                       + " s, as the quality became " + shownText (q.quality) + ": --compensate dropped the first "
                                       + ShownText::number (report.latencySamples)
                                       + " samples, so from there on the output is not lined up with the input");
            return;
        }
}

/** What the report says of the qualities that rendered, against those Precision showed meanwhile:
    an offline bounce renders at the highest one when the plug-in's preference says so. */
void describeQualities (const HostedInstance& instance, const ParameterTable& table, const std::vector<ResolvedWrite>& automation,
                        double rate, const HostOptions& options, RenderReport& report)
{
    const ParameterTable::Entry* precision = nullptr;
    if (! options.offline || report.qualities.empty() || table.find ("Precision", precision).isNotEmpty() || precision->choices.isEmpty())
        return;

    // What Precision showed: as the render began, then at each write that changed it.
    juce::String shownFirst;
    for (const auto& [name, text] : report.parameters)
        if (name == precision->name)
            shownFirst = text;
    auto shown = shownText (shownFirst);
    auto lastShown = shownFirst;
    const auto highest = precision->choices[precision->choices.size() - 1];
    for (auto& w : automation)
        if (w.id == precision->hostId && w.frame > 0)
            if (const auto text = instance.valueText (w.id, w.value); text != lastShown)
            {
                shown << ", then " << shownText (text) << " from " << ShownText::number ((double) w.frame / rate, 2) << " s";
                lastShown = text;
            }

    bool allHighest = true;
    ShownText rendered;
    for (auto& q : report.qualities)
    {
        allHighest = allHighest && q.quality == highest;
        rendered << (rendered.isEmpty() ? shownText (q.quality)
                                        : ", then " + shownText (q.quality) + " from " + ShownText::number (q.fromSeconds, 2) + " s");
    }
    // The preference prepares a bounce at the highest quality; Precision's changes during it
    // take effect, as they do in real time.
    const bool preferred = report.qualities.front().quality == highest && shownFirst.isNotEmpty() && shownFirst != highest;

    if (preferred && allHighest)
        report.notes.push_back ("rendered as an offline bounce at " + shownText (highest) + ", not at the quality Precision shows, " + shown
                                + ": the plug-in's preference \"Highest quality rendering\" is on");
    else if (preferred)
        report.notes.push_back ("rendered as an offline bounce that began at " + shownText (highest) + ", not at the quality Precision showed, "
                                + shownText (shownFirst)
                                + ", as the plug-in's preference \"Highest quality rendering\" is on; Precision's changes during it took effect: "
                                + rendered);
    // A bounce that did not begin at the highest quality is one the preference left alone: it is
    // off. Where Precision shows the highest, the preference changes nothing, and nothing is said.
    else if (report.qualities.front().quality != highest)
        report.notes.push_back ("rendered as an offline bounce at the quality Precision shows, " + shown
                                + ", as the plug-in's preference \"Highest quality rendering\" is off; with it on, the bounce would begin at "
                                + shownText (highest));
}

/** What the report says of the session: plug-in, files, preset and the values it starts with. */
void describeSession (const HostedInstance& instance, const aax::RecordingCollection& collection, const HostOptions& options,
                      RenderReport& report)
{
    const auto& effect = *collection.effects.front().second;
    report.pluginName = effect.names.empty() ? juce::String() : textOfBytes (effect.names.front());
    report.pluginMaker = textOfBytes (collection.manufacturerName);
    report.pluginVersion = versionText ((int) collection.packageVersion);

    auto fullPath = [] (const juce::String& path) { return path.isEmpty() ? std::string() : fullPathOf (path.toStdString()); };
    report.inputFile = fullPath (options.input);
    report.outputFile = fullPath (options.output);
    report.sidechainFile = fullPath (options.sidechain);

    // Named whether --preset chose it or not: a state's own preset, or the first one, renders too.
    if (const auto names = instance.programNames(); juce::isPositiveAndBelow (instance.currentProgram(), names.size()))
    {
        report.presetNumber = instance.currentProgram();
        report.preset = names[report.presetNumber];
    }
    for (auto& p : instance.parameters())
    {
        auto text = instance.currentValueText (p.id);
        if (p.unit.isNotEmpty())
            text << " " << p.unit;
        report.parameters.emplace_back (p.name, text);
    }
}

double secondsSince (juce::int64 ticks)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - ticks);
}

/** What the render reads: the input (a file or the test signal) and the sidechain, if any. */
struct RenderInputs
{
    std::unique_ptr<SampleSource> input;
    WavFileReader key;
    bool keyed = false;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
};

/** Opens the input and the sidechain through the descriptors judged, and checks that the render
    can take them. */
ShownText openInputs (const HostOptions& options, RunFiles& files, RenderReport& report, RenderInputs& in)
{
    if (options.testSignal)
        in.input = std::make_unique<ClipSource> (makeTestSignal());
    else
    {
        auto reader = std::make_unique<WavFileReader>();
        if (auto error = openWav (options.input, files.input (runRole::input), *reader, report); error.isNotEmpty())
        {
            // An input not there, and none near its name: the user may have no recording at hand.
            if (files.input (runRole::input) < 0 && nearestExistingName (options.input).isEmpty())
                error << ". To render the built-in test signal into " << quoted (options.output) << " instead: " << commandText (options.withTestSignal);
            return error;
        }
        in.input = std::move (reader);
    }
    in.channels = in.input->numChannels();
    in.rate = in.input->sampleRate();
    if (in.channels < 1 || in.channels > 2)
        return channelCountError ("the input", in.channels);

    in.keyed = options.sidechain.isNotEmpty();
    if (in.keyed)
    {
        if (auto error = openWav (options.sidechain, files.input (runRole::sidechain), in.key, report); error.isNotEmpty())
            return error;
        if (in.key.sampleRate() != in.rate)
            return "the sidechain " + quoted (options.sidechain) + " runs at " + ShownText::number (in.key.sampleRate()) + " Hz, the input at "
                 + ShownText::number (in.rate) + " Hz";
    }

    in.frames = in.input->numFrames();
    if (auto error = inputLengthError ("the input " + quoted (options.input), in.frames, in.channels); error.isNotEmpty())
        return error;
    if (in.frames == 0)
        report.warnings.push_back ("the input " + quoted (options.input) + " holds no audio (0 frames): the output holds none either");
    return {};
}

/** The plug-in's component for the input's channels, and whether it takes the sidechain. */
ShownText findComponent (const aax::RecordedEffect& effect, const RenderInputs& in, const aax::RecordedComponent*& component)
{
    const auto format = in.channels == 1 ? aax::StemFormat::mono : aax::StemFormat::stereo;
    component = effect.findComponent (format, format);
    if (component == nullptr)
        return channelCountError ("the input", in.channels) + " (the plug-in offers no such component)";
    if (in.keyed && component->findField (aax::FieldKind::sideChainIn) == nullptr)
        return "the plug-in takes no sidechain";
    return {};
}

/** The writes made on the instance whose session is open, then its processing set up, so the
    first block already runs with them. keyHeard: whether the detector listens to the sidechain. */
ShownText setUpInstance (HostedInstance& instance, const HostOptions& options, const ParameterTable& table, const RenderInputs& in,
                         std::vector<ResolvedWrite>& automation, bool& keyHeard, RenderReport& report)
{
    std::vector<ResolvedWrite> sets;
    if (auto error = resolveWrites (instance, table, options.sets, in.rate, sets, report.warnings); error.isNotEmpty())
        return error;
    if (auto error = resolveWrites (instance, table, options.automation, in.rate, automation, report.warnings); error.isNotEmpty())
        return error;

    if (options.bypass)
    {
        if (instance.findParameter (HostedInstance::bypassId) == nullptr)
            return "the plug-in has no bypass";
        instance.setValue (HostedInstance::bypassId, 1.0);
    }
    for (auto& w : sets)
        instance.setValue (w.id, w.value);
    keyHeard = checkSidechainSource (instance, table, sets, automation,
                                     in.keyed ? SidechainKey { options.sidechain, in.key.numFrames() } : SidechainKey {}, in.frames, in.rate, report);
    checkFrequencies (instance, automation, in.rate, report);

    // Prepared for the largest block the render sends, so no block makes the plug-in prepare
    // itself again in the middle of it.
    return instance.prepare (options.blockSize);
}

/** The render: the input, then as many frames of silence as the latency when compensating,
    whose first frames are dropped, into writer. One block of each signal is held at a time;
    the automation from nextAutomation on is written as the render reaches it. keySilent:
    whether the sidechain held nothing but silence. */
ShownText renderBlocks (const HostOptions& options, HostedInstance& instance, RenderInputs& in, const std::vector<ResolvedWrite>& automation,
                        size_t nextAutomation, WavFileWriter& writer, OutputFile& audioFile, std::ostream* progressStream, bool& keySilent,
                        RenderReport& report)
{
    const int channels = in.channels;
    const double rate = in.rate;
    const juce::int64 inFrames = in.frames;
    const int latency = instance.latencySamples();
    const juce::int64 skip = options.compensate ? latency : 0;
    const juce::int64 totalFrames = inFrames + skip;
    const int blockSize = options.blockSize;

    std::vector<float> inScratch ((size_t) channels * (size_t) blockSize);
    std::vector<float> outScratch ((size_t) channels * (size_t) blockSize);
    std::vector<float> keyScratch ((size_t) 2 * (size_t) blockSize);
    std::vector<float> keyMix ((size_t) blockSize);
    float* inputs[2] = { inScratch.data(), inScratch.data() + (channels - 1) * blockSize };
    float* out[2] = { outScratch.data(), outScratch.data() + (channels - 1) * blockSize };
    float* keyIn[2] = { keyScratch.data(), keyScratch.data() + blockSize };
    juce::Random blockRandom (1);
    LevelGauge inputLevels, outputLevels;
    keySilent = true;

    report.sampleRate = rate;
    report.blockSize = blockSize;
    report.randomBlocks = options.randomBlocks;
    report.offline = options.offline;
    report.compensate = options.compensate;
    report.latencySamples = latency;
    report.tailSeconds = instance.tailSeconds();
    report.hasMeter = ! instance.meterTaps().empty();

    // Precision may change the quality, and with it the latency, during the render.
    report.quality = renderedQuality (instance);
    if (report.quality.isNotEmpty())
        report.qualities.push_back ({ report.quality, 0.0, latency });

    RenderProgress progress (progressStream, (double) totalFrames / rate);
    const auto started = juce::Time::getHighResolutionTicks();
    juce::int64 processTicks = 0;
    juce::int64 idleAt = 0;

    for (juce::int64 pos = 0; pos < totalFrames;)
    {
        while (nextAutomation < automation.size() && automation[nextAutomation].frame <= pos)
        {
            instance.setValue (automation[nextAutomation].id, automation[nextAutomation].value);
            ++nextAutomation;
        }

        juce::int64 frames = options.randomBlocks ? 1 + blockRandom.nextInt (blockSize) : blockSize;
        frames = std::min (frames, totalFrames - pos);
        if (nextAutomation < automation.size())
            frames = std::min (frames, automation[nextAutomation].frame - pos);
        const int n = (int) frames;

        if (! in.input->read (inputs, n))
            return "cannot read the audio of " + quoted (options.input) + ": " + in.input->whyReadFailed();
        inputLevels.add (inputs, channels, (int) std::clamp<juce::int64> (inFrames - pos, 0, n));

        const float* keyChannel = nullptr;
        if (in.keyed)
        {
            auto& key = in.key;
            if (! key.read (keyIn, n))
                return "cannot read the audio of " + quoted (options.sidechain) + ": " + key.whyReadFailed();
            for (int ch = 0; ch < key.numChannels() && keySilent; ++ch)
                keySilent = std::all_of (keyIn[ch], keyIn[ch] + n, [] (float x) { return x == 0.0f; });
            const float scale = 1.0f / (float) key.numChannels();
            for (int i = 0; i < n; ++i)
                keyMix[(size_t) i] = (keyIn[0][i] + (key.numChannels() > 1 ? keyIn[1][i] : 0.0f)) * scale;
            keyChannel = keyMix.data();
        }

        const auto before = juce::Time::getHighResolutionTicks();
        instance.process (inputs, out, keyChannel, n);
        processTicks += juce::Time::getHighResolutionTicks() - before;
        // A change shows once the block that made it is processed: it took over during that block.
        if (! report.qualities.empty())
            if (const auto quality = renderedQuality (instance); quality != report.qualities.back().quality)
                report.qualities.push_back ({ quality, (double) pos / rate, instance.latencySamples() });
        if (report.hasMeter)
            report.meter.add (instance.meterTaps().front(), n);

        // The frames of this block that belong in the output.
        const auto from = std::max (pos, skip);
        const auto to = std::min (pos + n, skip + inFrames);
        if (to > from)
        {
            const float* kept[2] = { out[0] + (from - pos), out[channels - 1] + (from - pos) };
            outputLevels.add (kept, channels, (int) (to - from));
            if (! writer.write (kept, (int) (to - from)))
                return audioFile.finish();
        }

        pos += n;
        // Let the plug-in's own message queue run about every 10 ms of audio.
        if (pos >= idleAt)
        {
            instance.idle();
            idleAt = pos + (juce::int64) (0.01 * rate);
        }
        progress.update ((double) pos / rate, secondsSince (started));
    }
    progress.finish();

    report.wallSeconds = secondsSince (started);
    report.processSeconds = juce::Time::highResolutionTicksToSeconds (processTicks);
    report.audioSeconds = (double) totalFrames / rate;
    report.input = inputLevels.levels();
    report.output = outputLevels.levels();
    return {};
}

/** What the render leaves to say once it is done: the sidechain heard as silence, samples
    beyond full scale. */
void warnOfResult (const HostOptions& options, bool keyHeard, bool keySilent, RenderReport& report)
{
    if (keyHeard && keySilent)
        report.warnings.push_back ("the sidechain " + quoted (options.sidechain) + " is silent throughout: the detector hears nothing, "
                                   "so the band is not lowered while Sidechain Source is Ext");
    // The plug-in guards its engine against what it cannot process by silencing the block that
    // holds it, whether it is bypassed or not: the output is silent there.
    if (report.input.runaway > 0)
        report.warnings.push_back ("the input holds " + ShownText::number (report.input.runaway)
                                   + (report.input.runaway == 1 ? ShownText (" sample that is") : ShownText (" samples that are"))
                                   + " not a finite number or whose magnitude is 100000 or more: the plug-in silences each block of "
                                     "its engine that holds one, so the output is silent there, bypassed or not");
    if (report.output.beyondFullScale > 0)
        report.warnings.push_back ("the output passes 0 dBFS: " + ShownText::number (report.output.beyondFullScale)
                                   + (report.output.beyondFullScale == 1 ? ShownText (" sample is") : " samples are") + " beyond full scale (peak +"
                                   + ShownText::number (20.0 * std::log10 (report.output.peak), 1)
                                   + " dBFS); the 32-bit float file keeps them, but they clip wherever it is made fixed-point");
}
} // namespace

ShownText renderAudio (const HostOptions& options, RunFiles& files, RenderReport& report, std::ostream* progressStream)
{
    // Everything that can fail is checked before the first block (the files the command names
    // before it starts, in files), and every file is written beside its target until the run has
    // succeeded.
    report.warnings.insert (report.warnings.end(), options.warnings.begin(), options.warnings.end());
    RenderInputs in;
    if (auto error = openInputs (options, files, report, in); error.isNotEmpty())
        return error;

    juce::var savedState;
    if (options.stateIn.isNotEmpty())
        if (auto error = readStateFile (options.stateIn, files.input (runRole::stateIn), savedState); error.isNotEmpty())
            return error;

    LoadedPlugin plugin;
    if (auto error = loadAndDescribe (files, plugin); error.isNotEmpty())
        return error;
    const auto& collection = plugin.collection;
    const auto& effect = *collection.effects.front().second;
    const aax::RecordedComponent* component = nullptr;
    if (auto error = findComponent (effect, in, component); error.isNotEmpty())
        return error;

    // As a host opening a session: the instance is made, its state restored and the writes made,
    // then its processing is set up.
    HostedInstance instance (effect, *component, in.rate, options.offline);
    // A settings file the plug-in moves aside is told whether the render succeeds or not: here,
    // should it fail, and before the report is written when it does not.
    struct MovedAsideNotices
    {
        HostedInstance& instance;
        std::vector<ShownText>& warnings;
        ~MovedAsideNotices() { instance.takeMovedAsideNotices (warnings); }
    } const movedAside { instance, report.warnings };
    if (auto error = openSession (instance, savedState, options, report.warnings); error.isNotEmpty())
        return error;
    // A settings lock waited for in vain ends the render here, not after the audio.
    if (auto error = settingsLockWait::error(); error.isNotEmpty())
        return error;
    const auto table = ParameterTable::of (instance);
    std::vector<ResolvedWrite> automation;
    bool keyHeard = false;
    if (auto error = setUpInstance (instance, options, table, in, automation, keyHeard, report); error.isNotEmpty())
        return error;

    // The writes at 0 s go in before the first block, as the render loop would make them; the
    // report's values are those the first sample is rendered with.
    size_t nextAutomation = 0;
    for (; nextAutomation < automation.size() && automation[nextAutomation].frame <= 0; ++nextAutomation)
        instance.setValue (automation[nextAutomation].id, automation[nextAutomation].value);
    describeSession (instance, collection, options, report);

    // Made when the files were judged, before any work.
    auto* audioFile = files.output (runRole::output);
    auto* stateFile = files.output (runRole::stateOut);
    auto* reportFile = files.output (runRole::report);
    if (audioFile == nullptr || (options.stateOut.isNotEmpty() && stateFile == nullptr)
        || (options.report.isNotEmpty() && reportFile == nullptr))
        return "the output files were not judged before the render";

    WavFileWriter writer;
    if (auto error = writer.start (*audioFile, in.rate, in.channels); error.isNotEmpty())
        return error;
    checkAutomationTimes (instance, automation, in.frames, in.rate, options.compensate, instance.latencySamples(), report);
    bool keySilent = true;
    if (auto error = renderBlocks (options, instance, in, automation, nextAutomation, writer, *audioFile, progressStream, keySilent, report);
        error.isNotEmpty())
        return error;

    checkLatencyChanges (options.compensate, report);
    describeQualities (instance, table, automation, in.rate, options, report);
    instance.idle(); // reports the plug-in kept for the host's main thread arrive here
    report.hostControls = instance.hostControls();
    warnOfResult (options, keyHeard, keySilent, report);

    if (auto error = writer.finish(); error.isNotEmpty())
        return error;
    if (options.stateOut.isNotEmpty())
        if (auto error = writeText (*stateFile, jsonText (instance.saveState())); error.isNotEmpty())
            return error;
    instance.takeMovedAsideNotices (report.warnings);
    if (options.report.isNotEmpty())
        if (auto error = writeText (*reportFile, jsonText (report.toJson())); error.isNotEmpty())
            return error;

    // Every file is complete: only now do they take their places, together.
    if (auto error = settingsLockWait::error(); error.isNotEmpty())
        return error;
    return files.commit();
}
