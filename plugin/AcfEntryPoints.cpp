// The seven functions the bundle exports, and the eighth of the layer's own. A host finds them by
// name; everything else it reaches through them. The processor comes from the product's factory.
#include "framework/core/aax/AaxHostBinding.h"
#include "framework/core/settings/SettingsLock.h"

#include <type_traits>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

AAX_ACF_EXPORT AAX_Result ACFStartup() { return AAXClasses::acf::startup (createPluginFilter); }
AAX_ACF_EXPORT AAX_Result ACFShutdown() { return AAXClasses::acf::shutdown(); }
AAX_ACF_EXPORT AAX_Result ACFGetSDKVersion (uint64_t* version) { return AAXClasses::acf::getSDKVersion (version); }
AAX_ACF_EXPORT AAX_Result ACFRegisterPlugin (aax::Collection* collection) { return AAXClasses::acf::registerPlugin (collection); }
AAX_ACF_EXPORT AAX_Result ACFRegisterComponent (uint32_t index, aax::ClassInfo* info)
{
    return AAXClasses::acf::registerComponent (index, info);
}
AAX_ACF_EXPORT AAX_Result ACFGetClassFactory (int32_t classId, aax::CreationProc* proc)
{
    return AAXClasses::acf::getClassFactory (classId, proc);
}
AAX_ACF_EXPORT AAX_Result ACFCanUnloadNow() { return AAXClasses::acf::canUnloadNow(); }
AAX_ACF_EXPORT void ACFSetLockWaitReporter (aax::acf::LockWaitReporter reporter, void* context)
{
    setSettingsLockWaitReporter (reporter, context);
}

// The host calls these through the layer's function types; keep both sides the same.
static_assert (std::is_same_v<decltype (&ACFStartup), aax::acf::StartupFn>);
static_assert (std::is_same_v<decltype (&ACFShutdown), aax::acf::ShutdownFn>);
static_assert (std::is_same_v<decltype (&ACFGetSDKVersion), aax::acf::GetSDKVersionFn>);
static_assert (std::is_same_v<decltype (&ACFRegisterPlugin), aax::acf::RegisterPluginFn>);
static_assert (std::is_same_v<decltype (&ACFRegisterComponent), aax::acf::RegisterComponentFn>);
static_assert (std::is_same_v<decltype (&ACFGetClassFactory), aax::acf::GetClassFactoryFn>);
static_assert (std::is_same_v<decltype (&ACFCanUnloadNow), aax::acf::CanUnloadNowFn>);
static_assert (std::is_same_v<decltype (&ACFSetLockWaitReporter), aax::acf::SetLockWaitReporterFn>);
static_assert (std::is_same_v<aax::acf::LockWaitReporter, SettingsLockWaitReporter>);
