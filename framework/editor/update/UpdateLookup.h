#pragma once
// The update lookup's side that needs no window: which server is asked, how a request starts, and
// what a reply leaves in the product's settings file. The editor owns the AsyncUrl and turns its
// reports into these calls.
#include "framework/core/network/AsyncUrl.h"

class ParamController;

namespace UpdateLookup
{
/** Section of the product's settings file that keeps the last lookup. */
constexpr const char* section = "last_update_check";
constexpr const char* versionKey = "version";
constexpr const char* timeKey = "time";

/** Where the update server lives: ("update_server", "address") of the product's settings file,
    an http or https address; anything else means defaultServerAddress, which is written there
    when the key is missing or empty. */
constexpr const char* serverSection = "update_server";
constexpr const char* serverKey = "address";
constexpr const char* defaultServerAddress = "https://www.velmoralabs.com";

/** The status text a failed lookup shows: "http error status: " and the status (0: no answer). */
juce::String httpErrorText (int statusCode);
/** The status text of an answer that is not a version. */
juce::String invalidAnswerText();
/** The status text of an answer that did not arrive whole (a time-out, a stall, a cut). */
juce::String incompleteAnswerText();
/** The status text of a lookup that fetcher reported as failed: an answer too long to be a
    version is invalidAnswerText, one that did not arrive whole incompleteAnswerText, anything
    else httpErrorText. */
juce::String failureText (const AsyncUrl& fetcher);

/** The server address in use. */
juce::String serverAddress (ParamController& controller);
/** GET <server>/api/version.php?p=<product name>. */
juce::URL requestUrl (ParamController& controller);

/** Starts a text request for requestUrl unless fetcher is still busy with one; a request asked
    for while one runs is dropped. Returns whether one started. */
bool start (AsyncUrl& fetcher, ParamController& controller);

/** What a reply from the server amounts to. */
enum class Reply
{
    stored,         // a version: kept with its arrival time
    noVersion,      // empty, or beginning with "Unknown": the server knows no version; nothing is kept
    invalid         // anything else is not trusted: a failed lookup, nothing is kept
};

/** Classifies an answer by its bytes (the fetcher's resultBytes) and keeps a version
    (UpdateVersion::versionInAnswer) with nowMs as (section, versionKey) and (section, timeKey). */
Reply storeReply (ParamController& controller, const juce::MemoryBlock& answer, juce::int64 nowMs);

/** Milliseconds since 1970 by the wall clock, as the settings keep times. */
juce::int64 nowMs();
} // namespace UpdateLookup
