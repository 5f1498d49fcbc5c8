#pragma once
// The product's names, defined once: the product's identity (ProductIdentity.cpp) is made of them,
// and kestrum-host, which links no product code, finds the plug-in's settings folder by the
// maker's name from here.
namespace productNames
{
constexpr const char* name = "VLM Kestrum";
constexpr const char* maker = "Velmora Labs";
constexpr const char* makerAbbreviation = "VLM";
} // namespace productNames
