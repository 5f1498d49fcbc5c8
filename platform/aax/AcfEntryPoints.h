#pragma once
// The seven functions a plug-in bundle exports, and an eighth of this layer's own; a host finds
// them by name and reaches everything else through them. A host calls ACFStartup first and
// ACFShutdown last, all on one thread.

#include "platform/aax/AaxDescription.h"

namespace aax
{
/** One class the bundle's class factory creates. */
struct ClassInfo
{
    int32_t classId = 0;
    const char* name = "";
};
} // namespace aax

#define AAX_ACF_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace aax::acf
{
using StartupFn = AAX_Result (*) ();
using ShutdownFn = AAX_Result (*) ();
using GetSDKVersionFn = AAX_Result (*) (uint64_t* version);
/** Describes the bundle's effects into the host's collection. */
using RegisterPluginFn = AAX_Result (*) (Collection* collection);
/** The class at index, or AAX_ERROR_INVALID_ARGUMENT past the last. */
using RegisterComponentFn = AAX_Result (*) (uint32_t index, ClassInfo* info);
/** The creation procedure of a class id. */
using GetClassFactoryFn = AAX_Result (*) (int32_t classId, CreationProc* proc);
/** AAX_SUCCESS when no instance or view of the bundle is alive, else AAX_ERROR_BUSY. */
using CanUnloadNowFn = AAX_Result (*) ();

constexpr const char* startupName = "ACFStartup";
constexpr const char* shutdownName = "ACFShutdown";
constexpr const char* getSDKVersionName = "ACFGetSDKVersion";
constexpr const char* registerPluginName = "ACFRegisterPlugin";
constexpr const char* registerComponentName = "ACFRegisterComponent";
constexpr const char* getClassFactoryName = "ACFGetClassFactory";
constexpr const char* canUnloadNowName = "ACFCanUnloadNow";

// A call of this layer's own, which a bundle of an earlier build lacks: the host's function the
// bundle calls, on the waiting thread, when a wait for a lock it shares with other processes (its
// settings folder's) has lasted a second (gaveUpAfterSeconds 0), and when it gave up at its limit
// (gaveUpAfterSeconds: that limit), with the lock file's path. A host that sets one says so
// itself; null sets none.
using LockWaitReporter = void (*) (void* context, const char* lockFile, int gaveUpAfterSeconds);
using SetLockWaitReporterFn = void (*) (LockWaitReporter reporter, void* context);
constexpr const char* setLockWaitReporterName = "ACFSetLockWaitReporter";
} // namespace aax::acf
