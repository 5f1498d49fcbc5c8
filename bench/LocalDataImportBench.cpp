// Importing a local-data package of many small settings files, as the user's own export of a
// crowded settings folder would be: the time of one whole import, from reading the package to the
// swapped settings folder on disk. The second case imports over a settings folder that already
// holds as many files, so the backup copies them all too and the old files are deleted. Target:
// 20,000 entries in a few seconds. An import that synced each file as it wrote it (a journal
// commit each) took 3.5 to 5 ms an entry, over a minute for 20,000; one syncfs of the whole file
// system was about twice as fast as the syncs of what the import wrote, side by side at the end,
// but wrote out everything else on that disk too.
//
// The third case imports help files that take long to parse, near the help file's caps, while
// another instance saves its settings over and over: counters give the import's time and the
// longest the other instance waited for the settings lock, which the import holds only for the
// backup and the exchange of the two folders, not while it reads and checks the package.
//
// Works in a temporary folder of its own, with the settings lock's folder there too.

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataPackage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
juce::File makePackage (const juce::File& zipFile, int entries)
{
    juce::ZipFile::Builder builder;
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraLabs value=\"1\"/>\r\n");
    for (int i = 0; i < entries; ++i)
    {
        const auto name = i == 0 ? juce::String ("global.conf") : "Product " + juce::String (i) + ".conf";
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time::getCurrentTime());
    }
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
    return zipFile;
}

/** A temporary place with the settings lock's folder inside it and a package of entries files. */
struct Place
{
    explicit Place (int entries)
    {
        root = juce::File::createTempFile ("localdata-bench");
        root.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        package = makePackage (root.getChildFile ("package.zip"), entries);
        folders = LocalDataFolders::forSettingsFolder (root.getChildFile (productIdentity().maker));
    }
    ~Place() { root.deleteRecursively(); }

    void reset (bool full)
    {
        folders.settings.deleteRecursively();
        folders.backup.deleteRecursively();
        if (full)
        {
            // A settings folder of the same files: the import's backup copies every one.
            importLocalDataPackage (folders, package);
            folders.backup.deleteRecursively();
        }
        else
        {
            folders.settings.createDirectory();
            folders.settings.getChildFile ("global.conf").replaceWithText ("<VelmoraLabs/>");
        }
    }

    juce::File root, package;
    LocalDataFolders folders;
};

void importPackage (benchmark::State& state, bool overFullFolder)
{
    const auto entries = (int) state.range (0);
    Place place (entries);
    for (auto _ : state)
    {
        state.PauseTiming();
        place.reset (overFullFolder);
        state.ResumeTiming();

        importLocalDataPackage (place.folders, place.package);

        state.PauseTiming();
        if (! place.folders.settings.getChildFile ("Product " + juce::String (entries - 1) + ".conf").existsAsFile())
            state.SkipWithError ("the package was not imported");
        state.ResumeTiming();
    }
}

/** A package of global.conf and help files of one array of 250,000 one-number arrays each, just
    under a megabyte and within every cap: each takes a good part of a second to parse. */
juce::File makeHelpFilePackage (const juce::File& zipFile, int helpFiles)
{
    juce::ZipFile::Builder builder;
    const juce::String global ("<VelmoraLabs/>");
    builder.addEntry (new juce::MemoryInputStream (global.toRawUTF8(), global.getNumBytesAsUTF8(), true), 0, "global.conf",
                      juce::Time::getCurrentTime());
    const auto help = "[" + juce::String::repeatedString ("[0],", 249999) + "[0]]";
    for (int i = 0; i < helpFiles; ++i)
        builder.addEntry (new juce::MemoryInputStream (help.toRawUTF8(), help.getNumBytesAsUTF8(), true), 0,
                          "Product " + juce::String (i) + "_help.json", juce::Time::getCurrentTime());
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
    return zipFile;
}

void BM_ImportHelpFilesWhileAnotherInstanceSaves (benchmark::State& state)
{
    Place place (1);
    const auto package = makeHelpFilePackage (place.root.getChildFile ("help.zip"), (int) state.range (0));
    using Clock = std::chrono::steady_clock;
    double longestWaitMs = 0, importMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        place.reset (false);
        state.ResumeTiming();

        std::atomic<bool> importing { true };
        std::thread otherInstance ([&] {
            while (importing)
            {
                const auto asked = Clock::now();
                const ScopedSettingsLock lock (settingsFolderLock());
                longestWaitMs = std::max (longestWaitMs, std::chrono::duration<double, std::milli> (Clock::now() - asked).count());
            }
        });
        const auto started = Clock::now();
        importLocalDataPackage (place.folders, package);
        importMs = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
        importing = false;
        otherInstance.join();
    }
    state.counters["importMs"] = importMs;
    state.counters["longestLockWaitMs"] = longestWaitMs;
}

void BM_ImportPackage (benchmark::State& state) { importPackage (state, false); }
void BM_ImportPackageOverAFullFolder (benchmark::State& state) { importPackage (state, true); }
} // namespace

BENCHMARK (BM_ImportPackage)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ImportPackageOverAFullFolder)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ImportHelpFilesWhileAnotherInstanceSaves)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
