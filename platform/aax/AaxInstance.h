#pragma once
// One plug-in instance as the host sees it, and the host services it uses. An instance is made by
// the effect's creation procedure procCreateEffectParameters and destroyed by release().

#include "platform/aax/AaxTypes.h"

namespace aax
{
/** The host's services for one instance. */
class Controller
{
public:
    virtual double sampleRate() const = 0;
    /** Stem formats of the component the host instantiated. */
    virtual int32_t inputStemFormat() const = 0;
    virtual int32_t outputStemFormat() const = 0;
    /** True when the host renders faster than real time. */
    virtual bool isOffline() const = 0;
    virtual void setSignalLatency (int32_t samples) = 0;
    /** Queues data for a data-in port; the host copies it in before the next process call. */
    virtual void postPacket (int32_t field, const void* data, uint32_t bytes) = 0;
    /** The instance changed a parameter itself (a program, a restored chunk, its editor): the
        host's control takes the new normalised value. Called on the host's main thread. */
    virtual void postParameterValue (const char* id, double normalisedValue) = 0;

protected:
    ~Controller() = default;
};

/** One host parameter as the instance registered it. Texts stay valid while the instance is. */
struct HostParameterRecord
{
    const char* id = "";
    const char* name = "";
    const char* shortName = "";
    /** The unit a host shows beside the value texts ("Hz", "dB"); empty for none. */
    const char* unit = "";
    double defaultValue = 0.0;
    int32_t numberOfSteps = 0;
    ParameterType type = ParameterType::continuous;
    int32_t orientation = Orientation::standard;
    bool automatable = false;
};

class EffectInstance
{
public:
    /** Initialises the instance for the controller's configuration; the controller outlives it. */
    virtual AAX_Result initialize (Controller* controller) = 0;
    virtual AAX_Result uninitialize() = 0;
    /** Destroys the instance. */
    virtual void release() = 0;

    /** Sets up a private-data field before the host first processes with it. */
    virtual AAX_Result resetFieldData (int32_t field, void* data, uint32_t bytes) = 0;

    virtual int32_t numberOfParameters() const = 0;
    virtual AAX_Result parameterRecord (int32_t index, HostParameterRecord& record) const = 0;
    virtual AAX_Result parameterNormalizedValue (const char* id, double& value) const = 0;
    /** A host write: automation, the host's controls, a restored session. */
    virtual AAX_Result setParameterNormalizedValue (const char* id, double value) = 0;
    /** Writes the value's text, zero-terminated, into text (capacity bytes). */
    virtual AAX_Result parameterValueString (const char* id, double value, char* text, int32_t capacity) const = 0;
    virtual AAX_Result parameterValueFromString (const char* id, const char* text, double& value) const = 0;

    virtual int32_t numberOfChunks() const = 0;
    virtual AAX_Result chunkIdFromIndex (int32_t index, int32_t& chunkId) const = 0;
    virtual AAX_Result chunkSize (int32_t chunkId, uint32_t& bytes) = 0;
    /** Writes the chunk last sized by chunkSize; bytes must be that size. */
    virtual AAX_Result getChunk (int32_t chunkId, void* data, uint32_t bytes) = 0;
    virtual AAX_Result setChunk (int32_t chunkId, const void* data, uint32_t bytes) = 0;

    virtual int32_t numberOfPrograms() const = 0;
    virtual AAX_Result programName (int32_t index, char* text, int32_t capacity) const = 0;
    virtual int32_t currentProgram() const = 0;
    virtual AAX_Result setCurrentProgram (int32_t index) = 0;

    virtual double tailLengthSeconds() const = 0;

    /** Called regularly by the host on the thread that created the instance. */
    virtual void idle() = 0;

    // Calls of this layer's own, for what a host tells its user of the instance.

    /** The name of the quality the instance processes at as last prepared, zero-terminated in text
        (capacity bytes): an offline render may run at another quality than its quality parameter
        shows. An empty text when the instance has no choice of qualities. */
    virtual AAX_Result processingQuality (char* text, int32_t capacity) const = 0;

    /** Takes the oldest notice of a settings file that the plug-in found damaged, and that nobody
        has taken yet: the file as its users name it, where its bytes were moved aside to, and why
        it is not used, as a message says it after the file's name ("is not XML that the reader
        takes"), each zero-terminated within capacity bytes; keptAs is empty when the file could
        not be moved aside, and the plug-in then neither reads nor writes it. judged is false for
        a file that was not read at all (not a regular file, or one that may not be read: why
        says which), which is neither damaged nor moved aside, and not used. For the settings
        lock's file, which the plug-in could not take (and so saves no settings), lockRefusal is
        why, as a message says it after the file's name, and keptAs is empty; lockRefusal is empty
        for any other notice. False when there is none. The notices belong to the plug-in's
        process, not to one instance, and each is taken once: an open editor shows them itself, so
        a host that opens the editor leaves them to it. */
    virtual bool takeMovedAsideFile (char* original, char* keptAs, char* lockRefusal, char* why, bool& judged, int32_t capacity) = 0;

protected:
    ~EffectInstance() = default;
};

/** An instance's editor, made by the creation procedure procCreateEffectView. */
class EffectView
{
public:
    /** Opens the instance's editor inside a native parent window. */
    virtual AAX_Result attach (EffectInstance* instance, void* nativeParent) = 0;
    virtual AAX_Result viewSize (int32_t& width, int32_t& height) const = 0;
    /** The host asks for a size; the editor keeps to its own limits, so read viewSize after. */
    virtual AAX_Result setViewSize (int32_t width, int32_t height) = 0;
    /** The host asks for an interface scale (1.0 is the editor's natural size). */
    virtual AAX_Result setViewScale (float scale) = 0;
    virtual void detach() = 0;
    virtual void release() = 0;

protected:
    ~EffectView() = default;
};
} // namespace aax
