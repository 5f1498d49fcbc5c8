/*
 * Hosts one plug-in instance built from a recorded effect and component, passing itself to the
 * instance as its host. create() makes and initialises the instance and lists its parameters.
 * prepare() wires the algorithm context's fields to buffers this object owns, and process() fills
 * in each block's pointers before running the component's last procedure. Parameters are read and
 * written as normalised values by id, with the plug-in converting to and from text; state is a var
 * of those values plus base64 chunks. Calls that use the instance need create() to have made it,
 * and process() needs prepare() first.
 */
#include "HostedInstance.h"

#include "FourCCText.h"

#include "HostOptions.h"

#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

HostedInstance::HostedInstance (const aax::RecordedEffect& e, const aax::RecordedComponent& c, double sampleRate_, bool offline_)
    : effect (e), component (c), rate (sampleRate_), offline (offline_)
{
    // Channel counts come from the component's stem formats; a format the component does not state
    // reads as StemFormat::none.
    numInputs = aax::stemFormatChannels (inputStemFormat());
    numOutputs = aax::stemFormatChannels (outputStemFormat());
}

HostedInstance::~HostedInstance()
{
    // create() can fail before any instance exists, so there may be nothing to release.
    if (plugin == nullptr)
        return;
    // uninitialize is only paired with an initialize that succeeded; an instance whose initialise
    // failed is still released.
    if (initialised)
        plugin->uninitialize();
    plugin->release();
}

int32_t HostedInstance::inputStemFormat() const
{
    return component.property (AAX_eProperty_InputStemFormat, aax::StemFormat::none);
}

int32_t HostedInstance::outputStemFormat() const
{
    return component.property (AAX_eProperty_OutputStemFormat, aax::StemFormat::none);
}

ShownText HostedInstance::create()
{
    // The instance comes from the effect's registered parameter-creation procedure, and process()
    // later needs at least one component procedure, so both are checked before anything is made.
    auto proc = effect.procedures.find (aax::procCreateEffectParameters);
    if (proc == effect.procedures.end() || proc->second == nullptr)
        return "the plug-in registered no way to create an instance";
    if (component.procedures.empty())
        return "the plug-in's component has no process procedure";

    plugin = static_cast<aax::EffectInstance*> (proc->second());
    if (plugin == nullptr)
        return "the plug-in failed to create an instance";

    if (const auto result = plugin->initialize (this); result != AAX_SUCCESS)
        return "the plug-in failed to initialise (error " + ShownText::number (result) + ")";
    initialised = true;

    // A parameter whose record the plug-in refuses is left out, so params can hold fewer entries
    // than numberOfParameters() and indices need not match.
    for (int32_t i = 0; i < plugin->numberOfParameters(); ++i)
    {
        aax::HostParameterRecord r;
        if (plugin->parameterRecord (i, r) != AAX_SUCCESS)
            continue;
        params.push_back ({ textOfBytes (r.id), textOfBytes (r.name), textOfBytes (r.shortName), textOfBytes (r.unit),
                            r.defaultValue, r.numberOfSteps, r.type,
                            r.orientation, r.automatable });
    }
    // controls starts with each parameter's value as the fresh instance reports it; setValue and
    // postParameterValue keep it current afterwards.
    for (auto& p : params)
        controls[p.id] = value (p.id);
    return {};
}

//==============================================================================
const HostedInstance::Parameter* HostedInstance::findParameter (const juce::String& id) const
{
    // A linear search by exact id. Later calls hold the returned pointer, so params must not grow
    // after create().
    for (auto& p : params)
        if (p.id == id)
            return &p;
    return nullptr;
}

ShownText HostedInstance::valueFromText (const juce::String& id, const juce::String& text, double& v) const
{
    if (findParameter (id) == nullptr)
        return "unknown parameter id '" + shownName (id) + "' (" + hostCommand() + " params lists the ids)";
    // The plug-in writes v; on failure v is left as the plug-in left it and only the message
    // counts.
    if (plugin->parameterValueFromString (id.toRawUTF8(), text.toRawUTF8(), v) != AAX_SUCCESS)
        return "parameter " + shownText (id) + " (" + shownText (findParameter (id)->name) + ") cannot read the value '" + shownName (text) + "'";
    return {};
}

juce::String HostedInstance::valueText (const juce::String& id, double v) const
{
    // The buffer is zeroed and strnlen is bounded by its size, so a value text that fills all 256
    // bytes without a terminator is still read within the buffer.
    char text[256] = {};
    if (plugin->parameterValueString (id.toRawUTF8(), v, text, (int32_t) sizeof (text)) != AAX_SUCCESS)
        return {};
    return textOfBytes (text, strnlen (text, sizeof (text)));
}

