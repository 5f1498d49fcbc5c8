#pragma once
// Our own declarations of the host-side interfaces through which a plug-in running inside
// REAPER reaches REAPER's API: the VST2 host callback with REAPER's vendor opcodes, and the
// VST3 host context with REAPER's host-application interface. Only what the framework calls
// is declared.
#include <juce_core/juce_core.h>

#include <functional>

namespace reaper
{
/** A VST2 host callback with the effect handle already bound, as JUCE's VST2 wrapper hands it
    to a plug-in: (opcode, index, value, ptr, opt) -> value. */
using VstHostCallback = std::function<juce::pointer_sized_int (juce::int32 opcode,
                                                               juce::int32 index,
                                                               juce::pointer_sized_int value,
                                                               void* ptr,
                                                               float opt)>;

/** REAPER answers this opcode with the vendor requests below. */
constexpr juce::int32 vendorOpcode = (juce::int32) 0xDEADBEEF;
/** index: returns the API function named by ptr (a C string), or 0. */
constexpr juce::int32 vendorGetFunction = (juce::int32) 0xDEADF00D;
/** index: returns the context object numbered by value (1 track, 2 take), or 0. */
constexpr juce::int32 vendorGetContext = (juce::int32) 0xDEADF00E;

/** Context numbers for the context query. */
constexpr int contextTrack = 1;
constexpr int contextTake = 2;

/** VST3 result code for success. */
constexpr juce::int32 resultOk = 0;
constexpr juce::int32 resultNoInterface = -1;

/** The reference-counted base of every VST3 host interface. */
struct HostUnknown
{
    virtual juce::int32 queryInterface (const juce::uint8 interfaceId[16], void** object) = 0;
    virtual juce::uint32 addRef() = 0;
    virtual juce::uint32 release() = 0;

protected:
    ~HostUnknown() = default;
};

/** The VST3 host context a VST3 wrapper hands to the plug-in. */
using HostContext = HostUnknown;

/** REAPER's VST3 host-application interface. */
struct IReaperHostApplication : HostUnknown
{
    static constexpr juce::uint8 interfaceId[16] = { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                                     0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };

    /** The context object numbered w (1 track, 2 take), or null. */
    virtual void* getReaperParent (juce::uint32 w) = 0;
    /** The API function of that name, or null. */
    virtual void* getReaperApi (const char* functionName) = 0;

protected:
    ~IReaperHostApplication() = default;
};
} // namespace reaper
