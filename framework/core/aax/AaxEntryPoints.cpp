// What the bundle's entry points do: start and stop JUCE, describe the effect, and hand out the
// creation procedures of instances and editor views.
#include "framework/core/aax/AaxHostBinding.h"
#include "framework/core/aax/JuceAAX_Processor.h"
#include "framework/core/jobs/BackgroundJobs.h"

#include <utility>

namespace AAXClasses
{
namespace
{
std::atomic<ProcessorFactory> processorFactory { nullptr };
std::atomic<int> liveViews { 0 };

// JUCE for as long as the bundle is started. Counted like the description pass's own scoped
// initialiser, so that pass's end no longer deletes the message manager the instances and the
// host's idle calls go on using. Only the shutdown entry point ends it, never static destruction.
juce::ScopedJuceInitialiser_GUI* bundleJuce = nullptr;

/** What the host's window holds: the editor, followed in size. The editor may leave it for a
    window of its own (fullscreen) and come back. */
class EditorContainer final : public juce::Component
{
public:
    explicit EditorContainer (juce::AudioProcessorEditor& e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            setSize (editor.getWidth(), editor.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    juce::AudioProcessorEditor& editor;
};

/** An instance's editor inside the host's window. */
class JuceAAX_GUI final : public aax::EffectView
{
public:
    JuceAAX_GUI() { ++liveViews; }
    ~JuceAAX_GUI()
    {
        detach();
        --liveViews;
    }

    AAX_Result attach (aax::EffectInstance* instance, void* nativeParent) override
    {
        detach();
        // The host hands back an instance this bundle made.
        auto* processor = instance != nullptr ? static_cast<JuceAAX_Processor*> (instance)->getPluginInstance() : nullptr;
        if (processor == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        // Nothing thrown crosses into the host, whose whole mix it would end: a thread or
        // memory the editor or its display cannot have leaves no editor, said by the result.
        try
        {
            editor = processor->createEditorIfNeeded();
            if (editor == nullptr)
                return AAX_ERROR_NULL_OBJECT;
            container = std::make_unique<EditorContainer> (*editor);
            container->addToDesktop (0, nativeParent);
            container->setVisible (true);
        }
        catch (const std::exception&)
        {
            detach();
            return AAX_ERROR_NULL_OBJECT;
        }
        return AAX_SUCCESS;
    }

    AAX_Result viewSize (int32_t& width, int32_t& height) const override
    {
        if (container == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        width = container->getWidth();
        height = container->getHeight();
        return AAX_SUCCESS;
    }

    AAX_Result setViewSize (int32_t width, int32_t height) override
    {
        if (editor == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        if (width <= 0 || height <= 0)
            return AAX_ERROR_INVALID_ARGUMENT;
        if (auto* constrainer = editor->getConstrainer())
            constrainer->setBoundsForComponent (editor, editor->getBounds().withSize (width, height), false, false, true, true);
        else
            editor->setSize (width, height);
        return AAX_SUCCESS;
    }

    AAX_Result setViewScale (float scale) override
    {
        if (editor == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        if (! (scale > 0.0f))
            return AAX_ERROR_INVALID_ARGUMENT;
        editor->setScaleFactor (scale);
        return AAX_SUCCESS;
    }

    void detach() override
    {
        if (editor == nullptr)
            return;
        if (auto* processor = editor->getAudioProcessor())
            processor->editorBeingDeleted (editor);
        // The editor goes first: leaving fullscreen, it returns to the container.
        delete editor;
        editor = nullptr;
        container.reset();
    }

    void release() override { delete this; }

private:
    juce::AudioProcessorEditor* editor = nullptr;
    std::unique_ptr<EditorContainer> container;
};

const aax::ClassInfo classes[] = {
    { aax::procCreateEffectParameters, "effect parameters" },
    { aax::procCreateEffectView, "effect view" },
};
} // namespace

void setProcessorFactory (ProcessorFactory factory)
{
    processorFactory = factory;
}

juce::AudioProcessor* createPluginFilterOfType (juce::AudioProcessor::WrapperType type)
{
    auto factory = processorFactory.load();
    if (factory == nullptr)
        return nullptr;
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto* processor = factory();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

int numLiveObjects()
{
    // An import or a help read goes on after its editor closed: its code must stay loaded.
    return JuceAAX_Processor::liveInstances.load() + liveViews.load() + BackgroundJobs::numRunning();
}

void* createEffectParameters()
{
    auto* instance = new JuceAAX_Processor();
    if (instance->getPluginInstance() == nullptr)
    {
        delete instance;
        return nullptr;
    }
    return static_cast<aax::EffectInstance*> (instance);
}

void* createEffectView()
{
    return static_cast<aax::EffectView*> (new JuceAAX_GUI());
}

namespace acf
{
AAX_Result startup (ProcessorFactory factory)
{
    setProcessorFactory (factory);
    // The thread that starts the bundle becomes its message thread.
    if (bundleJuce == nullptr)
        bundleJuce = new juce::ScopedJuceInitialiser_GUI();
    return AAX_SUCCESS;
}

AAX_Result shutdown()
{
    // Jobs report through the message queue, which goes with JUCE. An import stops before it
    // touches the settings folder; one that already does ends first.
    BackgroundJobs::stopAll();
    delete std::exchange (bundleJuce, nullptr);
    return AAX_SUCCESS;
}

AAX_Result getSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *version = aax::layerVersion;
    return AAX_SUCCESS;
}

AAX_Result registerPlugin (aax::Collection* collection)
{
    return collection != nullptr ? GetEffectDescriptions (collection) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result registerComponent (uint32_t index, aax::ClassInfo* info)
{
    if (info == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (index >= std::size (classes))
        return AAX_ERROR_INVALID_ARGUMENT;
    *info = classes[index];
    return AAX_SUCCESS;
}

AAX_Result getClassFactory (int32_t classId, aax::CreationProc* proc)
{
    if (proc == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (classId == aax::procCreateEffectParameters)
        *proc = createEffectParameters;
    else if (classId == aax::procCreateEffectView)
        *proc = createEffectView;
    else
        return AAX_ERROR_INVALID_ARGUMENT;
    return AAX_SUCCESS;
}

AAX_Result canUnloadNow()
{
    return numLiveObjects() == 0 ? AAX_SUCCESS : AAX_ERROR_BUSY;
}
} // namespace acf
} // namespace AAXClasses
