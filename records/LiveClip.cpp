/*
 * Converts clips between the framework's JSON values and the LiveClip struct. Parsing copies the
 * fields key by key and reports no errors; writing picks its keys by the form asked for, a stored
 * snapshot or one of the replies. Warp data is held in the struct as JSON text: parsing puts the
 * request's shared marker table into the route, and writing turns the mapping back into JSON for
 * replies but leaves it as text in snapshots. No form writes all fields, so a clip that is written
 * and parsed again does not come back complete.
 */
#include "records/LiveClip.h"

#include "records/RecordJson.h"

#include <algorithm>
#include <cmath>

namespace orvantide::bridge
{
namespace
{
    constexpr int maxRoleLength = 16;
    // A mapping with 64 open levels is still parsed; the 65th makes it null.
    constexpr int maxWarpMappingDepth = 64;

    /** True when the JSON text opens more than the given number of arrays or objects inside
        each other (strings and their escapes skipped), so it is never handed to the
        framework's recursive parser. */
    bool nestedDeeperThan (const juce::String& text, int limit)
    {
        // Held at 0 or above, so surplus closing brackets earn no credit: "]][[" ends at depth 2,
        // not 0.
        int depth = 0;
        bool inString = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (c == '\\')
                {
                    // Moves onto the escaped character, which the loop then passes over. An
                    // escaped quote thus does not end the string, and brackets after it still
                    // count as text.
                    ++p;
                    // Leaves the loop at the terminator, since its own step would otherwise move
                    // beyond the end of the text.
                    if (p.isEmpty())
                        break;
                }
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                // Stops at the first bracket over the limit: with a limit of 2, "[[[" returns true
                // at the third one, however long the rest is.
                if (++depth > limit)
                    return true;
            }
            else if (c == ']' || c == '}')
                depth = std::max (0, depth - 1);
        }

        return false;
    }

    /** A reply's form of the mapping: its JSON, or null when it is no JSON or nests too deep
        (the text came from Live's side). */
    juce::var warpMappingJson (const juce::String& text)
    {
        return nestedDeeperThan (text, maxWarpMappingDepth) ? juce::var() : juce::JSON::fromString (text);
    }

    int readInt (const juce::var& value) { return records::recordjson::truncatedInt (value); }

    juce::String compactJson (const juce::var& value) { return juce::JSON::toString (value, true); }

    /** The stored route: a copy of the object whose "table" number is replaced by that shared
        marker table of the request, so that the route holds its own "markers". */
    juce::String readWarpRoute (const juce::var& route, const juce::var& warpTables)
    {
        // An array counts as an object to the framework; only a real object is a route.
        if (route.getDynamicObject() == nullptr)
            return {};

        // A deep copy. Copying the var alone would share the object, and the changes below would
        // reach the caller's request.
        const auto copy = route.clone();
        auto* object = copy.getDynamicObject();

        // A route without a table number keeps the markers it came with.
        if (object->hasProperty ("table"))
        {
            // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and
            // fails the size test just as a number past the last table does.
            const auto tableNumber = (unsigned int) readInt (object->getProperty ("table"));

            if (const auto* tables = warpTables.getArray();
                tables != nullptr && tableNumber < (unsigned int) tables->size())
                object->setProperty ("markers", tables->getReference ((int) tableNumber));

            // The number has meaning only next to the request's tables, so it is removed even when
            // no table matched. In that case no markers are added.
            object->removeProperty ("table");
        }

        return compactJson (copy);
    }

    juce::String readWarpMapping (const juce::DynamicObject& object)
    {
        // Gives empty text for a missing key instead of the JSON text of an empty value.
        if (! object.hasProperty ("warpMapping"))
            return {};

        const auto& mapping = object.getProperty ("warpMapping");
        // Text is taken as it is. Snapshots store the mapping as text, and running it through
        // compactJson would wrap it in a second pair of quotes.
        return mapping.isString() ? mapping.toString() : compactJson (mapping);
    }

    std::vector<float> readPeaks (const juce::var& value)
    {
        std::vector<float> peaks;

        // Anything but an array gives an empty list. The values are not limited here; that happens
        // when they are written.
        if (const auto* array = value.getArray())
        {
            peaks.reserve ((size_t) array->size());

            for (const auto& element : *array)
                peaks.push_back ((float) (double) element);
        }

        return peaks;
    }

    // Brings each peak into 0 to 1: -0.2 becomes 0 and 1.7 becomes 1. NaN needs its own test
    // because it compares false with both limits and would pass through jlimit unchanged, and JSON
    // has no way to write it.
    juce::var clampedPeaks (const std::vector<float>& peaks)
    {
        juce::Array<juce::var> values;
        values.ensureStorageAllocated ((int) peaks.size());

        for (const auto peak : peaks)
            values.add (std::isnan (peak) ? 0.0 : (double) juce::jlimit (0.0f, 1.0f, peak));

        return values;
    }
} // namespace

