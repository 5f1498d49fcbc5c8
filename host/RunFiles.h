#pragma once
#include "HostOptions.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The names that tell a file's kind: a written file whose kind a command knows must end in one
    of them (any case). */
struct FileKind
{
    const char* what = nullptr; ///< "a WAV file"; null: any kind
    juce::StringArray endings;

    /** Whether a file name tells this kind. */
    bool namedBy (const juce::String& name) const;
};

const FileKind& anyKind();
const FileKind& wavKind(); ///< .wav, .wave
const FileKind& pngKind(); ///< .png

/** One file a run reads or writes, with the role it is named by in errors. */
struct RunFile
{
    juce::String role; ///< for example "the output" or "--report"
    juce::File file;
    bool written = false;
    /** A read file and a written file of the same non-empty group may be one file: a state
        restored and saved back in place. */
    juce::String group = {};
    FileKind kind = {};
};

/**
    The one check every file a command reads or writes passes before anything is read or written.
    No written file may name the same file as another of the run, whether through "..", symbolic
    or hard links; a written file must be a regular file or not exist yet (a symbolic link to
    nothing is neither), in a folder that exists; its name, and the name of the file a link of that
    name leads to, tell its kind; and one that exists must be one its user may write. Returns an
    error text, empty when the run may go ahead.
*/
juce::String checkRunFiles (const std::vector<RunFile>& files);

/**
    Every file the command of options names (render's input, output, sidechain, --state-in,
    --state-out, --report; the editor's --input, --state-in, --screenshot; every command's bundle),
    each as the system opens its name (resolveFileArgument), through checkRunFiles. Returns an
    error text, empty when the command may go ahead.
*/
juce::String checkCommandFiles (const HostOptions& options);
