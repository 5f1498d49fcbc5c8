#pragma once
#include "HostOptions.h"
#include "RenderReport.h"
#include "RunFiles.h"

#include <functional>
#include <ostream>

// describe, params and presets add to warnings each settings file the plug-in moved aside
// meanwhile, naming where its bytes are kept.

/** kestrum-host describe, of the bundle judged in files: the description pass and, after
    initialising an instance, its host parameters and programs, as JSON. Returns an error text,
    empty on success. */
ShownText describePlugin (const RunFiles& files, juce::var& description, std::vector<ShownText>& warnings);

/** kestrum-host params, of the bundle judged in files: the parameters as a table a person reads.
    Returns an error text, empty on success. */
ShownText listParameters (const RunFiles& files, juce::String& table, std::vector<ShownText>& warnings);

/** kestrum-host presets, of the bundle judged in files: the factory presets and the filled user
    slots with their numbers, as a table a person reads. Returns an error text, empty on success. */
ShownText listPresets (const RunFiles& files, juce::String& table, std::vector<ShownText>& warnings);

/** kestrum-host render, of the files judged in files. Every file is checked and every parameter
    write read before the first block; the audio is streamed in blocks; the files are put in
    place together once all is written (RunFiles::commit), so an error before then writes or
    replaces no file. Progress goes to progress, if given. Returns an error text, empty on
    success; report.warnings holds what the user should know either way. */
ShownText renderAudio (const HostOptions& options, RunFiles& files, RenderReport& report, std::ostream* progress = nullptr);

/** kestrum-host editor, of the files judged in files (the screenshot put in place through them):
    opens the editor through the bundle's editor view in a window and runs it
    until the window is closed or, with a screenshot, until the picture is taken. Returns an error
    text, empty on success (with a screenshot: only once it is written). What the user should
    know either way goes to warn before the window opens. */
ShownText showEditor (const HostOptions& options, RunFiles& files, const std::function<void (const ShownText&)>& warn);