// A value that is no object gives a default clip and no error, so the caller cannot tell it from a
// clip without data.
LiveClip parseLiveClip (const juce::var& value, const juce::var& warpTables)
{
    LiveClip clip;
    const auto* object = value.getDynamicObject();

    if (object == nullptr)
        return clip;

    // A missing key yields an empty var, which converts to 0, false or empty text. The fields
    // assigned directly from it therefore lose their struct defaults.
    const auto get = [object] (const char* key) -> const juce::var& { return object->getProperty (key); };

    clip.name = get ("name").toString();
    clip.track = get ("track").toString();

    // "trackName" is consulted only when "track" is missing or empty.
    if (clip.track.isEmpty())
        clip.track = get ("trackName").toString();

    clip.filePath = get ("filePath").toString();
    clip.liveFilePath = get ("liveFilePath").toString();
    clip.liveClipPath = get ("liveClipPath").toString();
    clip.startBeats = get ("startBeats");
    clip.lengthBeats = get ("lengthBeats");
    clip.sampleRate = get ("sampleRate");
    clip.bitDepth = readInt (get ("bitDepth"));
    clip.isArrangement = get ("isArrangement");
    clip.confirmed = get ("confirmed");
    clip.wasWarped = get ("wasWarped");
    clip.durationSeconds = get ("durationSeconds");
    clip.waveformPeaks = readPeaks (get ("waveformPeaks"));
    clip.lifecycleId = get ("lifecycleId").toString();
    clip.clipId = get ("clipId").toString();
    clip.trackIndex = readInt (get ("trackIndex"));
    clip.slotIndex = readInt (get ("slotIndex"));
    clip.stateCaptured = get ("stateCaptured");
    clip.startMarker = get ("startMarker");
    clip.endMarker = get ("endMarker");
    clip.gain = get ("gain");
    clip.color = readInt (get ("color"));
    clip.warping = get ("warping");
    clip.looping = get ("looping");
    clip.muted = get ("muted");
    clip.pitchCoarse = readInt (get ("pitchCoarse"));
    clip.pitchFine = readInt (get ("pitchFine"));
    clip.gainDisplay = get ("gainDisplay").toString();
    clip.channelCount = readInt (get ("channelCount"));

    // Tested first so that a missing key keeps the struct's default instead of a converted empty
    // value; emptyLeadBeats below is treated the same way.
    if (object->hasProperty ("editBridgeCount"))
        clip.editBridgeCount = readInt (get ("editBridgeCount"));

    clip.bakedSource = get ("bakedSource");
    // Longer roles are cut to their first 16 characters; shorter ones pass whole.
    clip.role = get ("role").toString().substring (0, maxRoleLength);

    if (object->hasProperty ("emptyLeadBeats"))
        clip.emptyLeadBeats = get ("emptyLeadBeats");

    clip.sampleStart = get ("sampleStart");
    clip.sampleEnd = get ("sampleEnd");
    clip.sampleRangeResolved = get ("sampleRangeResolved");
    clip.arrangementPadded = get ("arrangementPadded");
    clip.padLeadSamples = get ("padLeadSamples");
    clip.padSourceSamples = get ("padSourceSamples");
    clip.padWindowSamples = get ("padWindowSamples");
    clip.stretched = get ("stretched");
    clip.spanSeconds = get ("spanSeconds");
    clip.warpMapping = readWarpMapping (*object);
    clip.warpRoute = readWarpRoute (get ("warpRoute"), warpTables);
    return clip;
}

