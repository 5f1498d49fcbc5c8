#pragma once
// A host-side collection that keeps everything a bundle describes into it, in the order described:
// what kestrum-host prints and instantiates from, and what tests inspect.

#include "platform/aax/AaxDescription.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace aax
{
class RecordedPropertyMap final : public PropertyMap
{
public:
    void addProperty (int32_t property, int32_t value) override;
    bool getProperty (int32_t property, int32_t& value) const override;

    /** The value, or fallback when the map does not hold the property. */
    int32_t get (int32_t property, int32_t fallback = 0) const;
    bool has (int32_t property) const;

    /** Properties in the order they were added; a property added again keeps its first place. */
    std::vector<std::pair<int32_t, int32_t>> entries;
};

struct RecordedField
{
    int32_t index = 0;
    FieldKind kind = FieldKind::privateData;
    uint32_t bytes = 0;            ///< data-in ports and private data
    std::vector<int32_t> meterIds; ///< meter taps
    int32_t stemFormat = 0;        ///< aux output stems
    std::string name;              ///< aux output stems
};

class RecordedComponent final : public ComponentDescriptor
{
public:
    void addAudioIn (int32_t field) override;
    void addAudioOut (int32_t field) override;
    void addAudioBufferLength (int32_t field) override;
    void addDataInPort (int32_t field, uint32_t bytes) override;
    void addPrivateData (int32_t field, uint32_t bytes) override;
    void addMeters (int32_t field, const int32_t* meterIds, uint32_t count) override;
    void addSideChainIn (int32_t field) override;
    void addAuxOutputStem (int32_t field, int32_t stemFormat, const char* name) override;
    void addProcessProc (ProcessProc proc, PropertyMap* properties) override;
    PropertyMap* newPropertyMap() override;

    struct Procedure
    {
        ProcessProc proc = nullptr;
        const RecordedPropertyMap* properties = nullptr;
    };

    /** The first field of that kind, or null. */
    const RecordedField* findField (FieldKind kind) const;

    /** A property of the last process procedure (the one with the default plug-in ids). */
    int32_t property (int32_t id, int32_t fallback = 0) const;

    /** One per field index, in the order first described; describing an index again replaces it. */
    std::vector<RecordedField> fields;
    std::vector<Procedure> procedures;

private:
    void setField (RecordedField f);

    std::vector<std::unique_ptr<RecordedPropertyMap>> maps;
};

class RecordedEffect final : public EffectDescriptor
{
public:
    explicit RecordedEffect (int componentLimit) : componentsLeft (componentLimit) {}

    ComponentDescriptor* newComponentDescriptor() override;
    void addComponent (ComponentDescriptor* component) override;
    void addName (const char* name) override;
    void addCategory (uint32_t categoryBits) override;
    void addMeterDescription (int32_t meterId, const char* name, PropertyMap* properties) override;
    void addResourceInfo (int32_t resourceType, const char* fileName) override;
    void addProcedure (int32_t procedureId, CreationProc proc) override;
    PropertyMap* newPropertyMap() override;

    struct Meter
    {
        int32_t id = 0;
        std::string name;
        const RecordedPropertyMap* properties = nullptr;
    };

    /** The component whose main stem formats are these, or null. */
    const RecordedComponent* findComponent (int32_t inputStemFormat, int32_t outputStemFormat) const;

    std::vector<std::string> names;
    uint32_t category = 0;
    std::vector<Meter> meters;
    std::vector<std::pair<int32_t, std::string>> resources;
    std::map<int32_t, CreationProc> procedures;
    std::vector<const RecordedComponent*> components; ///< in the order added to the effect
    int componentDescriptorsHandedOut = 0;

private:
    int componentsLeft;
    std::vector<std::unique_ptr<RecordedComponent>> ownedComponents;
    std::vector<std::unique_ptr<RecordedPropertyMap>> maps;
};

/** Host description services that answer the stem-format feature. */
class RecordingDescriptionHost final : public DescriptionHost
{
public:
    RecordingDescriptionHost (int32_t supportLevel, std::map<int32_t, int32_t> formatSupport);
    ~RecordingDescriptionHost();

    FeatureInfo* acquireFeatureInfo (uint32_t featureId) override;

    int acquired = 0;
    int released = 0;

private:
    class Info;
    int32_t level;
    RecordedPropertyMap formats;
    std::vector<std::unique_ptr<Info>> infos;
};

class RecordingCollection final : public Collection
{
public:
    /** effectLimit and componentLimit bound how many descriptors are handed out (negative: no bound). */
    explicit RecordingCollection (DescriptionHost* host = nullptr, int effectLimit = -1, int componentLimit = -1);

    EffectDescriptor* newDescriptor() override;
    void addEffect (const char* effectId, EffectDescriptor* effect) override;
    void setManufacturerName (const char* name) override;
    void addPackageName (const char* name) override;
    void setPackageVersion (uint32_t version) override;
    DescriptionHost* descriptionHost() override { return host; }

    std::vector<std::pair<std::string, const RecordedEffect*>> effects;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

private:
    DescriptionHost* host;
    int effectsLeft;
    int componentLimit;
    std::vector<std::unique_ptr<RecordedEffect>> ownedEffects;
};
} // namespace aax
