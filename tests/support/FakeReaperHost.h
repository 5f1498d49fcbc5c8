/*
 * Answers a plug-in's requests for host API functions and host objects by name, the way the host
 * does, and records each request in its public fields. Requests arrive by two roads: vst2Callback,
 * which handles the vendor opcode, and hostContext, whose queryInterface hands out an application
 * interface. Both roads end in the same lookUp and context, so both are answered and recorded
 * alike. The functions it returns are plain functions with no object, and they find the live
 * instance through current(). Tests set the fields under "What REAPER knows" before the plug-in
 * asks, and read the fields under "What the plug-in did" afterwards.
 */
#pragma once
// A stand-in for REAPER as a plug-in sees it: it answers requests for API functions by name,
// through the VST2 host callback or through the VST3 host-application interface, and records
// what the plug-in asked of it.
#include "platform/reaper/ReaperFunctionTable.h"
#include "platform/reaper/ReaperHostInterfaces.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace kestrum::test
{
class FakeReaperHost
{
public:
    // Only one instance is served at a time: a second one replaces the first in current(), and
    // destroying either leaves none.
    FakeReaperHost() { current() = this; }
    ~FakeReaperHost() { current() = nullptr; }

    // What REAPER knows.
    std::string takeName;
    std::string trackName;
    // When false, getSetTrackInfo reports failure and leaves the caller's buffer untouched.
    bool trackAnswers = true;
    int audioRunning = 1;
    // A name listed here looks up as null, as if the host lacked that function, yet is still
    // recorded in functionsAsked.
    std::set<std::string> missingFunctions;

    // What the plug-in did.
    std::vector<std::string> functionsAsked;
    std::vector<std::string> calls;
    // Every context key from either road, in the order asked.
    std::vector<juce::pointer_sized_int> contextsAsked;
    reaper::MediaTrack* trackAskedFor = nullptr;
    std::string trackParameterAsked;
    bool trackSetRequested = false;
    double editCursor = -1.0;
    bool moveView = false, seekPlay = false;
    // Net addRef minus release on the application interface; queryInterface adds one each time it
    // hands that interface out.
    int references = 0;

    // The addresses of two private ints serve as opaque handles, so a pointer the plug-in passes
    // back can be compared with them.
    reaper::MediaTrack* track() { return reinterpret_cast<reaper::MediaTrack*> (&trackObject); }
    reaper::MediaItem_Take* take() { return reinterpret_cast<reaper::MediaItem_Take*> (&takeObject); }

    /** The VST2 road: REAPER's vendor opcode with its two requests. */
    reaper::VstHostCallback vst2Callback()
    {
        return [this] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float)
                   -> juce::pointer_sized_int
        {
            // Any other opcode, or any other index under the vendor opcode, answers 0.
            if (opcode != reaper::vendorOpcode)
                return 0;
            if (index == reaper::vendorGetFunction)
                return (juce::pointer_sized_int) lookUp (static_cast<const char*> (ptr));
            if (index == reaper::vendorGetContext)
                return (juce::pointer_sized_int) context (value);
            return 0;
        };
    }

    /** The VST3 road: a host context that offers REAPER's interface. */
    reaper::HostContext* hostContext() { return &contextObject; }
    // When false, queryInterface answers resultNoInterface and a null object for every id.
    bool offersReaperInterface = true;


private:
    static FakeReaperHost*& current()
    {
        static FakeReaperHost* instance = nullptr;
        return instance;
    }

    // Key contextTrack gives track(), contextTake gives take(), and any other key gives null; each
    // key is recorded first.
    void* context (juce::pointer_sized_int k)
    {
        contextsAsked.push_back (k);
        if (k == reaper::contextTrack)
            return track();
        if (k == reaper::contextTake)
            return take();
        return nullptr;
    }

    void* lookUp (const char* name)
    {
        functionsAsked.emplace_back (name);
        if (missingFunctions.count (name) != 0)
            return nullptr;

        const std::string n (name);
        if (n == "GetTakeName")
            return (void*) &getTakeName;
        if (n == "GetSetMediaTrackInfo_String")
            return (void*) &getSetTrackInfo;
        if (n == "GetCursorPosition")
            return (void*) &getCursorPosition;
        if (n == "Audio_IsRunning")
            return (void*) &isAudioRunning;
        // Unary plus turns the captureless lambda into a plain function pointer, which can then be
        // cast to void*.
        if (n == "OnPlayButton")
            return (void*) +[] { current()->calls.emplace_back ("OnPlayButton"); };
        if (n == "OnStopButton")
            return (void*) +[] { current()->calls.emplace_back ("OnStopButton"); };
        if (n == "CSurf_OnRecord")
            return (void*) +[] { current()->calls.emplace_back ("CSurf_OnRecord"); };
        if (n == "CSurf_OnStop")
            return (void*) +[] { current()->calls.emplace_back ("CSurf_OnStop"); };
        if (n == "CSurf_GoStart")
            return (void*) +[] { current()->calls.emplace_back ("CSurf_GoStart"); };
        if (n == "SetEditCurPos")
            return (void*) &setEditCursor;
        // An unknown name returns null but stays recorded in functionsAsked.
        return nullptr;
    }

    static const char* getTakeName (reaper::MediaItem_Take* t)
    {
        auto* host = current();
        // Any other take, null included, gets a null name.
        return t == host->take() ? host->takeName.c_str() : nullptr;
    }

    static bool getSetTrackInfo (reaper::MediaTrack* t, const char* parameter, char* buffer, bool set)
    {
        auto* host = current();
        // The request is recorded before trackAnswers is checked, so a refused request is still
        // seen.
        host->trackAskedFor = t;
        host->trackParameterAsked = parameter;
        host->trackSetRequested = set;
        if (! host->trackAnswers)
            return false;
        // REAPER fills a name buffer of up to 2,048 bytes.
        const auto length = std::min<size_t> (host->trackName.size(), 2047);
        // A name of 3,000 characters arrives as its first 2,047 bytes followed by a terminating
        // zero.
        std::memcpy (buffer, host->trackName.data(), length);
        buffer[length] = 0;
        return true;
    }

    static double getCursorPosition() { return 0.0; }
    static int isAudioRunning() { return current()->audioRunning; }

    static void setEditCursor (double time, bool moveView, bool seekPlay)
    {
        auto* host = current();
        host->editCursor = time;
        host->moveView = moveView;
        host->seekPlay = seekPlay;
    }

    struct ReaperApplication : reaper::IReaperHostApplication
    {
        explicit ReaperApplication (FakeReaperHost& h) : host (h) {}
        juce::int32 queryInterface (const juce::uint8*, void**) override { return reaper::resultNoInterface; }
        // Both counts change host.references and return its new value.
        juce::uint32 addRef() override { return (juce::uint32) ++host.references; }
        juce::uint32 release() override { return (juce::uint32) --host.references; }
        // The window value is used as a context key, so this road answers exactly as the VST2 one
        // does.
        void* getReaperParent (juce::uint32 w) override { return host.context ((juce::pointer_sized_int) w); }
        void* getReaperApi (const char* name) override { return host.lookUp (name); }
        FakeReaperHost& host;
    };

    struct Context : reaper::HostContext
    {
        explicit Context (FakeReaperHost& h) : host (h) {}
        juce::int32 queryInterface (const juce::uint8 id[16], void** object) override
        {
            // The 16 bytes of the id are compared with memcmp against IReaperHostApplication's id.
            if (host.offersReaperInterface
                && std::memcmp (id, reaper::IReaperHostApplication::interfaceId, 16) == 0)
            {
                host.application.addRef();
                *object = static_cast<reaper::IReaperHostApplication*> (&host.application);
                return reaper::resultOk;
            }
            *object = nullptr;
            return reaper::resultNoInterface;
        }
        // Fixed counts: the context lives exactly as long as the host, so nothing is counted.
        juce::uint32 addRef() override { return 1; }
        juce::uint32 release() override { return 1; }
        FakeReaperHost& host;
    };

    int trackObject = 0, takeObject = 0;
    ReaperApplication application { *this };
    Context contextObject { *this };
};
} // namespace kestrum::test
