/*
 * Turns a loaded AAX bundle's recorded description into a JSON tree of juce::var objects, and
 * turns its parameters and presets into text tables. Each command first runs loadAndDescribe into
 * a LoadedPlugin, then reads what it needs from the bundle's classes and the collection's effects,
 * components, fields, properties and meters. Parameters, programs and presets come from a
 * HostedInstance at 48 kHz. It must be created before anything is read from it. Settings files the
 * plug-in moved aside while being read are appended to the caller's warnings.
 */
#include "HostCommands.h"

#include "CommandSupport.h"
#include "FourCCText.h"
#include "HostedInstance.h"
#include "PluginBundle.h"
#include "ParameterTable.h"

#include "framework/text/TextOfBytes.h"

namespace
{
// Known property ids get their short name; any other id is shown as its decimal number, so an id
// of 42 reads "42".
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

// These four properties hold four-character codes, so propertiesJson adds their text form beside
// the raw number.
bool isFourCCProperty (int32_t id)
{
    return id == AAX_eProperty_ManufacturerID || id == AAX_eProperty_ProductID
        || id == AAX_eProperty_PlugInID_Native || id == AAX_eProperty_PlugInID_AudioSuite;
}

juce::String stemFormatName (int32_t format)
{
    using namespace aax::StemFormat;
    // Searched in order; the first code equal to the format wins.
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
    // A format missing from the table is still described, by the index and channel count the aax
    // helpers derive from it.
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
    // Reached only by a value outside the listed kinds, which then gets an empty name.
    return {};
}

// The var holds the new DynamicObject by reference count. A name given twice keeps the later
// value, because setProperty overwrites.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (auto& [name, value] : properties)
        o->setProperty (name, value);
    return o;
}

// A null map yields an empty array. For example, a ProductID of 0x41424344 becomes value
// 1094861636 with text "ABCD", its bytes read from the highest down.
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
        // Only kinds that carry extra data get extra keys: a byte count, meter ids as text, or an
        // aux stem's format and name.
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
            o->setProperty ("name", textOfBytes (f.name));
        }
        fields.add (field);
    }

    juce::Array<juce::var> procedures;
    for (auto& p : c.procedures)
        procedures.add (object ({ { "properties", propertiesJson (p.properties) } }));

    // A component without a stem property is reported with the none format, so the JSON shows
    // "None" rather than omitting the key.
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
    // The value, its text and the default's text are asked of the live instance, so this runs only
    // after create() succeeded.
    return object ({ { "id", p.id },
                     { "name", p.name },
                     { "shortName", p.shortName },
                     { "unit", p.unit },
                     { "default", p.defaultValue },
                     { "defaultText", instance.valueText (p.id, p.defaultValue) },
                     { "value", instance.value (p.id) },
                     { "valueText", instance.currentValueText (p.id) },
                     { "steps", p.numberOfSteps },
                     { "type", p.type == aax::ParameterType::discrete ? "discrete" : "continuous" },
                     { "orientation", p.orientation },
                     { "automatable", p.automatable } });
}

} // namespace