juce::String HostedInstance::currentValueText (const juce::String& id) const
{
    return valueText (id, value (id));
}

double HostedInstance::value (const juce::String& id) const
{
    // The call's result is not checked: v starts at 0.0, and that is what is returned if the
    // plug-in does not write it.
    double v = 0.0;
    plugin->parameterNormalizedValue (id.toRawUTF8(), v);
    return v;
}

AAX_Result HostedInstance::setValue (const juce::String& id, double v)
{
    // controls changes only when the plug-in accepts the value, so it never records a refused
    // write.
    const auto result = plugin->setParameterNormalizedValue (id.toRawUTF8(), v);
    if (result == AAX_SUCCESS)
        controls[id] = v;
    return result;
}

juce::StringArray HostedInstance::programNames() const
{
    juce::StringArray names;
    // A name is taken whole, not cut where a buffer ends: two long names alike at their start stay
    // apart, and a message cuts a name only as it shows it (shownPresetName). A buffer left
    // nearly full (a character that did not fit is left out whole) is asked again, larger.
    constexpr size_t mostBytes = 1 << 16;
    std::vector<char> text (256);
    for (int32_t i = 0; i < plugin->numberOfPrograms(); ++i)
    {
        size_t length = 0;
        for (;;)
        {
            // Zeroing before each ask means strnlen finds where the plug-in's text ends, even when
            // the buffer is reused after a longer name.
            std::fill (text.begin(), text.end(), '\0');
            plugin->programName (i, text.data(), (int32_t) text.size());
            length = strnlen (text.data(), text.size());
            // With 256 bytes, a name of 251 bytes or fewer ends the asking; a longer one grows the
            // buffer to 1024, 4096, 16384 and then 65536, where the asking stops whatever the
            // length.
            if (length + 4 < text.size() || text.size() >= mostBytes)
                break;
            text.resize (text.size() * 4);
        }
        names.add (textOfBytes (text.data(), length));
    }
    return names;
}

int HostedInstance::currentProgram() const { return plugin->currentProgram(); }
AAX_Result HostedInstance::setProgram (int index) { return plugin->setCurrentProgram (index); }

//==============================================================================
std::vector<std::pair<int32_t, juce::MemoryBlock>> HostedInstance::chunks()
{
    std::vector<std::pair<int32_t, juce::MemoryBlock>> list;
    for (int32_t i = 0; i < plugin->numberOfChunks(); ++i)
    {
        int32_t id = 0;
        uint32_t bytes = 0;
        // A chunk is left out whenever its id, its size or its bytes cannot be read; the list
        // holds only whole chunks.
        if (plugin->chunkIdFromIndex (i, id) != AAX_SUCCESS || plugin->chunkSize (id, bytes) != AAX_SUCCESS)
            continue;
        juce::MemoryBlock data (bytes);
        // The block is sized to the reported bytes, and the plug-in is asked for exactly that
        // many.
        if (plugin->getChunk (id, data.getData(), bytes) == AAX_SUCCESS)
            list.emplace_back (id, std::move (data));
    }
    return list;
}

juce::var HostedInstance::saveState()
{
    // This local object shadows the member controls; the values come fresh from the plug-in, not
    // from the member map.
    auto* controls = new juce::DynamicObject();
    for (auto& p : params)
        controls->setProperty (p.id, value (p.id));

    juce::Array<juce::var> chunkList;
    for (auto& [id, data] : chunks())
    {
        auto* chunk = new juce::DynamicObject();
        // Each chunk id is stored as four-character text so the state reads as JSON; restoreState
        // turns it back with fourCCFromText.
        chunk->setProperty ("id", fourCCText (id));
        chunk->setProperty ("data", juce::Base64::toBase64 (data.getData(), data.getSize()));
        chunkList.add (chunk);
    }

    auto* state = new juce::DynamicObject();
    state->setProperty ("controls", controls);
    state->setProperty ("chunks", chunkList);
    return state;
}

