#pragma once
// The plug-in's identity as the AAX host receives it.
#include "platform/aax/AaxTypes.h"

namespace AaxConfiguration
{
constexpr const char* name = "VLM Kestrum";
constexpr const char* description = "VLM Kestrum";
constexpr const char* manufacturerName = "Velmora Labs";
/** "com.", the maker without spaces, ".", the maker's abbreviation and the product without spaces. */
constexpr const char* effectId = "com.VelmoraLabs.VLMVLMKestrum";
constexpr uint32_t packageVersion = (1u << 16) | (0u << 8) | 8u; // 1.0.8
constexpr uint32_t category = aax::Category::eq | aax::Category::effect;
constexpr const char* pageTableFile = "VLM Kestrum.xml";
constexpr int32_t manufacturerCode = aax::fourCC ("Vlml");
constexpr int32_t productCode = aax::fourCC ("Vl75");
} // namespace AaxConfiguration
