// Reading outside XML (settings files, presets, host state blobs) through parseXmlSafely, at the
// size limit of a settings file (maxSettingsFileBytes, 16 MiB), one attribute holding nearly all
// of it:
//   BM_ReadXml/0   plain text: the yardstick.
//   BM_ReadXml/1   "&amp;" throughout (about 3.4 million entities).
//   BM_ReadXml/2   "&#10003;" throughout, as earlier builds wrote each character beyond ASCII.
//   BM_ReadXml/3   the same characters as UTF-8 text, as the framework writes them now.
// The entity-heavy files should read within a small factor of the plain one: JUCE's reader, which
// builds an attribute one entity at a time, took about ten minutes on the first.
// BM_WriteXml writes the last document back as the framework writes a settings file.

#include "framework/core/settings/SafeXml.h"
#include "framework/core/settings/SettingsFolder.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String documentOf (int kind)
{
    static const char* const units[] = { "amp;x", "&amp;", "&#10003;", "\xe2\x9c\x93" };
    const auto unit = juce::String::fromUTF8 (units[kind]);
    const auto frame = juce::String ("<VelmoraLabs><p n=\"\"/></VelmoraLabs>");
    const auto count = (int) ((maxSettingsFileBytes - frame.getNumBytesAsUTF8()) / unit.getNumBytesAsUTF8());
    return "<VelmoraLabs><p n=\"" + juce::String::repeatedString (unit, count) + "\"/></VelmoraLabs>";
}

void BM_ReadXml (benchmark::State& state)
{
    const auto text = documentOf ((int) state.range (0));
    bool read = false;
    for (auto _ : state)
    {
        const auto root = parseXmlSafely (text);
        read = root != nullptr;
        benchmark::DoNotOptimize (root.get());
    }
    state.counters["read"] = read ? 1.0 : 0.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void BM_WriteXml (benchmark::State& state)
{
    const auto root = parseXmlSafely (documentOf (3));
    // The settings files' format (xmlTextFormat).
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        writeXmlText (*root, out, format);
        benchmark::DoNotOptimize (out.getData());
    }
}
} // namespace

BENCHMARK (BM_ReadXml)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteXml)->Unit (benchmark::kMillisecond);
