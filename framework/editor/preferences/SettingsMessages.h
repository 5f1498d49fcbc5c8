#pragma once
// The action messages of the preferences page (SettingsOverlay), which the editor carries out.
// A message carries no value: the editor reads the page's control when it handles it. Every
// "changeSettings_" message needs the page to be the open dialog; the update lookup does not.
namespace settingsMessages
{
constexpr const char* prefix = "changeSettings_";
constexpr const char* scale = "changeSettings_scale";
constexpr const char* sliderMode = "changeSettings_sliderMode";
constexpr const char* sliderIncrementMode = "changeSettings_sliderIncrementMode";
constexpr const char* mouseSensitivity = "changeSettings_mouseSensitivity";
constexpr const char* checkForUpdate = "changeSettings_checkForUpdate";
constexpr const char* useHighestQualityRendering = "changeSettings_useHighestQualityRendering";
/** "Check for updates": a lookup now. */
constexpr const char* lookUpUpdateNow = "infoOverlay_checkForUpdate";
} // namespace settingsMessages
