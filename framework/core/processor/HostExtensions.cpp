// What the host adds beyond the plain processor calls: the play head, REAPER's extension through
// the VST2 and VST3 wrappers, and the vendor-specific calls.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/parameters/NumberText.h"
#include "framework/core/processor/VelmoraLabsAudioPlayHead.h"
#include "framework/text/TextOfBytes.h"
#include "platform/reaper/ReaperFunctionTable.h"

#include <cstring>

namespace
{
constexpr size_t vendorTextBufferSize = 256;
} // namespace

void VelmoraLabsAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead)
{
    // One wrapper for the life of the processor: the audio thread may be inside it right now.
    if (playHeadWrapper == nullptr)
        playHeadWrapper = std::make_unique<VelmoraLabsAudioPlayHead> (*this, hostPlayHead);
    else
        playHeadWrapper->setHostPlayHead (hostPlayHead);

    juce::AudioProcessor::setPlayHead (playHeadWrapper.get());
}

void VelmoraLabsAudioProcessor::setHostContext (reaper::HostContext* hostContext)
{
    if (hostContext == nullptr)
        return;

    void* reaperHost = nullptr;
    if (hostContext->queryInterface (reaper::IReaperHostApplication::interfaceId, &reaperHost) == reaper::resultOk
        && reaperHost != nullptr)
        attachReaperExtension (reaper::ReaperExtensions::forVst3 (static_cast<reaper::IReaperHostApplication*> (reaperHost)));
}

void VelmoraLabsAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    handleVstHostCallback (std::move (callback));
}

void VelmoraLabsAudioProcessor::handleVstHostCallback (reaper::VstHostCallback hostCallback)
{
    if (juce::PluginHostType().isReaper())
        attachReaperExtension (reaper::ReaperExtensions::forVst2 (std::move (hostCallback)));
}

void VelmoraLabsAudioProcessor::attachReaperExtension (std::unique_ptr<reaper::ReaperExtensions> extension)
{
    if (extension == nullptr)
        return;

    if (! reaper::ReaperFunctionTable::isLoaded())
        reaper::ReaperFunctionTable::load (extension->getFunc());

    reaperExtensions = std::move (extension);

    if (reaper::ReaperFunctionTable::get().GetCursorPosition == nullptr)
        reaperExtensions.reset();
}

juce::pointer_sized_int VelmoraLabsAudioProcessor::handleVstManufacturerSpecific (juce::int32 index,
                                                                                  juce::pointer_sized_int value,
                                                                                  void* ptr, float)
{
    const int parameterIndex = value >= 0 && value < getParameterCount() ? (int) value : -1;
    auto& parameter = parameterAt (parameterIndex);

    if (index == 8)
        return parameter.getNumSteps() > 0 ? 0xBEEF : 0;

    if (index == 27)
    {
        if (auto* buffer = static_cast<char*> (ptr))
        {
            // The caller's buffer is both the text and the answer; never read or write past
            // the size this call promises.
            const auto length = strnlen (buffer, vendorTextBufferSize - 1);
            float normalised = 0.0f;

            if (isUtf8Text (buffer, length)
                && parameter.textToNormalised (textOfBytes (buffer, length), normalised))
                NumberText::formatFixed ((double) normalised, 6).copyToUTF8 (buffer, vendorTextBufferSize);
            else
                buffer[0] = 0;
        }
        return 0xBEEF;
    }

    return 0;
}
