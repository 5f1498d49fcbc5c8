// kestrum-host editor: the plug-in's editor in a window of the host's, through the bundle's editor
// view, as a host opens it. The main thread runs the window and the bundle's message queue; with
// an input, an audio thread plays it in a loop through the instance in real time.
#include "CommandSupport.h"
#include "EditorView.h"
#include "EditorWindow.h"
#include "HostCommands.h"
#include "HostedInstance.h"
#include "OutputFile.h"
#include "ParameterTable.h"
#include "RunFiles.h"
#include "SettingsLockWait.h"
#include "TestSignal.h"

#include "framework/files/PathBytes.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <system_error>
#include <thread>
#include <sys/resource.h>

namespace
{
constexpr int blockFrames = 512;

// The address space the editor takes beyond what the program holds when it opens it, with every
// thread's arena of the allocator bounded (below): the bundle, its window's and widgets' images,
// the threads' stacks, the display's OpenGL (llvmpipe, a thread and stack a core). About half of
// this on an eight-core machine.
constexpr size_t editorRoomBytes = (size_t) 768 << 20;

/** Under an address-space limit (ulimit -v), whether the room left holds the editor: nothing
    JUCE or the display's driver allocates while it paints can fail without ending the program
    (an image's pixels that cannot be had are drawn into all the same), so the editor opens only
    where that room is there. Each thread's arena of the allocator reserves 64 MiB of address
    space where it may: bounded, the room needed is the editor's own, on any number of cores. */
ShownText roomForTheEditor()
{
    struct rlimit limit;
    if (::getrlimit (RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    ::mallopt (M_ARENA_MAX, 2);
    // Reserved and let go at once: never touched, it takes no memory, only the room. Held in a
    // volatile so the pair is made, not optimised away.
    void* volatile room = std::malloc (editorRoomBytes);
    if (room != nullptr)
    {
        std::free (room);
        return {};
    }
    return "cannot open the editor: the address space this program may take (ulimit -v " + ShownText::number ((juce::uint64) limit.rlim_cur / 1024)
         + ") leaves less than the " + ShownText::number (editorRoomBytes >> 20) + " MiB the editor and its display need";
}

/** Plays a clip in a loop through the instance, one block per block's worth of wall-clock time. */
class LoopPlayer
{
public:
    LoopPlayer (HostedInstance& i, AudioClip c) : instance (i), clip (std::move (c)) {}

    /** Starts playing: an error where its buffers or its thread cannot be had (a memory limit),
        and then nothing plays. */
    ShownText start()
    {
        try
        {
            in.setSize (juce::jmax (1, instance.inputChannels()), blockFrames);
            out.setSize (juce::jmax (1, instance.outputChannels()), blockFrames);
        }
        catch (const std::bad_alloc&)
        {
            return "cannot play the input: no memory for its buffers";
        }
        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (const std::system_error& e)
        {
            return "cannot play the input: its audio thread could not start (" + shownText (juce::String (std::strerror (e.code().value()))) + ")";
        }
        return {};
    }

    ~LoopPlayer()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto blockTime = std::chrono::duration<double> (blockFrames / clip.sampleRate);
        auto next = clock::now();
        juce::int64 position = 0;
        while (! stopping)
        {
            for (int ch = 0; ch < in.getNumChannels(); ++ch)
            {
                const auto* source = clip.buffer.getReadPointer (juce::jmin (ch, clip.numChannels() - 1));
                auto* dest = in.getWritePointer (ch);
                for (int f = 0; f < blockFrames; ++f)
                    dest[f] = source[(position + f) % clip.numFrames()];
            }
            position = (position + blockFrames) % clip.numFrames();
            instance.process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), nullptr, blockFrames);
            next += std::chrono::duration_cast<clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    }

    HostedInstance& instance;
    AudioClip clip;
    juce::AudioBuffer<float> in, out;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** The editor open until its window closes or its picture is taken (pictured, the picture
    written but not yet put in place); the bundle is gone when it returns. */
ShownText runEditor (const HostOptions& options, RunFiles& files, const std::function<void (const ShownText&)>& warn, bool& pictured)
{
    AudioClip clip;
    const bool playing = options.playInput;
    if (playing)
    {
        if (options.input.isEmpty())
            clip = makeTestSignal();
        else if (auto error = files.input (runRole::input) >= 0
                                  ? readWavFile (files.input (runRole::input), shownPath (options.input.toStdString()), clip)
                                  : "cannot find '" + shownPath (fullPathOf (options.input.toStdString())) + "'";
                 error.isNotEmpty())
            return error;
        // The reader refuses more than two channels; a file of no frames has nothing to loop.
        if (clip.numFrames() == 0)
            return "cannot play '" + shownPath (options.input.toStdString()) + "': it holds no audio (its data chunk holds no frame)";
    }

    juce::var savedState;
    if (options.stateIn.isNotEmpty())
        if (auto error = readStateFile (options.stateIn, files.input (runRole::stateIn), savedState); error.isNotEmpty())
            return error;

    // The picture goes through a temporary made when the files were judged, held while the
    // window is open: a folder it cannot be made in is said before the window opens, and an error
    // leaves the target as it was.
    auto* shot = files.output (runRole::screenshot);
    if (options.screenshot.isNotEmpty() && shot == nullptr)
        return "the screenshot was not judged before the editor opened";

    if (auto error = roomForTheEditor(); error.isNotEmpty())
        return error;
    EditorWindow::prepareThreadsAndErrors();
    LoadedPlugin plugin;
    if (auto error = loadAndDescribe (files, plugin); error.isNotEmpty())
        return error;
    const auto& effect = *plugin.collection.effects.front().second;
    const auto format = playing && clip.numChannels() == 1 ? aax::StemFormat::mono : aax::StemFormat::stereo;
    const auto* component = effect.findComponent (format, format);
    if (component == nullptr)
        component = widestComponent (effect);
    if (component == nullptr)
        return "the plug-in described no component";

    // The instance and its editor go at the end of this block; the bundle stays until the work they
    // left (a change still waiting for the settings lock) has ended, which is said.
    const auto shown = [&]() -> ShownText
    {
        const double rate = playing ? clip.sampleRate : 48000.0;
        HostedInstance instance (effect, *component, rate, false);
        auto warnings = options.warnings;
        if (auto error = openSession (instance, savedState, options, warnings); error.isNotEmpty())
            return error;
        {
            const auto table = ParameterTable::of (instance);
            std::vector<ResolvedWrite> sets;
            if (auto error = resolveWrites (instance, table, options.sets, rate, sets, warnings); error.isNotEmpty())
                return error;
            for (auto& w : sets)
                instance.setValue (w.id, w.value);
        }
        for (auto& warning : warnings)
            warn (warning);
        // A settings file the plug-in moves aside is the editor's to show, in its banner; until the
        // editor is open, and when it cannot be, it is told here.
        struct UntilTheEditorOpens
        {
            HostedInstance& instance;
            const std::function<void (const ShownText&)>& warn;
            bool open = false;
            ~UntilTheEditorOpens()
            {
                std::vector<ShownText> notices;
                if (! open)
                    instance.takeMovedAsideNotices (notices);
                for (auto& notice : notices)
                    warn (notice);
            }
        } movedAside { instance, warn };
        if (auto error = instance.prepare (blockFrames); error.isNotEmpty())
            return error;

        // The window outlives the view: the editor leaves it before it goes.
        EditorWindow window;
        if (auto error = window.open ("VLM Kestrum", 100, 100); error.isNotEmpty())
            return error;

        auto createView = plugin.bundle.creationProc (aax::procCreateEffectView);
        if (createView == nullptr)
            return "the plug-in has no editor view";
        ViewHandle view;
        view.view = static_cast<aax::EffectView*> (createView());
        if (view.view == nullptr)
            return "the plug-in made no editor view";
        if (view.view->attach (instance.instance(), window.nativeHandle()) != AAX_SUCCESS)
            return "the plug-in could not open its editor";
        movedAside.open = true;
        if (options.scale > 0.0f)
            view.view->setViewScale (options.scale);
        if (options.width > 0)
            view.view->setViewSize (options.width, options.height);

        std::unique_ptr<LoopPlayer> player;
        if (playing)
        {
            player = std::make_unique<LoopPlayer> (instance, std::move (clip));
            if (auto error = player->start(); error.isNotEmpty())
                return error;
        }

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        const bool screenshot = options.screenshot.isNotEmpty();
        const auto shotTime = start + std::chrono::milliseconds ((juce::int64) (options.afterSeconds * 1000.0));
        ShownText error;
        // --after is the least time before the picture: a loaded machine also needs enough rounds
        // of the bundle's queue for the editor's first ticks and paints to have run.
        constexpr int roundsBeforeShot = 100;
        int rounds = 0;
        while (window.handleEvents())
        {
            // The bundle's queue: its timers, repaints and window events.
            instance.instance()->idle();
            ++rounds;
            int32_t w = 0, h = 0;
            if (view.view->viewSize (w, h) == AAX_SUCCESS)
                window.setSize (w, h);
            if (screenshot && clock::now() >= shotTime && rounds >= roundsBeforeShot)
            {
                const auto image = window.capture();
                juce::MemoryOutputStream png;
                juce::PNGImageFormat format;
                if (! image.isValid() || ! format.writeImageToStream (image, png))
                    error = "cannot capture the editor's window";
                else if (shot->write (png.getData(), png.getDataSize()); (error = shot->finish()).isEmpty())
                    pictured = true;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return error;
    }();
    // The bundle's shutdown, which comes next, stops the watch of the lock at once and waits only
    // for a change the editor left: that wait is said once it is told, not guessed from the
    // work still running.
    settingsLockWait::editorClosed();
    return shown;
}
} // namespace

ShownText showEditor (const HostOptions& options, RunFiles& files, const std::function<void (const ShownText&)>& warn)
{
    bool pictured = false;
    auto error = runEditor (options, files, warn, pictured);
    // Asked once the bundle is gone: its shutdown waits for a change that still waited for the
    // settings lock when the editor closed. A wait that gave up, then or while the window was
    // open, left changes unsaved: the window said so while open, and the command fails.
    if (error.isEmpty())
        error = settingsLockWait::error();
    if (error.isEmpty() && pictured)
        error = files.commit();
    return error;
}
