#include "framework/editor/update/UpdateLookup.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/presets/ParamController.h"
#include "framework/editor/update/UpdateVersion.h"

#include <cstring>

namespace UpdateLookup
{
juce::String httpErrorText (int statusCode)
{
    return "http error status: " + juce::String (statusCode);
}

juce::String invalidAnswerText()
{
    return "the update server's answer is not a version";
}

juce::String incompleteAnswerText()
{
    return "the update server's answer was incomplete";
}

juce::String failureText (const AsyncUrl& fetcher)
{
    if (fetcher.resultCutOff || fetcher.resultNotText)
        return invalidAnswerText();
    if (fetcher.resultIncomplete)
        return incompleteAnswerText();
    return httpErrorText (fetcher.statusCode);
}

juce::String serverAddress (ParamController& controller)
{
    juce::String stored;
    controller.getSettingsValue (serverSection, serverKey, {}, stored);
    stored = stored.trim();

    // Written out where it is missing, so that the setting can be found and changed.
    if (stored.isEmpty())
    {
        controller.setSettingsValue (serverSection, serverKey, defaultServerAddress);
        return defaultServerAddress;
    }

    // The settings file is outside input: only a web address may be fetched, never a local file.
    const juce::URL url (stored);
    const auto scheme = url.getScheme();
    if ((scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty() && ! stored.containsAnyOf ("?#"))
        return stored.trimCharactersAtEnd ("/");
    return defaultServerAddress;
}

juce::URL requestUrl (ParamController& controller)
{
    return juce::URL (serverAddress (controller) + "/api/version.php").withParameter ("p", productIdentity().name);
}

bool start (AsyncUrl& fetcher, ParamController& controller)
{
    if (fetcher.isThreadRunning())
        return false;
    return fetcher.startRequest (AsyncUrl::text, requestUrl (controller));
}

Reply storeReply (ParamController& controller, const juce::MemoryBlock& answer, juce::int64 now)
{
    // Judged on the bytes: what a conversion to text would make of broken or overlong UTF-8 is
    // not what the server sent.
    static constexpr char unknown[] = "Unknown";
    const auto size = answer.getSize();
    if (size == 0 || (size >= sizeof (unknown) - 1 && std::memcmp (answer.getData(), unknown, sizeof (unknown) - 1) == 0))
        return Reply::noVersion;

    const auto version = UpdateVersion::versionInAnswer (answer.getData(), size);
    if (version.isEmpty())
        return Reply::invalid;

    controller.setSettingsValue (section, versionKey, version);
    controller.setSettingsValue (section, timeKey, juce::String (now));
    return Reply::stored;
}

juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace UpdateLookup
