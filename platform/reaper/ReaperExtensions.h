#pragma once
// One processor's link to REAPER: either the VST2 host callback or REAPER's VST3
// host-application interface, through which REAPER's API functions and the processor's
// track and take are found.
#include "platform/reaper/ReaperHostInterfaces.h"

#include <memory>

namespace reaper
{
class ReaperExtensions
{
public:
    /** An extension that asks through the VST2 host callback. */
    static std::unique_ptr<ReaperExtensions> forVst2 (VstHostCallback hostCallback);

    /** An extension that asks through REAPER's VST3 interface; it takes over one reference to
        the interface, which it releases when destroyed. */
    static std::unique_ptr<ReaperExtensions> forVst3 (IReaperHostApplication* reaperHost);

    ~ReaperExtensions();

    /** REAPER's API function of that name, or null. */
    void* getFunction (const char* name) const;

    /** The context object numbered k (contextTrack, contextTake), or null. */
    void* getContext (int k) const;

    /** The lookup to hand to ReaperFunctionTable::load. */
    std::function<void* (const char*)> getFunc() const;

private:
    ReaperExtensions (VstHostCallback, IReaperHostApplication*);

    VstHostCallback hostCallback;
    IReaperHostApplication* reaperHost = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ReaperExtensions)
};
} // namespace reaper
