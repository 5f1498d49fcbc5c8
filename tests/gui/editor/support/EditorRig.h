#pragma once
// What the base editor's tests stand on: a home of their own (so a settings file can be given or
// left out), a processor built like a product's, and ways to read the settings file back.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/editor/base/VelmoraLabsEditor.h"
#include "framework/editor/tick/EditorRegistry.h"
#include "gui/support/GuiTest.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>

namespace kestrum::test
{
using SettingsKey = std::pair<juce::String, juce::String>; // (section, key)

/** The settings file's text holding the given (section, key) values. */
inline juce::String settingsText (const std::map<SettingsKey, juce::String>& values)
{
    juce::XmlElement root ("VelmoraLabs");
    for (const auto& [where, value] : values)
    {
        auto* section = root.getChildByName (where.first);
        if (section == nullptr)
            section = root.createNewChildElement (where.first);
        section->setAttribute (where.second, value);
    }
    return root.toString();
}

/** A base editor that records its ticks; a test may hook each tick after the base's work. */
class RecordingEditor : public VelmoraLabsEditor
{
public:
    using VelmoraLabsEditor::VelmoraLabsEditor;

    void timerThreadCallback() override
    {
        VelmoraLabsEditor::timerThreadCallback();
        ++ticks;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++ticksOffMessageThread;
        if (onTick)
            onTick();
    }

    void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu) override
    {
        ++contextMenus;
        VelmoraLabsEditor::showContextMenu (e, menu);
    }

    void urlTextReceived (AsyncUrl*, const juce::String&) override { ++urlReports; }
    void urlFailed (AsyncUrl*, const juce::String&) override { ++urlReports; }

    int ticks = 0;
    int ticksOffMessageThread = 0;
    int contextMenus = 0;
    std::atomic<int> urlReports { 0 };
    std::function<void()> onTick;
};

struct EditorRig
{
    /** A processor over the given settings file text (none: no file at all). */
    explicit EditorRig (std::optional<juce::String> settings = {})
    {
        if (settings)
            home.write ("VLM Kestrum.conf", *settings);
        processor = std::make_unique<TestProcessor> (testset::make());
    }

    ~EditorRig()
    {
        editor.reset();
        processor.reset();
    }

    RecordingEditor& open()
    {
        editor = std::make_unique<RecordingEditor> (*processor);
        return *editor;
    }

    /** An editor with a toolbar and some room, ticking at the product's rate. */
    RecordingEditor& openTicking()
    {
        auto& e = open();
        e.setSize (600, 328);
        e.setFrameRate (100);
        return e;
    }

    /** The value as the file on disk holds it; nullopt when missing. */
    std::optional<juce::String> stored (const juce::String& section, const juce::String& key) const
    {
        auto xml = juce::parseXML (home.file ("VLM Kestrum.conf"));
        if (xml == nullptr)
            return std::nullopt;
        auto* element = xml->getChildByName (section);
        if (element == nullptr || ! element->hasAttribute (key))
            return std::nullopt;
        return element->getStringAttribute (key);
    }

    TempHome home;
    std::unique_ptr<TestProcessor> processor;
    std::unique_ptr<RecordingEditor> editor;
};
} // namespace kestrum::test
