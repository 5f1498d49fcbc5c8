#include "HostCommands.h"

#include "AudioClip.h"
#include "FourCCText.h"
#include "HostedInstance.h"
#include "PluginBundle.h"
#include "TestSignal.h"

namespace
{
juce::String propertyName (int32_t id)
{
    switch (id)
    {
        case AAX_eProperty_ManufacturerID: return "ManufacturerID";
        case AAX_eProperty_ProductID: return "ProductID";
        case AAX_eProperty_PlugInID_Native: return "PlugInID_Native";
        case AAX_eProperty_PlugInID_AudioSuite: return "PlugInID_AudioSuite";
        case AAX_eProperty_InputStemFormat: return "InputStemFormat";
        case AAX_eProperty_OutputStemFormat: return "OutputStemFormat";
        case AAX_eProperty_CanBypass: return "CanBypass";
        case AAX_eProperty_SupportsSideChainInput: return "SupportsSideChainInput";
        case AAX_eProperty_Meter_Type: return "Meter_Type";
        case AAX_eProperty_Meter_Orientation: return "Meter_Orientation";
        case AAX_eProperty_Constraint_MultiMonoSupport: return "Constraint_MultiMonoSupport";
        default: return juce::String (id);
    }
}

bool isFourCCProperty (int32_t id)
{
    return id == AAX_eProperty_ManufacturerID || id == AAX_eProperty_ProductID
        || id == AAX_eProperty_PlugInID_Native || id == AAX_eProperty_PlugInID_AudioSuite;
}

juce::String stemFormatName (int32_t format)
{
    using namespace aax::StemFormat;
    static const std::pair<int32_t, const char*> names[] = {
        { mono, "Mono" }, { stereo, "Stereo" }, { lcr, "LCR" }, { lcrs, "LCRS" }, { quad, "Quad" },
        { s5_0, "5.0" }, { s5_1, "5.1" }, { s6_0, "6.0" }, { s6_1, "6.1" }, { s7_0_SDDS, "7.0 SDDS" },
        { s7_1_SDDS, "7.1 SDDS" }, { s7_0_DTS, "7.0 DTS" }, { s7_1_DTS, "7.1 DTS" }, { s7_0_2, "7.0.2" },
        { s7_1_2, "7.1.2" }, { ambi1, "Ambisonics 1" }, { ambi2, "Ambisonics 2" }, { ambi3, "Ambisonics 3" },
        { none, "None" }
    };
    for (auto& [code, name] : names)
        if (code == format)
            return name;
    return "index " + juce::String (aax::stemFormatIndex (format)) + ", " + juce::String (aax::stemFormatChannels (format)) + " channels";
}

juce::String fieldKindName (aax::FieldKind kind)
{
    switch (kind)
    {
        case aax::FieldKind::audioIn: return "audioIn";
        case aax::FieldKind::audioOut: return "audioOut";
        case aax::FieldKind::bufferLength: return "bufferLength";
        case aax::FieldKind::dataInPort: return "dataInPort";
        case aax::FieldKind::privateData: return "privateData";
        case aax::FieldKind::meterTaps: return "meterTaps";
        case aax::FieldKind::sideChainIn: return "sideChainIn";
        case aax::FieldKind::auxOutputStem: return "auxOutputStem";
    }
    return {};
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (auto& [name, value] : properties)
        o->setProperty (name, value);
    return o;
}

juce::var propertiesJson (const aax::RecordedPropertyMap* map)
{
    juce::Array<juce::var> list;
    if (map != nullptr)
        for (auto& [id, value] : map->entries)
        {
            auto entry = object ({ { "id", id }, { "name", propertyName (id) }, { "value", value } });
            if (isFourCCProperty (id))
                entry.getDynamicObject()->setProperty ("text", fourCCText (value));
            if (id == AAX_eProperty_InputStemFormat || id == AAX_eProperty_OutputStemFormat)
                entry.getDynamicObject()->setProperty ("text", stemFormatName (value));
            list.add (entry);
        }
    return list;
}

juce::var componentJson (const aax::RecordedComponent& c)
{
    juce::Array<juce::var> fields;
    for (auto& f : c.fields)
    {
        auto field = object ({ { "index", f.index }, { "kind", fieldKindName (f.kind) } });
        auto* o = field.getDynamicObject();
        if (f.kind == aax::FieldKind::dataInPort || f.kind == aax::FieldKind::privateData)
            o->setProperty ("bytes", (int) f.bytes);
        if (f.kind == aax::FieldKind::meterTaps)
        {
            juce::Array<juce::var> ids;
            for (auto id : f.meterIds)
                ids.add (fourCCText (id));
            o->setProperty ("meters", ids);
        }
        if (f.kind == aax::FieldKind::auxOutputStem)
        {
            o->setProperty ("stemFormat", stemFormatName (f.stemFormat));
            o->setProperty ("name", juce::String (f.name));
        }
        fields.add (field);
    }

    juce::Array<juce::var> procedures;
    for (auto& p : c.procedures)
        procedures.add (object ({ { "properties", propertiesJson (p.properties) } }));

    const auto in = c.property (AAX_eProperty_InputStemFormat, aax::StemFormat::none);
    const auto out = c.property (AAX_eProperty_OutputStemFormat, aax::StemFormat::none);
    return object ({ { "input", stemFormatName (in) },
                     { "output", stemFormatName (out) },
                     { "nativeId", fourCCText (c.property (AAX_eProperty_PlugInID_Native)) },
                     { "audioSuiteId", fourCCText (c.property (AAX_eProperty_PlugInID_AudioSuite)) },
                     { "sidechain", c.findField (aax::FieldKind::sideChainIn) != nullptr },
                     { "fields", fields },
                     { "processProcedures", procedures } });
}

juce::var parameterJson (const HostedInstance& instance, const HostedInstance::Parameter& p)
{
    return object ({ { "id", p.id },
                     { "name", p.name },
                     { "shortName", p.shortName },
                     { "default", p.defaultValue },
                     { "defaultText", instance.valueText (p.id, p.defaultValue) },
                     { "value", instance.value (p.id) },
                     { "valueText", instance.currentValueText (p.id) },
                     { "steps", p.numberOfSteps },
                     { "type", p.type == aax::ParameterType::discrete ? "discrete" : "continuous" },
                     { "orientation", p.orientation },
                     { "automatable", p.automatable } });
}

/** Loads the bundle and describes it into collection. */
juce::String loadAndDescribe (const HostOptions& options, PluginBundle& bundle, aax::RecordingCollection& collection,
                              AAX_Result& result)
{
    const auto location = options.bundlePath.isNotEmpty()
                              ? juce::File::getCurrentWorkingDirectory().getChildFile (options.bundlePath)
                              : PluginBundle::defaultLocation();
    if (auto error = bundle.load (location); error.isNotEmpty())
        return error;
    result = bundle.describe (collection);
    if (result != AAX_SUCCESS)
        return "the plug-in's description failed (error " + juce::String (result) + ")";
    if (collection.effects.empty())
        return "the plug-in described no effect";
    return {};
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String writeTextFile (const juce::File& file, const juce::String& text)
{
    const auto temp = file.getSiblingFile (file.getFileName() + ".partial");
    if (! temp.replaceWithText (text) || ! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return "cannot write '" + file.getFullPathName() + "'";
    }
    return {};
}

juce::String checkWritable (const juce::String& path)
{
    const auto file = fileArgument (path);
    if (! file.getParentDirectory().isDirectory())
        return "cannot write '" + file.getFullPathName() + "': its folder does not exist";
    if (file.isDirectory())
        return "cannot write '" + file.getFullPathName() + "': it is a folder";
    return {};
}

juce::String channelCountError (const juce::String& what, int channels)
{
    return "unsupported channel count: " + what + " has " + juce::String (channels)
         + " channels; kestrum-host renders mono or stereo";
}
} // namespace


//==============================================================================
juce::String describePlugin (const HostOptions& options, juce::var& description)
{
    PluginBundle bundle;
    aax::RecordingCollection collection;
    AAX_Result result = AAX_SUCCESS;
    if (auto error = loadAndDescribe (options, bundle, collection, result); error.isNotEmpty())
        return error;

    juce::Array<juce::var> classes;
    for (auto& c : bundle.classes())
        classes.add (object ({ { "id", c.classId }, { "name", juce::String (c.name) } }));

    juce::Array<juce::var> effects;
    for (auto& [effectId, effect] : collection.effects)
    {
        juce::StringArray names;
        for (auto& n : effect->names)
            names.add (n);

        juce::Array<juce::var> resources, procedures, components, meters;
        for (auto& [type, file] : effect->resources)
            resources.add (object ({ { "type", type }, { "file", juce::String (file) } }));
        for (auto& [id, proc] : effect->procedures)
            procedures.add (id);
        for (auto* c : effect->components)
            components.add (componentJson (*c));
        for (auto& m : effect->meters)
            meters.add (object ({ { "id", fourCCText (m.id) }, { "name", juce::String (m.name) },
                                  { "properties", propertiesJson (m.properties) } }));

        auto effectJson = object ({ { "id", juce::String (effectId) },
                                    { "names", names },
                                    { "category", (int) effect->category },
                                    { "categoryHex", "0x" + juce::String::toHexString ((int) effect->category) },
                                    { "resources", resources },
                                    { "creationProcedures", procedures },
                                    { "components", components },
                                    { "meters", meters } });

        // Parameters and programs exist once an instance is initialised: on the widest component.
        if (! effect->components.empty())
        {
            const auto* component = effect->components.front();
            for (auto* c : effect->components)
                if (aax::stemFormatChannels (c->property (AAX_eProperty_OutputStemFormat))
                    > aax::stemFormatChannels (component->property (AAX_eProperty_OutputStemFormat)))
                    component = c;

            HostedInstance instance (*effect, *component, 48000.0, false);
            if (auto error = instance.create(); error.isNotEmpty())
                return error;

            juce::Array<juce::var> parameters;
            for (auto& p : instance.parameters())
                parameters.add (parameterJson (instance, p));
            effectJson.getDynamicObject()->setProperty ("parameters", parameters);
            effectJson.getDynamicObject()->setProperty ("programs", instance.programNames());
        }
        effects.add (effectJson);
    }

    juce::StringArray packageNames;
    for (auto& n : collection.packageNames)
        packageNames.add (n);

    description = object ({ { "manufacturer", juce::String (collection.manufacturerName) },
                            { "packageNames", packageNames },
                            { "packageVersion", (int) collection.packageVersion },
                            { "classes", classes },
                            { "effects", effects } });
    return {};
}

//==============================================================================
namespace
{
/** A host write resolved to its normalised value and the frame it happens at. */
struct ResolvedWrite
{
    juce::String id;
    double value = 0.0;
    juce::int64 frame = 0;
};

juce::String resolveWrites (const HostedInstance& instance, const juce::Array<ParameterWrite>& writes, double rate,
                            std::vector<ResolvedWrite>& resolved)
{
    for (auto& w : writes)
    {
        ResolvedWrite r;
        r.id = w.id;
        r.frame = (juce::int64) std::llround (w.seconds * rate);
        if (auto error = instance.valueFromText (w.id, w.text, r.value); error.isNotEmpty())
            return error;
        resolved.push_back (r);
    }
    std::stable_sort (resolved.begin(), resolved.end(), [] (auto& a, auto& b) { return a.frame < b.frame; });
    return {};
}

juce::String selectProgram (HostedInstance& instance, const juce::String& preset)
{
    const auto names = instance.programNames();
    int index = names.indexOf (preset, true);
    if (index < 0 && preset.containsOnly ("0123456789") && preset.length() <= 4)
        index = preset.getIntValue();
    if (index < 0 || index >= names.size())
        return "unknown preset '" + preset + "' (kestrum-host describe lists the programs)";
    if (instance.setProgram (index) != AAX_SUCCESS)
        return "the plug-in refused preset '" + preset + "'";
    // The plug-in keeps its program when a user preset's slot holds nothing it could read.
    if (instance.currentProgram() != index)
        return "preset '" + preset + "' could not be read: the plug-in's settings file holds no readable preset for it";
    return {};
}

/** The processing quality as the plug-in's quality parameter shows it, if it has one. */
juce::String qualityText (const HostedInstance& instance)
{
    for (auto& p : instance.parameters())
        if (p.name == "Precision")
            return instance.currentValueText (p.id);
    return {};
}
} // namespace

juce::String renderAudio (const HostOptions& options, RenderReport& report)
{
    // Everything that can fail is checked before the first block.
    AudioClip input;
    if (options.input.isEmpty())
        input = makeTestSignal();
    else if (auto error = readWavFile (fileArgument (options.input), input); error.isNotEmpty())
        return error;
    if (input.numChannels() < 1 || input.numChannels() > 2)
        return channelCountError ("'" + options.input + "'", input.numChannels());

    AudioClip key;
    if (options.sidechain.isNotEmpty())
    {
        if (auto error = readWavFile (fileArgument (options.sidechain), key); error.isNotEmpty())
            return error;
        if (key.numChannels() > 2)
            return channelCountError ("the sidechain '" + options.sidechain + "'", key.numChannels());
        if (key.sampleRate != input.sampleRate)
            return "the sidechain '" + options.sidechain + "' runs at " + juce::String (key.sampleRate) + " Hz, the input at "
                 + juce::String (input.sampleRate) + " Hz";
    }

    for (auto* path : { &options.output, &options.report, &options.stateOut })
        if (path->isNotEmpty())
            if (auto error = checkWritable (*path); error.isNotEmpty())
                return error;

    juce::var savedState;
    if (options.stateIn.isNotEmpty())
    {
        const auto file = fileArgument (options.stateIn);
        if (! file.existsAsFile())
            return "cannot find the state file '" + file.getFullPathName() + "'";
        savedState = juce::JSON::parse (file.loadFileAsString());
        if (! savedState.isObject())
            return "cannot read the state file '" + file.getFullPathName() + "': it is not a kestrum-host state";
    }

    PluginBundle bundle;
    aax::RecordingCollection collection;
    AAX_Result result = AAX_SUCCESS;
    if (auto error = loadAndDescribe (options, bundle, collection, result); error.isNotEmpty())
        return error;

    const auto& effect = *collection.effects.front().second;
    const auto format = input.numChannels() == 1 ? aax::StemFormat::mono : aax::StemFormat::stereo;
    const auto* component = effect.findComponent (format, format);
    if (component == nullptr)
        return channelCountError ("the input", input.numChannels()) + " (the plug-in offers no such component)";
    if (options.sidechain.isNotEmpty() && component->findField (aax::FieldKind::sideChainIn) == nullptr)
        return "the plug-in takes no sidechain";

    // As a host opening a session: the instance is made, its state restored and the writes made,
    // then its processing is set up, so the first block already runs with them.
    HostedInstance instance (effect, *component, input.sampleRate, options.offline);
    if (auto error = instance.create(); error.isNotEmpty())
        return error;

    if (savedState.isObject())
        if (auto error = instance.restoreState (savedState); error.isNotEmpty())
            return "cannot restore the state file '" + options.stateIn + "': " + error;

    if (options.preset.isNotEmpty())
        if (auto error = selectProgram (instance, options.preset); error.isNotEmpty())
            return error;

    std::vector<ResolvedWrite> sets, automation;
    if (auto error = resolveWrites (instance, options.sets, input.sampleRate, sets); error.isNotEmpty())
        return error;
    if (auto error = resolveWrites (instance, options.automation, input.sampleRate, automation); error.isNotEmpty())
        return error;

    if (options.bypass)
    {
        if (instance.findParameter (HostedInstance::bypassId) == nullptr)
            return "the plug-in has no bypass";
        instance.setValue (HostedInstance::bypassId, 1.0);
    }
    for (auto& w : sets)
        instance.setValue (w.id, w.value);

    if (auto error = instance.prepare(); error.isNotEmpty())
        return error;

    // The render: the input, then as many frames of silence as the latency when compensating.
    const int latency = instance.latencySamples();
    const int skip = options.compensate ? latency : 0;
    const int inFrames = input.numFrames();
    const juce::int64 totalFrames = (juce::int64) inFrames + skip;
    const int channels = input.numChannels();

    juce::AudioBuffer<float> rendered (channels, (int) totalFrames);
    rendered.clear();
    std::vector<float> inScratch ((size_t) channels * (size_t) options.blockSize);
    std::vector<float> keyScratch ((size_t) options.blockSize);
    juce::Random blockRandom (1);

    report.sampleRate = input.sampleRate;
    report.latencySamples = latency;
    report.tailSeconds = instance.tailSeconds();
    report.hasMeter = ! instance.meterTaps().empty();

    size_t nextAutomation = 0;
    const auto started = juce::Time::getHighResolutionTicks();
    juce::int64 idleAt = 0;

    for (juce::int64 pos = 0; pos < totalFrames;)
    {
        while (nextAutomation < automation.size() && automation[nextAutomation].frame <= pos)
        {
            instance.setValue (automation[nextAutomation].id, automation[nextAutomation].value);
            ++nextAutomation;
        }

        juce::int64 frames = options.randomBlocks ? 1 + blockRandom.nextInt (options.blockSize) : options.blockSize;
        frames = std::min (frames, totalFrames - pos);
        if (nextAutomation < automation.size())
            frames = std::min (frames, automation[nextAutomation].frame - pos);
        const int n = (int) frames;

        const float* inputs[2] = {};
        float* outputs[2] = {};
        for (int ch = 0; ch < channels; ++ch)
        {
            float* in = inScratch.data() + (size_t) ch * (size_t) options.blockSize;
            for (int i = 0; i < n; ++i)
                in[i] = pos + i < inFrames ? input.buffer.getSample (ch, (int) (pos + i)) : 0.0f;
            inputs[ch] = in;
            outputs[ch] = rendered.getWritePointer (ch, (int) pos);
        }

        const float* keyChannel = nullptr;
        if (key.numChannels() > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto at = pos + i;
                float s = 0.0f;
                if (at < key.numFrames())
                    for (int ch = 0; ch < key.numChannels(); ++ch)
                        s += key.buffer.getSample (ch, (int) at) / (float) key.numChannels();
                keyScratch[(size_t) i] = s;
            }
            keyChannel = keyScratch.data();
        }

        instance.process (inputs, outputs, keyChannel, n);
        if (report.hasMeter)
            report.meter.add (instance.meterTaps().front(), n);

        pos += n;
        // Let the plug-in's own message queue run about every 10 ms of audio.
        if (pos >= idleAt)
        {
            instance.idle();
            idleAt = pos + (juce::int64) (0.01 * input.sampleRate);
        }
    }

    report.wallSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started);
    report.audioSeconds = (double) totalFrames / input.sampleRate;
    report.quality = qualityText (instance);

    AudioClip output;
    output.sampleRate = input.sampleRate;
    output.buffer.setSize (channels, inFrames);
    for (int ch = 0; ch < channels; ++ch)
        output.buffer.copyFrom (ch, 0, rendered, ch, skip, inFrames);

    report.input = SignalLevels::of (input.buffer);
    report.output = SignalLevels::of (output.buffer);

    if (options.stateOut.isNotEmpty())
        if (auto error = writeTextFile (fileArgument (options.stateOut), juce::JSON::toString (instance.saveState()));
            error.isNotEmpty())
            return error;

    if (auto error = writeFloatWavFile (fileArgument (options.output), output); error.isNotEmpty())
        return error;

    if (options.report.isNotEmpty())
        if (auto error = writeTextFile (fileArgument (options.report), juce::JSON::toString (report.toJson()));
            error.isNotEmpty())
            return error;
    return {};
}
