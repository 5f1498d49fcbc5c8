#include "HostRun.h"

HostRun runProgram (const juce::StringArray& args)
{
    juce::ChildProcess process;
    HostRun result;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Read to the end of its output, which comes when it ends.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    result.exitCode = (int) process.getExitCode();
    return result;
}

HostRun runHost (juce::StringArray args)
{
    args.insert (0, KESTRUM_HOST_EXE);
    return runProgram (args);
}
