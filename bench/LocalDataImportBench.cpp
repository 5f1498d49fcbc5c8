// Importing a local-data package of many small settings files, as the user's own export of a
// crowded settings folder would be: the time of one whole import, from reading the package to the
// swapped settings folder on disk. The second case imports over a settings folder that already
// holds as many files, so they are all moved into the backup after the swap. Target: 20,000
// entries in a few seconds. An import that synced each file as it wrote it (a journal commit
// each) took 3.5 to 5 ms an entry, over a minute for 20,000; one syncfs of the whole file system
// was about twice as fast as the syncs of what the import wrote, side by side at the end, but
// wrote out everything else on that disk too.
//
// The third case imports over a settings folder of 20,000 folders, whose backup holds as many and
// beside which a killed import left as many, and the fourth imports help files that take long to
// parse, near the help file's caps. In both another instance saves its settings over and over:
// counters give the import's time and the longest the other instance waited for the settings
// lock, which the import holds only for the renames that swap the folders, not while it reads and
// checks the package, merges the backup or removes what killed imports left.
//
// Works in a temporary folder of its own, which is the settings folder's home too.

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataInstall.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "framework/files/DescriptorFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// The longest wait for the settings lock the bench accepts: about a second is the aim.
constexpr double maxLockWaitMs = 2000.0;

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
        ::setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
        package = makePackage (root.getChildFile ("package.zip"), entries);
        folders = LocalDataFolders::forSettingsFolder (root.getChildFile (productIdentity().maker));
    }
    ~Place() { removeTree (root); }

    void reset (bool full)
    {
        removeTree (folders.settings);
        removeTree (folders.backup);
        if (full)
        {
            // A settings folder of the same files: the import's backup copies every one.
            importLocalDataPackage (folders, package);
            removeTree (folders.backup);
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

/** Takes the settings lock as another process does (a descriptor of its own on the lock file,
    opened again when the file was replaced meanwhile) and lets go of it at once. */
void saveAsAnotherProcess()
{
    const auto path = getMakerDataFile (settingsLockFileName).getFullPathName();
    for (;;)
    {
        const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
        struct stat held, named;
        const bool current = ::fstat (fd, &held) == 0 && ::stat (path.toRawUTF8(), &named) == 0 && held.st_ino == named.st_ino;
        ::close (fd);
        if (current)
            return;
    }
}

/** Runs work while another instance saves its settings over and over (a millisecond of its own
    work between saves), and gives the longest that instance waited for the settings lock and the
    work's time. */
template <typename Work>
void measureLockWaits (benchmark::State& state, Work&& work, double& longestWaitMs, double& workMs)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> working { true };
    std::thread otherInstance ([&] {
        while (working)
        {
            const auto asked = Clock::now();
            saveAsAnotherProcess();
            longestWaitMs = std::max (longestWaitMs, std::chrono::duration<double, std::milli> (Clock::now() - asked).count());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const auto started = Clock::now();
    state.ResumeTiming();
    work();
    state.PauseTiming();
    workMs = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
    working = false;
    otherInstance.join();
}

/** Importing over a settings folder of many folders whose backup already holds as many: the
    previous folder is merged into the backup folder by folder, and a killed import's previous
    folder of as many is dealt with first. Only the renames hold the settings lock, so the other
    instance's longest wait stays far below a second whatever the folders hold. */
void BM_ImportOverManyFoldersWhileAnotherInstanceSaves (benchmark::State& state)
{
    const auto folders = (int) state.range (0);
    Place place (1);
    using Clock = std::chrono::steady_clock;
    double longestWaitMs = 0, importMs = 0, lockHeldMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        place.reset (false);
        const auto killedImport = place.folders.settings.getSiblingFile (place.folders.settings.getFileName() + ".temp-1-abc.previous");
        for (int i = 0; i < folders; ++i)
            for (const auto& folder : { place.folders.settings, place.folders.backup, killedImport })
                folder.getChildFile ("f" + juce::String (i)).getChildFile ("a.conf").create();
        // An instance that asked for the lock just as the import took it waits as long as the
        // import holds it: once the folders are swapped, one that asks anew takes the new
        // folder's lock file at once.
        Clock::time_point locked;
        localDataInstallHooks().atStep = [&] (InstallStep step) {
            if (step == InstallStep::locked)
                locked = Clock::now();
            else if (step == InstallStep::unlocked)
                lockHeldMs = std::max (lockHeldMs, std::chrono::duration<double, std::milli> (Clock::now() - locked).count());
        };
        measureLockWaits (state, [&] { importLocalDataPackage (place.folders, place.package); }, longestWaitMs, importMs);
        localDataInstallHooks() = {};
        if (killedImport.exists() || ! place.folders.backup.getChildFile ("f0").isDirectory())
            state.SkipWithError ("the previous folders did not reach the backup");
        state.ResumeTiming();
    }
    state.counters["importMs"] = importMs;
    state.counters["longestLockWaitMs"] = std::max (longestWaitMs, lockHeldMs);
    state.counters["lockHeldMs"] = lockHeldMs;
    // Generous: the renames take milliseconds; a wait near this is work of the folder's size.
    if (std::max (longestWaitMs, lockHeldMs) > maxLockWaitMs)
        state.SkipWithError ("another instance waited for the settings lock as long as the folder is large");
}

void BM_ImportHelpFilesWhileAnotherInstanceSaves (benchmark::State& state)
{
    Place place (1);
    const auto package = makeHelpFilePackage (place.root.getChildFile ("help.zip"), (int) state.range (0));
    double longestWaitMs = 0, importMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        place.reset (false);
        measureLockWaits (state, [&] { importLocalDataPackage (place.folders, package); }, longestWaitMs, importMs);
        state.ResumeTiming();
    }
    state.counters["importMs"] = importMs;
    state.counters["longestLockWaitMs"] = longestWaitMs;
}

void BM_ImportPackage (benchmark::State& state) { importPackage (state, false); }
void BM_ImportPackageOverAFullFolder (benchmark::State& state) { importPackage (state, true); }
} // namespace

BENCHMARK (BM_ImportPackage)->Arg (1000)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ImportPackageOverAFullFolder)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ImportOverManyFoldersWhileAnotherInstanceSaves)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_ImportHelpFilesWhileAnotherInstanceSaves)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
