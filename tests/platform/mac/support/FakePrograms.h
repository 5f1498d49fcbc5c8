#pragma once
// Puts shell scripts of a test's own first in PATH, so platform calls that start a system program
// start one that records how it was called.
#include "framework/files/DescriptorFiles.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

class FakePrograms
{
public:
    FakePrograms()
    {
        folder = juce::File::createTempFile ("bin");
        folder.createDirectory();
        record = folder.getChildFile ("calls");
        if (const auto* old = std::getenv ("PATH"))
            oldPath = old;
        ::setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (oldPath)).toRawUTF8(), 1);
    }

    ~FakePrograms()
    {
        ::setenv ("PATH", oldPath.c_str(), 1);
        removeTree (folder);
    }

    /** A program that appends its arguments, each ended by a NUL byte, to the record, then runs
        extraScript and exits with exitCode. */
    void add (const juce::String& name, int exitCode = 0, const juce::String& extraScript = {})
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" >> '" + record.getFullPathName() + ".part'\n"
                              + extraScript + "\nmv '" + record.getFullPathName() + ".part' '" + record.getFullPathName()
                              + "'\nexit " + juce::String (exitCode) + "\n", false, false, "\n");
        ::chmod (file.getFullPathName().toRawUTF8(), 0755);
    }

    /** The recorded call (program path first), or empty when none came within timeoutMs. */
    juce::StringArray waitForCall (int timeoutMs = 5000) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);
        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        juce::StringArray args;
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
            if (data[i] == 0)
            {
                args.add (juce::String::fromUTF8 (data + start, (int) (i - start)));
                start = i + 1;
            }
        return args;
    }

    /** Removes every program from the front of PATH but these scripts. */
    void hideSystemPrograms() const { ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1); }

    juce::File folder, record;

private:
    std::string oldPath;
};
