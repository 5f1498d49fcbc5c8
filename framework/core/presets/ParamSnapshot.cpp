/*
 * Bounds-checked access to a snapshot's per-parameter values, defaults and present flags: an index
 * outside count or the vectors reads as 0.0 or not present, and writing to it does nothing.
 */
#include "framework/core/presets/ParamSnapshot.h"

// A negative n is clamped to zero, giving an empty snapshot.
ParamSnapshot::ParamSnapshot (int32_t n)
    : values ((size_t) juce::jmax (0, n), 0.0),
      present ((size_t) juce::jmax (0, n), false),
      defaults ((size_t) juce::jmax (0, n), 0.0),
      count (juce::jmax (0, n))
{
}

double ParamSnapshot::getValue (int i) const
{
    return i >= 0 && i < count && (size_t) i < values.size() ? values[(size_t) i] : 0.0;
}

double ParamSnapshot::getDefault (int i) const
{
    return i >= 0 && i < count && (size_t) i < defaults.size() ? defaults[(size_t) i] : 0.0;
}

bool ParamSnapshot::isPresent (int i) const
{
    return i >= 0 && i < count && (size_t) i < present.size() && present[(size_t) i];
}

void ParamSnapshot::setValue (int i, double v)
{
    // Both vectors are checked because a write touches values and present together.
    if (i < 0 || i >= count || (size_t) i >= values.size() || (size_t) i >= present.size())
        return;
    values[(size_t) i] = v;
    present[(size_t) i] = true;
}
