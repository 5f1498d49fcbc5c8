// Reading outside XML (settings files, presets, host state blobs) through parseXmlSafely, at the
// size limit of a settings file (maxSettingsFileBytes, 16 MiB), one attribute holding nearly all
// of it:
//   BM_ReadXml/0   plain text: the yardstick.
//   BM_ReadXml/1   "&amp;" throughout (about 3.4 million entities).
//   BM_ReadXml/2   "&#10003;" throughout, as earlier builds wrote each character beyond ASCII.
//   BM_ReadXml/3   the same characters as UTF-8 text, as the framework writes them now.
//   BM_ReadXml/4   "&amp;" throughout the text of an element, not an attribute.
//   BM_ReadXml/5   "&#10003;" throughout the text of an element.
// The entity-heavy files should read within a small factor of the plain one: JUCE's reader, which
// builds an attribute one entity at a time, took about ten minutes on the first; an element's
// text decoded entity by entity into a juce::String took 6.3 s for what read in 5 ms.
// BM_WriteXml writes the last document back as the framework writes a settings file.

#include "framework/core/settings/SettingsFolder.h"
#include "framework/text/SafeXml.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String documentOf (int kind)
{
    static const char* const units[] = { "amp;x", "&amp;", "&#10003;", "\xe2\x9c\x93", "&amp;", "&#10003;" };
    const bool inText = kind >= 4;
    const auto unit = juce::String::fromUTF8 (units[kind]);
    const auto before = juce::String (inText ? "<VelmoraLabs><p>" : "<VelmoraLabs><p n=\"");
    const auto after = juce::String (inText ? "</p></VelmoraLabs>" : "\"/></VelmoraLabs>");
    const auto count = (int) ((maxSettingsFileBytes - before.length() - after.length()) / unit.getNumBytesAsUTF8());
    return before + juce::String::repeatedString (unit, count) + after;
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

BENCHMARK (BM_ReadXml)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteXml)->Unit (benchmark::kMillisecond);