//==============================================================================
ShownText describePlugin (const RunFiles& files, juce::var& description, std::vector<ShownText>& warnings)
{
    LoadedPlugin plugin;
    // On a load error, nothing has been written to description, so the caller's var stays as it
    // was.
    if (auto error = loadAndDescribe (files, plugin); error.isNotEmpty())
        return error;
    auto& [bundle, collection] = plugin;

    juce::Array<juce::var> classes;
    for (auto& c : bundle.classes())
        classes.add (object ({ { "id", c.classId }, { "name", juce::String (c.name) } }));

    juce::Array<juce::var> effects;
    for (auto& [effectId, effect] : collection.effects)
    {
        juce::StringArray names;
        for (auto& n : effect->names)
            names.add (textOfBytes (n));

        juce::Array<juce::var> resources, procedures, components, meters;
        for (auto& [type, file] : effect->resources)
            resources.add (object ({ { "type", type }, { "file", textOfBytes (file) } }));
        for (auto& [id, proc] : effect->procedures)
            procedures.add (id);
        for (auto* c : effect->components)
            components.add (componentJson (*c));
        for (auto& m : effect->meters)
            meters.add (object ({ { "id", fourCCText (m.id) }, { "name", textOfBytes (m.name) },
                                  { "properties", propertiesJson (m.properties) } }));

        auto effectJson = object ({ { "id", textOfBytes (effectId) },
                                    { "names", names },
                                    { "category", (int) effect->category },
                                    { "categoryHex", "0x" + juce::String::toHexString ((int) effect->category) },
                                    { "resources", resources },
                                    { "creationProcedures", procedures },
                                    { "components", components },
                                    { "meters", meters } });

        // Effects without a widest component are described without parameters or programs. An
        // instance that fails to create aborts the whole command, not just that effect.
        if (const auto* component = widestComponent (*effect))
        {
            HostedInstance instance (*effect, *component, 48000.0, false);
            if (auto error = instance.create(); error.isNotEmpty())
                return error;

            juce::Array<juce::var> parameters;
            for (auto& p : instance.parameters())
                parameters.add (parameterJson (instance, p));
            effectJson.getDynamicObject()->setProperty ("parameters", parameters);
            effectJson.getDynamicObject()->setProperty ("programs", instance.programNames());
            // Taken after parameters and program names were read, so files moved aside during
            // those reads are reported too.
            instance.takeMovedAsideNotices (warnings);
        }
        effects.add (effectJson);
    }

    juce::StringArray packageNames;
    for (auto& n : collection.packageNames)
        packageNames.add (textOfBytes (n));

    // Assigned only once every effect succeeded, so a failure part way leaves description
    // untouched.
    description = object ({ { "manufacturer", textOfBytes (collection.manufacturerName) },
                            { "packageNames", packageNames },
                            { "packageVersion", (int) collection.packageVersion },
                            { "classes", classes },
                            { "effects", effects } });
    return {};
}


//==============================================================================
namespace
{
/** An instance of the bundle's widest component, for the commands that only look at it. */
ShownText makeInstance (const RunFiles& files, LoadedPlugin& plugin, std::unique_ptr<HostedInstance>& instance)
{
    if (auto error = loadAndDescribe (files, plugin); error.isNotEmpty())
        return error;
    // Only the collection's first effect is looked at by params and presets.
    const auto& effect = *plugin.collection.effects.front().second;
    const auto* component = widestComponent (effect);
    if (component == nullptr)
        return "the plug-in described no component";
    // The instance is kept in the caller's pointer so it lives as long as the caller needs it,
    // next to the plugin it was made from.
    instance = std::make_unique<HostedInstance> (effect, *component, 48000.0, false);
    return instance->create();
}
} // namespace

ShownText listParameters (const RunFiles& files, juce::String& table, std::vector<ShownText>& warnings)
{
    LoadedPlugin plugin;
    // Declared after plugin, so it is destroyed first, before the bundle it was made from.
    std::unique_ptr<HostedInstance> instance;
    if (auto error = makeInstance (files, plugin, instance); error.isNotEmpty())
        return error;
    table = ParameterTable::of (*instance).toText();
    instance->takeMovedAsideNotices (warnings);
    return {};
}

ShownText listPresets (const RunFiles& files, juce::String& table, std::vector<ShownText>& warnings)
{
    LoadedPlugin plugin;
    std::unique_ptr<HostedInstance> instance;
    if (auto error = makeInstance (files, plugin, instance); error.isNotEmpty())
        return error;
    // Read before the warnings are taken, so a user-preset file moved aside during this read is
    // reported.
    const auto presets = selectablePresets (*instance);
    // A damaged file of user presets is moved aside as they are read: its presets are not listed.
    instance->takeMovedAsideNotices (warnings);
    // The column fits the last preset's number and never narrower than the two letters of "No".
    // For example, presets numbered up to 128 give width 3 and the header " No  Preset".
    const int width = juce::jmax (2, juce::String (presets.empty() ? 0 : presets.back().first).length());
    table = juce::String ("No").paddedLeft (' ', width) + "  Preset\n";
    for (auto& [number, name] : presets)
        table << juce::String (number).paddedLeft (' ', width) << "  " << shownPresetName (name).text() << "\n";
    return {};
}