juce::var writeLiveClip (const LiveClip& clip, LiveClipForm form)
{
    // Reply and snapshot are exact opposites, and the Guide form is one of the replies. It
    // therefore gets the reply keys as well as its own omissions.
    const bool reply = form != LiveClipForm::recordSnapshot;
    const bool guide = form == LiveClipForm::replyGuide;
    const bool snapshot = form == LiveClipForm::recordSnapshot;

    auto* object = new juce::DynamicObject();
    // The var owns the object from here on; the raw pointer is good for as long as result holds
    // it.
    juce::var result (object);

    object->setProperty ("name", clip.name);
    object->setProperty ("track", clip.track);

    // The two paths go into the stored snapshot only; no reply carries them.
    if (snapshot)
    {
        object->setProperty ("filePath", clip.filePath);
        object->setProperty ("liveClipPath", clip.liveClipPath);
    }

    object->setProperty ("startBeats", clip.startBeats);
    object->setProperty ("lengthBeats", clip.lengthBeats);

    if (snapshot)
    {
        object->setProperty ("sampleRate", clip.sampleRate);
        object->setProperty ("bitDepth", clip.bitDepth);
    }

    object->setProperty ("isArrangement", clip.isArrangement);
    object->setProperty ("lifecycleId", clip.lifecycleId);

    if (reply)
    {
        object->setProperty ("confirmed", clip.confirmed);
        object->setProperty ("durationSeconds", clip.durationSeconds);
    }

    // The Guide names what it knows only; the other forms write every key as it is.
    if (! guide || clip.clipId.isNotEmpty())
        object->setProperty ("clipId", clip.clipId);

    // For the Guide a negative index means there is nothing to name, while 0 is a real index and
    // is written. The color below follows the same rule.
    if (! guide || clip.trackIndex >= 0)
        object->setProperty ("trackIndex", clip.trackIndex);

    if (! guide)
    {
        object->setProperty ("slotIndex", clip.slotIndex);
        object->setProperty ("stateCaptured", clip.stateCaptured);
        object->setProperty ("startMarker", clip.startMarker);
        object->setProperty ("endMarker", clip.endMarker);
        object->setProperty ("gain", clip.gain);
    }

    if (! guide || clip.color >= 0)
        object->setProperty ("color", clip.color);

    if (! guide)
    {
        object->setProperty ("warping", clip.warping);
        object->setProperty ("looping", clip.looping);
        object->setProperty ("muted", clip.muted);
        object->setProperty ("pitchCoarse", clip.pitchCoarse);
        object->setProperty ("pitchFine", clip.pitchFine);

        // The three keys appear together or not at all. A reader that finds no "stretched" gets
        // false from the empty var, so leaving it out loses nothing.
        if (clip.stretched)
        {
            // Snapshots carry the mapping as a JSON string, which readWarpMapping returns
            // unchanged when the record is read again. Replies carry it as nested JSON, or null
            // when it does not parse or nests too deep.
            object->setProperty ("stretched", true);
            object->setProperty ("spanSeconds", clip.spanSeconds);
            object->setProperty (
                "warpMapping", snapshot ? juce::var (clip.warpMapping) : warpMappingJson (clip.warpMapping));
        }
    }

    // Snapshots leave the peaks out, so a clip read back from a record has none.
    if (reply)
        object->setProperty ("waveformPeaks", clampedPeaks (clip.waveformPeaks));

    return result;
}
} // namespace orvantide::bridge
