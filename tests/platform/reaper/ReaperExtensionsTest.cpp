/*
 * Tests the two ways of building a ReaperExtensions object: from a VST2 host callback, or from a
 * VST3 host interface fetched through queryInterface. Both must resolve host contexts and
 * functions by name. The VST3 one must take over the interface reference it is handed. Loading the
 * function table through an extension's lookup fills ten entries, leaves the ones the host lacks
 * null, and unload clears them again.
 */
#include "platform/reaper/ReaperExtensions.h"
#include "platform/reaper/ReaperFunctionTable.h"
#include "support/FakeReaperHost.h"

#include <gtest/gtest.h>

using kestrum::test::FakeReaperHost;
using reaper::ReaperExtensions;
using reaper::ReaperFunctionTable;

namespace
{
class ReaperExtensionsTest : public ::testing::Test
{
protected:
    // The function table is process-wide static state, so it is unloaded before and after each
    // test; otherwise one test's load would show up in the next.
    void SetUp() override { ReaperFunctionTable::unload(); }
    void TearDown() override { ReaperFunctionTable::unload(); }

    FakeReaperHost host;
};

void expectAllTenLoaded (const ReaperFunctionTable& api)
{
    EXPECT_NE (api.GetTakeName, nullptr);
    EXPECT_NE (api.GetSetMediaTrackInfo_String, nullptr);
    EXPECT_NE (api.GetCursorPosition, nullptr);
    EXPECT_NE (api.Audio_IsRunning, nullptr);
    EXPECT_NE (api.OnPlayButton, nullptr);
    EXPECT_NE (api.OnStopButton, nullptr);
    EXPECT_NE (api.CSurf_OnRecord, nullptr);
    EXPECT_NE (api.CSurf_OnStop, nullptr);
    EXPECT_NE (api.CSurf_GoStart, nullptr);
    EXPECT_NE (api.SetEditCurPos, nullptr);
}
} // namespace

TEST_F (ReaperExtensionsTest, BothRoadsFindFunctionsAndContextsByName)
{
    auto vst2 = ReaperExtensions::forVst2 (host.vst2Callback());
    ASSERT_NE (vst2, nullptr);

    void* object = nullptr;
    ASSERT_EQ (host.hostContext()->queryInterface (reaper::IReaperHostApplication::interfaceId, &object), reaper::resultOk);
    auto vst3 = ReaperExtensions::forVst3 (static_cast<reaper::IReaperHostApplication*> (object));
    ASSERT_NE (vst3, nullptr);

    for (auto* extension : { vst2.get(), vst3.get() })
    {
        EXPECT_EQ (extension->getContext (reaper::contextTrack), host.track());
        EXPECT_EQ (extension->getContext (reaper::contextTake), host.take());
        // An id the fake host does not serve must come back null, not as some other context.
        EXPECT_EQ (extension->getContext (7), nullptr);
        EXPECT_NE (extension->getFunction ("Audio_IsRunning"), nullptr);
        EXPECT_EQ (extension->getFunction ("NoSuchFunction"), nullptr);
    }
}

TEST_F (ReaperExtensionsTest, TheVst3ExtensionHoldsOneReferenceUntilItGoes)
{
    void* object = nullptr;
    host.hostContext()->queryInterface (reaper::IReaperHostApplication::interfaceId, &object);
    // queryInterface itself adds the one reference, so creating the extension must not add
    // another, and destroying it releases that same one.
    EXPECT_EQ (host.references, 1);

    auto extension = ReaperExtensions::forVst3 (static_cast<reaper::IReaperHostApplication*> (object));
    EXPECT_EQ (host.references, 1);
    extension.reset();
    EXPECT_EQ (host.references, 0);
}

TEST_F (ReaperExtensionsTest, LoadingTheTableAsksForEachFunctionOnceAndCallsGoToTheHost)
{
    auto extension = ReaperExtensions::forVst2 (host.vst2Callback());
    EXPECT_FALSE (ReaperFunctionTable::isLoaded());

    ReaperFunctionTable::load (extension->getFunc());
    EXPECT_TRUE (ReaperFunctionTable::isLoaded());
    // The table has ten entries and the host was asked for ten names, so each name is looked up
    // exactly once.
    EXPECT_EQ (host.functionsAsked.size(), 10u);

    const auto& api = ReaperFunctionTable::get();
    expectAllTenLoaded (api);

    // These calls go through the loaded pointers, so they prove the table points at the host's
    // functions: the value set on the fake comes back, and SetEditCurPos's three arguments land in
    // the host's fields in order.
    host.audioRunning = 0;
    EXPECT_EQ (api.Audio_IsRunning(), 0);
    api.SetEditCurPos (12.5, true, false);
    EXPECT_EQ (host.editCursor, 12.5);
    EXPECT_TRUE (host.moveView);
    EXPECT_FALSE (host.seekPlay);
}

TEST_F (ReaperExtensionsTest, AFunctionTheHostLacksStaysEmptyAndUnloadEmptiesTheTable)
{
    host.missingFunctions = { "GetCursorPosition", "CSurf_GoStart" };
    auto extension = ReaperExtensions::forVst2 (host.vst2Callback());
    ReaperFunctionTable::load (extension->getFunc());

    const auto& api = ReaperFunctionTable::get();
    EXPECT_EQ (api.GetCursorPosition, nullptr);
    EXPECT_EQ (api.CSurf_GoStart, nullptr);
    EXPECT_NE (api.GetTakeName, nullptr);

    ReaperFunctionTable::unload();
    EXPECT_FALSE (ReaperFunctionTable::isLoaded());
    // api is a reference to the table itself, so the unload shows through it and the entries read
    // as null.
    EXPECT_EQ (api.GetTakeName, nullptr);
}

TEST_F (ReaperExtensionsTest, NoCallbackOrInterfaceMakesNoExtension)
{
    EXPECT_EQ (ReaperExtensions::forVst2 ({}), nullptr);
    EXPECT_EQ (ReaperExtensions::forVst3 (nullptr), nullptr);
}
