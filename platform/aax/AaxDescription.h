#pragma once
// What a host hands a bundle while the bundle describes its effect. The host implements these
// interfaces and owns every object it hands out; the bundle only fills them in.

#include "platform/aax/AaxTypes.h"

namespace aax
{
class PropertyMap
{
public:
    virtual void addProperty (int32_t property, int32_t value) = 0;
    /** True with the value when the map holds the property. */
    virtual bool getProperty (int32_t property, int32_t& value) const = 0;

protected:
    ~PropertyMap() = default;
};

/** The host's answer about one feature; released by whoever acquired it. */
class FeatureInfo
{
public:
    virtual int32_t supportLevel() const = 0;
    /** The feature's property map, or null. */
    virtual const PropertyMap* properties() const = 0;
    virtual void release() = 0;

protected:
    ~FeatureInfo() = default;
};

class DescriptionHost
{
public:
    /** Null when the host knows nothing of the feature. */
    virtual FeatureInfo* acquireFeatureInfo (uint32_t featureId) = 0;

protected:
    ~DescriptionHost() = default;
};

/** One component: a processing configuration with its context fields and process procedures. */
class ComponentDescriptor
{
public:
    virtual void addAudioIn (int32_t field) = 0;
    virtual void addAudioOut (int32_t field) = 0;
    virtual void addAudioBufferLength (int32_t field) = 0;
    virtual void addDataInPort (int32_t field, uint32_t bytes) = 0;
    virtual void addPrivateData (int32_t field, uint32_t bytes) = 0;
    virtual void addMeters (int32_t field, const int32_t* meterIds, uint32_t count) = 0;
    virtual void addSideChainIn (int32_t field) = 0;
    virtual void addAuxOutputStem (int32_t field, int32_t stemFormat, const char* name) = 0;
    /** Adds a process procedure described by a property map from newPropertyMap. */
    virtual void addProcessProc (ProcessProc proc, PropertyMap* properties) = 0;
    virtual PropertyMap* newPropertyMap() = 0;

protected:
    ~ComponentDescriptor() = default;
};

class EffectDescriptor
{
public:
    /** Null when the host hands out no more descriptors. */
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual void addComponent (ComponentDescriptor* component) = 0;
    virtual void addName (const char* name) = 0;
    virtual void addCategory (uint32_t categoryBits) = 0;
    virtual void addMeterDescription (int32_t meterId, const char* name, PropertyMap* properties) = 0;
    virtual void addResourceInfo (int32_t resourceType, const char* fileName) = 0;
    virtual void addProcedure (int32_t procedureId, CreationProc proc) = 0;
    virtual PropertyMap* newPropertyMap() = 0;

protected:
    ~EffectDescriptor() = default;
};

/** The host's collection that a bundle describes its effects into. */
class Collection
{
public:
    /** Null when the host hands out no effect descriptor. */
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual void addEffect (const char* effectId, EffectDescriptor* effect) = 0;
    virtual void setManufacturerName (const char* name) = 0;
    virtual void addPackageName (const char* name) = 0;
    virtual void setPackageVersion (uint32_t version) = 0;
    /** The host's description services, or null. */
    virtual DescriptionHost* descriptionHost() = 0;

protected:
    ~Collection() = default;
};
} // namespace aax
