#pragma once
// The parts of the zip format that a local-data package uses, shared by its writer and its reader.
#include <juce_core/juce_core.h>

namespace zipformat
{
constexpr juce::uint32 localHeaderSignature = 0x04034b50;
constexpr juce::uint32 centralHeaderSignature = 0x02014b50;
constexpr juce::uint32 endRecordSignature = 0x06054b50;

constexpr size_t localHeaderBytes = 30;
constexpr size_t centralHeaderBytes = 46;
constexpr size_t endRecordBytes = 22;

constexpr juce::uint16 stored = 0;
constexpr juce::uint16 deflated = 8;

constexpr juce::uint16 encryptedFlag = 1 << 0;
constexpr juce::uint16 deflateOptionFlags = (1 << 1) | (1 << 2); ///< how hard a deflater tried: nothing to a reader
constexpr juce::uint16 utf8NamesFlag = 1 << 11;

/** Stored entries need version 1.0, deflated ones 2.0; later versions mean features (Zip64,
    newer methods, strong encryption) no package holds. */
constexpr juce::uint16 versionNeededStored = 10;
constexpr juce::uint16 versionNeededDeflated = 20;

/** The most a 16-bit and a 32-bit field hold. */
constexpr juce::int64 max16 = 0xffff;
constexpr juce::int64 max32 = 0xffffffffLL;
} // namespace zipformat
