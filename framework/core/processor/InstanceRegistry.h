#pragma once
// The process-wide set of live processors. Instance naming looks through it for names already
// taken, the editor's rename dialog searches it, and the last processor to leave it releases
// the process-wide font collection and the cached settings document.
#include <juce_core/juce_core.h>

#include <set>

class VelmoraLabsAudioProcessor;

struct InstanceRegistry
{
    /** Held while processors enter or leave the set and while a name is chosen. */
    juce::CriticalSection lock;
    /** Ordered by address. */
    std::set<VelmoraLabsAudioProcessor*> processors;
};

/** The registry of this process. */
InstanceRegistry& instanceRegistry();