ShownText HostedInstance::restoreState (const juce::var& state, Unrestored& unrestored)
{
    // Both keys must be present with the right types; a state lacking either changes nothing.
    const auto* chunks = state["chunks"].getArray();
    auto* controls = state["controls"].getDynamicObject();
    if (chunks == nullptr || controls == nullptr)
        return "it is not a kestrum-host state";

    // Chunks are applied before any control, so where a chunk also carries a parameter's value,
    // the control set afterwards is the one left in place.
    for (auto& chunk : *chunks)
    {
        const auto id = fourCCFromText (chunk["id"].toString());
        juce::MemoryOutputStream data;
        // An id of 0 counts as unreadable. Returning here leaves the chunks before it already set,
        // and no control applied.
        if (id == 0 || ! juce::Base64::convertFromBase64 (data, chunk["data"].toString()))
            return "it holds an unreadable chunk";
        // A chunk the plug-in refuses does not stop the restore; it is named with its size and
        // error code for the caller to report.
        if (const auto result = plugin->setChunk (id, data.getData(), (uint32_t) data.getDataSize()); result != AAX_SUCCESS)
            unrestored.refusedChunks.push_back ("'" + shownName (chunk["id"].toString()) + "' (" + ShownText::number ((int) data.getDataSize())
                                                + " bytes, error " + ShownText::number (result) + ")");
    }

    // A control is a normalised value: anything else is left out or brought within 0 to 1 and
    // named, never read as whatever number JUCE makes of it.
    for (auto& control : controls->getProperties())
    {
        const auto id = control.name.toString();
        const auto* parameter = findParameter (id);
        if (parameter == nullptr)
        {
            // An id this instance does not have is kept by name and otherwise ignored.
            unrestored.unknownControls.add (id);
            continue;
        }
        const auto& v = control.value;
        const auto named = shownText (id) + " (" + shownText (parameter->name) + ") holds ";
        if (! (v.isInt() || v.isInt64() || v.isDouble()))
        {
            // A string is shown in quotes as it stands; any other non-number (bool, array, object)
            // is shown as its JSON text.
            unrestored.notNumbers.push_back (named + (v.isString() ? "'" + shownName (v.toString()) + "'" : shownName (juce::JSON::toString (v, true))));
            continue;
        }
        const auto number = (double) v;
        const auto kept = std::clamp (number, 0.0, 1.0);
        // Only a clamped value is reported. For example, 1.5 gives kept 1.0, reported as set to 1
        // together with the plug-in's text for 1.0 and its unit; 0.25 is set unchanged with no
        // report.
        if (kept != number)
            unrestored.clamped.push_back (named + ShownText::number (number) + ", beyond 0 to 1; it was set to " + ShownText::number ((int) kept)
                                          + " (" + shownText (valueText (id, kept) + (parameter->unit.isNotEmpty() ? " " + parameter->unit : juce::String()))
                                          + ")");
        setValue (id, kept);
    }
    return {};
}

//==============================================================================
void HostedInstance::postPacket (int32_t field, const void* data, uint32_t bytes)
{
    const std::lock_guard<std::mutex> lock (packetLock);
    // Packets are kept per field, and a later post to a field replaces an earlier one the audio
    // side has not yet taken, so only the latest reaches the plug-in.
    auto& packet = pendingPackets[field];
    packet.assign (static_cast<const char*> (data), static_cast<const char*> (data) + bytes);
}

void HostedInstance::postParameterValue (const char* id, double normalisedValue)
{
    const auto name = textOfBytes (id);
    // Only ids the instance knows go into controls; any other id is dropped.
    if (findParameter (name) != nullptr)
        controls[name] = normalisedValue;
}

ShownText HostedInstance::prepare (int largestBlock)
{
    // The context is wired once before the priming block so that process() has fields to fill.
    // With no usable block size, no priming block runs and the result of that first setup is
    // returned.
    if (auto error = setUpFields(); error.isNotEmpty() || largestBlock <= 0)
        return error;

    // A real host tells the plug-in its largest block before audio begins. Here the only word for
    // it is a block of that size, on which the plug-in prepares itself again if it must; doing so
    // in the middle of a render would drop what it holds. So one block of silence of that size
    // goes first, with the host's bypass on (as a fresh instance starts, fading in from bypass),
    // and the setup made again leaves no trace of it.
    const bool hasBypass = findParameter (bypassId) != nullptr;
    // The bypass value in place before priming is kept so that it can be put back afterwards.
    const double bypass = hasBypass ? value (bypassId) : 0.0;
    if (hasBypass)
        setValue (bypassId, 1.0);
    // Every buffer holds at least one channel, so the pointer arrays are never empty even for a
    // component with no inputs or outputs.
    std::vector<float> silence ((size_t) std::max (numInputs, 1) * (size_t) largestBlock);
    std::vector<float> scratch ((size_t) std::max (numOutputs, 1) * (size_t) largestBlock);
    std::vector<const float*> in ((size_t) std::max (numInputs, 1));
    std::vector<float*> out ((size_t) std::max (numOutputs, 1));
    for (size_t ch = 0; ch < in.size(); ++ch)
        in[ch] = silence.data() + ch * (size_t) largestBlock;
    for (size_t ch = 0; ch < out.size(); ++ch)
        out[ch] = scratch.data() + ch * (size_t) largestBlock;
    process (in.data(), out.data(), nullptr, largestBlock);
    // The switch set back is posted to the bypass port, which the first block takes up.
    if (hasBypass)
        setValue (bypassId, bypass);
    return setUpFields();
}

