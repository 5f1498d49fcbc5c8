/*
 * Keeps, in the order described, everything a bundle describes through the description interfaces.
 * Each level owns what it hands out: the collection owns its effect descriptors, each effect owns
 * its component descriptors and maps, and each component owns its maps, so pointers returned to
 * the bundle stay valid while the collection lives. The bundle passes those objects back through
 * addEffect, addComponent, addProcessProc and addMeterDescription, which cast them back to their
 * recorded types. The description host answers only the stem-format feature and counts
 * acquisitions and releases so a caller can check they balance.
 */
#include "platform/aax/RecordingCollection.h"

namespace aax
{
// Every map and descriptor a bundle passes back was handed out here, so the casts below are safe.
static const RecordedPropertyMap* recorded (const PropertyMap* map)
{
    // A null map stays null through static_cast, so procedures and meters may record no
    // properties.
    return static_cast<const RecordedPropertyMap*> (map);
}

void RecordedPropertyMap::addProperty (int32_t property, int32_t value)
{
    // Linear search: adding a property again overwrites its value in place, so it keeps its first
    // position in entries.
    for (auto& entry : entries)
        if (entry.first == property)
        {
            entry.second = value;
            return;
        }
    entries.emplace_back (property, value);
}

bool RecordedPropertyMap::getProperty (int32_t property, int32_t& value) const
{
    for (auto& entry : entries)
        if (entry.first == property)
        {
            value = entry.second;
            return true;
        }
    return false;
}

int32_t RecordedPropertyMap::get (int32_t property, int32_t fallback) const
{
    // getProperty leaves fallback untouched when the property is absent, so it is returned as is:
    // get (51, StemFormat::none) on an empty map gives StemFormat::none.
    getProperty (property, fallback);
    return fallback;
}

bool RecordedPropertyMap::has (int32_t property) const
{
    int32_t ignored;
    return getProperty (property, ignored);
}

//==============================================================================
static RecordedField field (int32_t index, FieldKind kind, uint32_t bytes = 0)
{
    RecordedField f;
    f.index = index;
    f.kind = kind;
    f.bytes = bytes;
    return f;
}

void RecordedComponent::setField (RecordedField f)
{
    // A field index described again replaces the earlier field, whatever its kind, but keeps the
    // earlier position.
    for (auto& existing : fields)
        if (existing.index == f.index)
        {
            existing = std::move (f);
            return;
        }
    fields.push_back (std::move (f));
}

void RecordedComponent::addAudioIn (int32_t index) { setField (field (index, FieldKind::audioIn)); }
void RecordedComponent::addAudioOut (int32_t index) { setField (field (index, FieldKind::audioOut)); }
void RecordedComponent::addAudioBufferLength (int32_t index) { setField (field (index, FieldKind::bufferLength)); }
void RecordedComponent::addSideChainIn (int32_t index) { setField (field (index, FieldKind::sideChainIn)); }

void RecordedComponent::addDataInPort (int32_t index, uint32_t bytes)
{
    setField (field (index, FieldKind::dataInPort, bytes));
}

void RecordedComponent::addPrivateData (int32_t index, uint32_t bytes)
{
    setField (field (index, FieldKind::privateData, bytes));
}

void RecordedComponent::addMeters (int32_t index, const int32_t* meterIds, uint32_t count)
{
    auto f = field (index, FieldKind::meterTaps);
    // The ids are copied, so the bundle's array need not outlive the call; a count of zero records
    // an empty list.
    f.meterIds.assign (meterIds, meterIds + count);
    setField (std::move (f));
}

void RecordedComponent::addAuxOutputStem (int32_t index, int32_t stemFormat, const char* name)
{
    auto f = field (index, FieldKind::auxOutputStem);
    f.stemFormat = stemFormat;
    // A null name is recorded as an empty string, because constructing std::string from null is
    // undefined.
    f.name = name != nullptr ? name : "";
    setField (std::move (f));
}

void RecordedComponent::addProcessProc (ProcessProc proc, PropertyMap* properties)
{
    procedures.push_back ({ proc, recorded (properties) });
}

PropertyMap* RecordedComponent::newPropertyMap()
{
    maps.push_back (std::make_unique<RecordedPropertyMap>());
    return maps.back().get();
}

const RecordedField* RecordedComponent::findField (FieldKind kind) const
{
    for (auto& f : fields)
        if (f.kind == kind)
            return &f;
    return nullptr;
}

int32_t RecordedComponent::property (int32_t id, int32_t fallback) const
{
    // Only the last process procedure counts. A component with no procedure, or whose last
    // procedure has no map, reports fallback for every id.
    if (procedures.empty() || procedures.back().properties == nullptr)
        return fallback;
    return procedures.back().properties->get (id, fallback);
}

//==============================================================================
ComponentDescriptor* RecordedEffect::newComponentDescriptor()
{
    // A limit of 1 hands out one descriptor, drops componentsLeft to 0 and returns null from then
    // on. A negative limit is never decremented, so it never runs out.
    if (componentsLeft == 0)
        return nullptr;
    if (componentsLeft > 0)
        --componentsLeft;
    // Counts every descriptor handed out, including any the bundle never passes to addComponent.
    ++componentDescriptorsHandedOut;
    ownedComponents.push_back (std::make_unique<RecordedComponent>());
    return ownedComponents.back().get();
}

void RecordedEffect::addComponent (ComponentDescriptor* component)
{
    components.push_back (static_cast<const RecordedComponent*> (component));
}

void RecordedEffect::addName (const char* name) { names.emplace_back (name); }
// Bits accumulate: adding eq then effect gives 0x2001.
void RecordedEffect::addCategory (uint32_t categoryBits) { category |= categoryBits; }

void RecordedEffect::addMeterDescription (int32_t meterId, const char* name, PropertyMap* properties)
{
    meters.push_back ({ meterId, name, recorded (properties) });
}

void RecordedEffect::addResourceInfo (int32_t resourceType, const char* fileName)
{
    resources.emplace_back (resourceType, fileName);
}

// Registering the same procedure id again replaces the earlier creation procedure.
void RecordedEffect::addProcedure (int32_t procedureId, CreationProc proc) { procedures[procedureId] = proc; }

PropertyMap* RecordedEffect::newPropertyMap()
{
    maps.push_back (std::make_unique<RecordedPropertyMap>());
    return maps.back().get();
}

const RecordedComponent* RecordedEffect::findComponent (int32_t inputStemFormat, int32_t outputStemFormat) const
{
    // Returns the first match in the order components were added. Both formats come from
    // property(), so a component without procedures reports StemFormat::none and matches a request
    // for none/none.
    for (auto* c : components)
        if (c->property (AAX_eProperty_InputStemFormat, StemFormat::none) == inputStemFormat
            && c->property (AAX_eProperty_OutputStemFormat, StemFormat::none) == outputStemFormat)
            return c;
    return nullptr;
}

//==============================================================================
class RecordingDescriptionHost::Info final : public FeatureInfo
{
public:
    explicit Info (RecordingDescriptionHost& h) : owner (h) {}
    int32_t supportLevel() const override { return owner.level; }
    const PropertyMap* properties() const override { return &owner.formats; }
    // Nothing is freed here. Each Info lives in infos until the host is destroyed, and the counter
    // lets a caller compare released with acquired.
    void release() override { ++owner.released; }

private:
    RecordingDescriptionHost& owner;
};

RecordingDescriptionHost::RecordingDescriptionHost (int32_t supportLevel, std::map<int32_t, int32_t> formatSupport)
    : level (supportLevel)
{
    // Each format code becomes a property id whose value is that format's support answer.
    for (auto& [format, support] : formatSupport)
        formats.addProperty (format, support);
}

RecordingDescriptionHost::~RecordingDescriptionHost() = default;

FeatureInfo* RecordingDescriptionHost::acquireFeatureInfo (uint32_t featureId)
{
    // Any other feature id gets null, the way a host reports a feature it knows nothing of.
    if (featureId != featureStemFormat)
        return nullptr;
    ++acquired;
    infos.push_back (std::make_unique<Info> (*this));
    return infos.back().get();
}

//==============================================================================
RecordingCollection::RecordingCollection (DescriptionHost* h, int effectLimit, int componentLimitPerEffect)
    : host (h), effectsLeft (effectLimit), componentLimit (componentLimitPerEffect)
{
}

EffectDescriptor* RecordingCollection::newDescriptor()
{
    // The same limit rule as newComponentDescriptor. Each new effect receives the per-effect
    // component limit.
    if (effectsLeft == 0)
        return nullptr;
    if (effectsLeft > 0)
        --effectsLeft;
    ownedEffects.push_back (std::make_unique<RecordedEffect> (componentLimit));
    return ownedEffects.back().get();
}

void RecordingCollection::addEffect (const char* effectId, EffectDescriptor* effect)
{
    // The id is copied into a std::string; the effect pointer stays owned by ownedEffects.
    effects.emplace_back (effectId, static_cast<const RecordedEffect*> (effect));
}

void RecordingCollection::setManufacturerName (const char* name) { manufacturerName = name; }
void RecordingCollection::addPackageName (const char* name) { packageNames.emplace_back (name); }
void RecordingCollection::setPackageVersion (uint32_t version) { packageVersion = version; }
} // namespace aax
