#pragma once
#include "HostOptions.h"
#include "RenderReport.h"

/** kestrum-host describe: the description pass and, after initialising an instance, its host
    parameters and programs, as JSON. Returns an error text, empty on success. */
juce::String describePlugin (const HostOptions& options, juce::var& description);

/** kestrum-host render. Every file is checked and every parameter write read before the first
    block; on an error no output file is written. Returns an error text, empty on success. */
juce::String renderAudio (const HostOptions& options, RenderReport& report);
