#pragma once
#include <juce_core/juce_core.h>

#include <vector>

/** One file a run reads or writes, with the role it is named by in errors. */
struct RunFile
{
    juce::String role; ///< for example "the output" or "--report"
    juce::File file;
    bool written = false;
    /** A read file and a written file of the same non-empty group may be one file: a state
        restored and saved back in place. */
    juce::String group = {};
};

/**
    Checks the files of a run before anything is read or written: no written file may name the
    same file as another of the run, whether through "..", symbolic or hard links; a written file
    must be a regular file or not exist yet (a symbolic link to nothing is neither), in a folder
    that exists. Returns an error text, empty when the run may go ahead.
*/
juce::String checkRunFiles (const std::vector<RunFile>& files);