ShownText HostedInstance::setUpFields()
{
    // fields, taps and the context's slots are rebuilt from scratch on each call, which is what
    // lets prepare() clear the priming block's traces.
    fields.clear();
    fields.reserve (component.fields.size());
    taps.clear();

    for (auto& description : component.fields)
    {
        // The index is checked here because it is used directly to index context.fields below.
        if (description.index < 0 || description.index >= aax::maxContextFields)
            return "the plug-in's component has a field out of range";

        Field f;
        f.description = &description;
        switch (description.kind)
        {
            case aax::FieldKind::dataInPort:
            case aax::FieldKind::privateData:
                // The count is the byte size rounded up and divided by 8: a field of 13 bytes
                // gives 2, of 16 gives 2, of 17 gives 3.
                f.block.assign ((description.bytes + 7) / 8, 0);
                break;
            case aax::FieldKind::audioIn:
                f.inputs.assign ((size_t) numInputs, nullptr);
                break;
            case aax::FieldKind::audioOut:
                f.outputs.assign ((size_t) numOutputs, nullptr);
                break;
            case aax::FieldKind::auxOutputStem:
                f.outputs.assign ((size_t) aax::stemFormatChannels (description.stemFormat), nullptr);
                break;
            case aax::FieldKind::meterTaps:
                taps.assign (description.meterIds.size(), 0.0f);
                break;
            case aax::FieldKind::bufferLength:
            case aax::FieldKind::sideChainIn:
                break;
        }
        fields.push_back (std::move (f));
    }

    // Slots are set only after every field has been pushed, so each pointer refers to a field in
    // its final place in the vector.
    for (auto& f : fields)
    {
        auto& slot = context.fields[f.description->index];
        switch (f.description->kind)
        {
            case aax::FieldKind::audioIn: slot = f.inputs.data(); break;
            case aax::FieldKind::audioOut:
            case aax::FieldKind::auxOutputStem: slot = f.outputs.data(); break;
            case aax::FieldKind::bufferLength: slot = &bufferLength; break;
            case aax::FieldKind::dataInPort:
            case aax::FieldKind::privateData: slot = f.block.data(); break;
            case aax::FieldKind::meterTaps: slot = taps.data(); break;
            case aax::FieldKind::sideChainIn: slot = &sidechainChannel; break;
        }

        // Only private data is handed to the plug-in to reset; a data port's block stays zeroed
        // until a packet is copied into it.
        if (f.description->kind == aax::FieldKind::privateData)
            if (const auto result = plugin->resetFieldData (f.description->index, f.block.data(), f.description->bytes);
                result != AAX_SUCCESS)
                return "the plug-in failed to set up its processing (error " + ShownText::number (result) + ")";
    }
    return {};
}

