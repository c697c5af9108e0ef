#pragma once

#include "live/BridgeCommand.h"
#include "live/BridgeRecords.h"

namespace orvantide::live
{
/** Reading one bridge request: the protocol checks and the keys of a bridge::CommandRequest.
    Pure functions, safe on any thread. */

/** Parses the JSON text of a request. Checks, in order: JSON at all ("Invalid JSON."), an object
    ("Expected JSON object."), "v" read as an integer is 1 ("Unsupported protocol version."),
    then reads "id" and "cmd", then a present "compatibilityVersion" must read as 1
    ("Unsupported compatibility version."); then every other key is read. False with the error
    text when a check fails. */
bool parseCommandRequest (const juce::String& json, bridge::CommandRequest& request, juce::String& error);

/** The same on a JSON value that was parsed already (void stands for text that did not parse). */
bool parseCommandRequest (const juce::var& value, bridge::CommandRequest& request, juce::String& error);

/** The JSON value of a request as far as its reply can name it: the text parsed, or, when that
    fails only because a string holds "\u0000" (which the framework's parser cannot take), the
    text parsed with each such escape read as U+FFFD. Void when it cannot be read either way. */
juce::var parseForRequestIds (const juce::String& json);

/** Only "id", "cmd", "lifecycleId", "sessionId", "operationId" and "runtimeLifecycleId" of the
    text (read as parseForRequestIds does), without any check: what a reply to a request that
    failed to parse can still name. */
bridge::CommandRequest readRequestIds (const juce::String& json);

/** The same on a parsed value. */
bridge::CommandRequest readRequestIds (const juce::var& value);

/** The integer a JSON value reads as (fractions cut toward zero, texts by their leading digits);
    a double beyond the 64-bit range gives the range's end. */
std::int64_t readJsonInteger (const juce::var& value);

/** A port number a request names: the value when it is a number or a text of one that lies
    within [lowest, 65535], else 0. Nothing outside the range ever becomes a port. */
int readPortInRange (const juce::var& value, int lowest);
} // namespace orvantide::live
