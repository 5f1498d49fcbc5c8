#pragma once
// A program the host tests start and follow to its end, and the folder it works in as it was.
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>

struct HostRun
{
    int exitCode = -1;
    int signal = 0;       ///< the signal that ended it, if one did
    juce::String output; ///< stdout and stderr together
    std::string bytes;   ///< the output as its bytes (finishProgram's runs)
};

/** Runs args[0] with the rest as its words until it ends: its exit code and all it wrote. */
HostRun runProgram (const juce::StringArray& args);

/** runProgram for kestrum-host with args. */
HostRun runHost (juce::StringArray args);

/** Starts args[0] in folder cwd (its path's bytes) with the rest as its words, as a user starts
    it from a shell there: signals at their defaults, no core file; as user uid when one is given.
    Its stdout and stderr go to the pipe whose reading end goes to readFrom, its stdout to
    standardOutput instead when one is given; its process id, or -1. */
pid_t startProgram (const std::string& cwd, const juce::StringArray& args, int& readFrom, uid_t uid = (uid_t) -1, int standardOutput = -1);

/** Waits for a program startProgram started, reading what it writes: its exit code or signal and
    its output. */
HostRun finishProgram (pid_t pid, int readFrom);

/** startProgram and finishProgram. */
HostRun runProgramIn (const std::string& cwd, const juce::StringArray& args, uid_t uid = (uid_t) -1);

/** Waits on folder's change notices (files made, written, renamed in) until ready() holds; false
    when limitMs pass without it. ready is asked once the notices are watched, so none is missed. */
bool waitInFolder (const juce::File& folder, const std::function<bool()>& ready, juce::uint32 limitMs);

/** Every entry under folder with its bytes (a link with where it leads, a folder as such), hidden
    ones too, names as their bytes, but what the plug-in and the desktop keep in the home (.config,
    .cache): the files a command may change, to be compared before and after it. */
std::map<std::string, std::string> folderSnapshot (const juce::File& folder);

/** The names whose entries differ between two snapshots, for a failure's message. */
juce::String snapshotDifferences (const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);
