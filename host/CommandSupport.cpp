#include "CommandSupport.h"

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File bundleLocation (const HostOptions& options)
{
    return options.bundlePath.isNotEmpty() ? fileArgument (options.bundlePath) : PluginBundle::defaultLocation();
}

const aax::RecordedComponent* widestComponent (const aax::RecordedEffect& effect)
{
    const aax::RecordedComponent* widest = nullptr;
    for (auto* c : effect.components)
        if (widest == nullptr
            || aax::stemFormatChannels (c->property (AAX_eProperty_OutputStemFormat))
                   > aax::stemFormatChannels (widest->property (AAX_eProperty_OutputStemFormat)))
            widest = c;
    return widest;
}

juce::String loadAndDescribe (const HostOptions& options, PluginBundle& bundle, aax::RecordingCollection& collection,
                              AAX_Result& result)
{
    if (auto error = bundle.load (bundleLocation (options)); error.isNotEmpty())
        return error;
    result = bundle.describe (collection);
    if (result != AAX_SUCCESS)
        return "the plug-in's description failed (error " + juce::String (result) + ")";
    if (collection.effects.empty())
        return "the plug-in described no effect";
    return {};
}