void HostedInstance::process (const float* const* inputs, float* const* outputs, const float* sidechain, int frames)
{
    // Packets posted meanwhile by the main thread (an editor's bypass) wait for the next block
    // rather than hold this one up.
    if (std::unique_lock<std::mutex> lock (packetLock, std::try_to_lock); lock.owns_lock())
    {
        // A packet is copied only into a data-in port with the same index, cut to that field's
        // size; a packet for any other field is dropped when the map is cleared.
        for (auto& [index, packet] : pendingPackets)
            for (auto& f : fields)
                if (f.description->index == index && f.description->kind == aax::FieldKind::dataInPort)
                    std::memcpy (f.block.data(), packet.data(), std::min (packet.size(), (size_t) f.description->bytes));
        pendingPackets.clear();
    }

    size_t aux = 0;
    for (auto& f : fields)
    {
        switch (f.description->kind)
        {
            case aax::FieldKind::audioIn:
                // The caller's channel pointers may change from block to block, so they are copied
                // each time into the field's array, whose address is what the context slot holds.
                std::copy (inputs, inputs + numInputs, f.inputs.begin());
                break;
            case aax::FieldKind::audioOut:
                std::copy (outputs, outputs + numOutputs, f.outputs.begin());
                break;
            case aax::FieldKind::auxOutputStem:
                // Nothing listens to auxiliary outputs here; they get scratch space.
                if (auxOutputs.size() <= aux)
                    auxOutputs.resize (aux + 1);
                // The scratch space is reused across blocks and resized to channels times frames,
                // so the per-channel pointers are set again on every block.
                auxOutputs[aux].resize (f.outputs.size() * (size_t) frames);
                for (size_t ch = 0; ch < f.outputs.size(); ++ch)
                    f.outputs[ch] = auxOutputs[aux].data() + ch * (size_t) frames;
                ++aux;
                break;
            default:
                break;
        }
    }

    // These members are what the bufferLength and sideChainIn slots point at, so they must be set
    // before the procedure runs; the sidechain may be null, as it is for the priming block.
    bufferLength = frames;
    sidechainChannel = sidechain;
    aax::AlgorithmContext* const instances[] = { &context };
    // The last procedure the component registered processes the block, with this single context as
    // the only instance.
    component.procedures.back().proc (instances, instances + 1);
}

double HostedInstance::tailSeconds() const { return plugin->tailLengthSeconds(); }
void HostedInstance::idle() { plugin->idle(); }

juce::String HostedInstance::processingQuality() const
{
    char text[256] = {};
    if (plugin->processingQuality (text, (int32_t) sizeof (text)) != AAX_SUCCESS)
        return {};
    return textOfBytes (text, strnlen (text, sizeof (text)));
}

void HostedInstance::takeMovedAsideNotices (std::vector<ShownText>& warnings)
{
    // All four buffers are the same size, and that one size is passed for each.
    std::vector<char> original (PATH_MAX), keptAs (PATH_MAX), lockRefusal (PATH_MAX), why (PATH_MAX);
    bool judged = true;
    const auto bytes = [] (const std::vector<char>& text) { return std::string (text.data(), strnlen (text.data(), text.size())); };
    // The plug-in keeps a bounded number; the bound here only guards against one that does not.
    for (int n = 0; n < 100 && plugin->takeMovedAsideFile (original.data(), keptAs.data(), lockRefusal.data(), why.data(), judged, (int32_t) original.size()); ++n)
    {
        const auto originalPath = bytes (original);
        // With no file named, why no settings are saved at all.
        if (lockRefusal[0] != 0 && originalPath.empty())
        {
            warnings.push_back (shownText (lockRefusal.data()));
            continue;
        }
        // Named by the file it is about: the lock's, or a settings file reached through a link
        // the plug-in does not follow.
        const std::string lockName = "/.settings.lock";
        // A path counts as the lock when it ends in "/.settings.lock"; any other refused path is
        // taken to be the settings file itself.
        const bool isLock = originalPath.size() >= lockName.size() && originalPath.compare (originalPath.size() - lockName.size(), lockName.size(), lockName) == 0;
        if (lockRefusal[0] != 0 && ! isLock)
        {
            warnings.push_back ("the plug-in cannot use its settings file '" + shownPath (originalPath) + "': it " + shownText (lockRefusal.data())
                                + ", so the plug-in saves no settings until it is repaired or removed");
            continue;
        }
        if (lockRefusal[0] != 0)
        {
            warnings.push_back ("the plug-in cannot take its settings lock '" + shownPath (originalPath) + "': it "
                                + shownText (lockRefusal.data()) + ", so the plug-in saves no settings until it is repaired or removed");
            continue;
        }
        auto file = "the plug-in could not read its settings file '" + shownPath (originalPath) + "'";
        // The reason goes in brackets only when the plug-in gave one for a file it judged; when it
        // did not judge the file, the reason is given after a colon instead.
        if (why[0] != 0 && judged)
            file += " (it " + shownText (why.data()) + ")";
        if (! judged)
            warnings.push_back (file + ": it " + shownText (why.data()) + "; the plug-in reads nothing from it and saves "
                                       "nothing to it until it is replaced or removed");
        else if (keptAs[0] == 0)
            warnings.push_back (file + " and could not move it aside (the file or its folder is read-only, or every name "
                                       "beside it is taken): the plug-in reads nothing from it and saves nothing to it "
                                       "until the file is repaired, moved or removed");
        else
            warnings.push_back (file + " and moved it aside: its bytes are kept as '" + shownPath (bytes (keptAs)) + "', and the plug-in starts that file anew");
    }
}
