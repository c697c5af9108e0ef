/*
 * Builds the one-line JSON reply to a bridge command from a CommandResponse. writeCommandResponse
 * creates the root object, and four helpers then add their groups of keys to it: results, edit
 * state, runtime and finally editors and session. Many keys are left out when they have nothing to
 * say, so a reader must take an absent key as empty, false or not known. Warp markers that several
 * replacements share are written once and referred to by number; that numbering lasts for a single
 * reply.
 */
#include "live/ResponseWriter.h"

#include "live/BridgeWire.h"
#include "live/RequestParsing.h"

#include <cmath>
#include <limits>
#include <map>

namespace orvantide::live
{
namespace
{
    using Object = juce::DynamicObject;

    // Used both for the reply and for the text that identifies a marker list, so both write
    // numbers with the same limit on decimals.
    constexpr int maxDecimalPlaces = 15;

    /** The commands whose answer reports the TELVA list. */
    bool carriesSession (BridgeCommand command)
    {
        // Being listed here is not sufficient for a session to be written: writeEditorsAndSession
        // also looks at the success flag and the session's id.
        switch (command)
        {
            case BridgeCommand::getSession:
            case BridgeCommand::commit:
            case BridgeCommand::commitResult:
            case BridgeCommand::revert:
            case BridgeCommand::revertResult:
                return true;
            default:
                return isListCommand (command);
        }
    }

    juce::var int64Value (std::int64_t value) { return juce::var ((juce::int64) value); }

    /** The framework's JSON writes 64-bit signed integers; a revision beyond that range is written
        as the largest one rather than as a negative number. */
    juce::var unsignedValue (std::uint64_t value)
    {
        // For example, 9223372036854775808 is written as 9223372036854775807; a plain cast would
        // make it negative.
        const auto largest = (std::uint64_t) std::numeric_limits<juce::int64>::max();
        return int64Value ((std::int64_t) std::min (value, largest));
    }

    // Leaves the key out for empty text, so the reply does not tell an empty value from one that
    // was not set.
    void setWhenNotEmpty (Object& object, const char* key, const juce::String& text)
    {
        if (text.isNotEmpty())
            object.setProperty (key, text);
    }

    // Writes only true; the reader has to take an absent key as false.
    void setWhenTrue (Object& object, const char* key, bool flag)
    {
        if (flag)
            object.setProperty (key, true);
    }

    // The deep copy keeps the reply's tree apart from the arrays and objects the response still
    // holds.
    void setWhenNotVoid (Object& object, const char* key, const juce::var& value)
    {
        if (! value.isVoid())
            object.setProperty (key, value.clone());
    }

    /** A JSON array of what `write` makes of each item, in order. */
    template <typename Items, typename Write>
    juce::var arrayOf (const Items& items, Write&& write)
    {
        // With no items the result is an empty array, not null, so a key written from it keeps its
        // type.
        juce::Array<juce::var> values;

        for (const auto& item : items)
            values.add (write (item));

        return values;
    }

    juce::var textArray (const std::vector<juce::String>& texts)
    {
        return arrayOf (texts, [] (const juce::String& text) { return juce::var (text); });
    }

    /** Each peak within 0..1; a NaN (which a clamp lets through) counts as silence, as in the
        Dubs' peaks, so the array never holds a null. */
    juce::var editTrackObject (const bridge::EditTrackEntry& track)
    {
        // The unique_ptr owns the object until release hands it to the returned var, which then
        // frees it by reference count. The other object builders here follow the same pattern.
        auto object = std::make_unique<Object>();
        object->setProperty ("lane", track.lane);
        object->setProperty ("trackIndex", track.trackIndex);
        object->setProperty ("trackName", track.trackName);
        object->setProperty ("clipCount", track.clipCount);
        object->setProperty ("bridgeConnected", track.bridgeConnected);
        object->setProperty ("bridgeNeedsUpdate", track.bridgeNeedsUpdate);
        object->setProperty ("bridgeUnheard", track.bridgeUnheard);
        object->setProperty ("engaged", track.engaged);
        return object.release();
    }

    juce::var editClipObject (const bridge::EditClipEntry& clip)
    {
        auto object = std::make_unique<Object>();
        object->setProperty ("clipId", clip.clipId);
        object->setProperty ("clipName", clip.clipName);
        object->setProperty ("trackIndex", clip.trackIndex);
        object->setProperty ("lane", clip.lane);
        // Left out for a clip that did change, unlike the track's flags above, which are written
        // as false too.
        setWhenTrue (*object, "unchanged", clip.unchanged);
        return object.release();
    }

    /** The shared marker tables of one reply: each distinct marker list once, by the compact
        text of the list. */
    class WarpTables
    {
    public:
        /** The route to write: an object's own "markers" become "table" and the number of the
            shared table holding them; an object without markers and any other value as they
            are; text that is not JSON gives null. */
        juce::var routeFor (const juce::String& routeText)
        {
            // The text is parsed into a new tree, so the edits below do not reach the route text
            // kept in the response.
            auto route = juce::JSON::fromString (routeText);

            if (auto* object = route.isArray() ? nullptr : route.getDynamicObject();
                object != nullptr && object->hasProperty ("markers"))
            {
                const auto markers = object->getProperty ("markers");
                // Lists are compared by their compact text, so two separately parsed lists with
                // the same content give the same key and share one table.
                const auto key = juce::JSON::toString (markers, true, maxDecimalPlaces);
                auto found = numbers.find (key);

                if (found == numbers.end())
                {
                    // The number is the size before the list is appended, which makes it the
                    // list's index in `tables`. Routes with marker lists A, B and A get the
                    // numbers 0, 1 and 0, and two tables are stored. Appending first would make
                    // each number one too high.
                    found = numbers.emplace (key, (int) tables.size()).first;
                    tables.add (markers);
                }

                // The local `markers` and the stored table hold their own references, so the list
                // outlives its removal from the route.
                object->removeProperty ("markers");
                object->setProperty ("table", found->second);
            }

            return route;
        }

        bool isEmpty() const { return tables.isEmpty(); }
        juce::var asValue() const { return tables; }

    private:
        juce::Array<juce::var> tables;
        std::map<juce::String, int> numbers;
    };

    // Number, track and start are written for each entry, whatever their values; the paths, the
    // clip name and the flags appear only when they are set. The entry's route may add a list to
    // `warpTables`, so the caller must write the tables after the entries.
    juce::var replacementObject (const bridge::ReplacementEntry& entry, WarpTables& warpTables)
    {
        auto object = std::make_unique<Object>();
        object->setProperty ("dubNumber", entry.dubNumber);
        setWhenNotEmpty (*object, "commitPath", entry.commitPath);
        setWhenNotEmpty (*object, "backupPath", entry.backupPath);
        setWhenNotEmpty (*object, "expectedPath", entry.expectedPath);
        setWhenNotEmpty (*object, "livePlaysPath", entry.livePlaysPath);
        setWhenNotEmpty (*object, "expectedLiveClipPath", entry.expectedLiveClipPath);
        setWhenNotEmpty (*object, "targetPath", entry.targetPath);
        object->setProperty ("trackIndex", entry.trackIndex);
        object->setProperty ("startBeats", entry.startBeats);
        setWhenNotEmpty (*object, "clipName", entry.clipName);

        if (entry.warpRoute.isNotEmpty())
            object->setProperty ("warpRoute", warpTables.routeFor (entry.warpRoute));

        // The two texts are compared as they stand. Equal texts shorten to true, meaning the kept
        // route is the one in "warpRoute". A different text is written as its own JSON value with
        // its markers in place, because it does not go through the shared tables.
        if (entry.warpKept.isNotEmpty())
            object->setProperty ("warpKept",
                                 entry.warpKept == entry.warpRoute ? juce::var (true)
                                                                   : juce::JSON::fromString (entry.warpKept));

        setWhenTrue (*object, "notesMoved", entry.notesMoved);
        setWhenTrue (*object, "editorShifts", entry.editorShifts);
        return object.release();
    }

    juce::var dubObject (const bridge::LiveClip& dub)
    {
        return bridge::writeLiveClip (dub, bridge::LiveClipForm::replyDub);
    }

    // The two "has" flags are written in both states, and they decide whether the clip objects
    // follow. A reader should test the flag before looking for "guide" or "dub".
    juce::var sessionObject (const bridge::LiveSession& session)
    {
        auto object = std::make_unique<Object>();
        object->setProperty ("sessionId", session.sessionId);
        object->setProperty ("hasGuide", session.hasGuide);
        object->setProperty ("hasDub", session.hasDub);

        // The rate is a floating-point value but goes out as an integer: 44100.0 becomes 44100.
        // Zero, negative and NaN rates fail the comparison and leave the key out.
        if (session.sampleRate > 0)
            object->setProperty ("sampleRate", int64Value (roundHalfToEven (session.sampleRate)));

        if (session.bitDepth > 0)
            object->setProperty ("bitDepth", session.bitDepth);

        if (session.hasGuide)
            object->setProperty ("guide",
                                 bridge::writeLiveClip (session.guide, bridge::LiveClipForm::replyGuide));

        // Further Dubs are written only beside a first one; without hasDub they are left out even
        // when the list has entries.
        if (session.hasDub)
        {
            object->setProperty ("dub", dubObject (session.dub));

            if (! session.extraDubs.empty())
                object->setProperty ("extraDubs", arrayOf (session.extraDubs, dubObject));
        }

        return object.release();
    }

    void writeResults (Object& out, const bridge::CommandResponse& response)
    {
        setWhenNotEmpty (out, "backupPath", response.backupPath);
        setWhenNotEmpty (out, "commitPath", response.commitPath);
        setWhenNotEmpty (out, "clipName", response.clipName);
        setWhenNotEmpty (out, "state", response.state);
        // The request supplied this id, so it passes through echoedText with the id limit before
        // it goes back, like the other echoed ids.
        setWhenNotEmpty (out, "operationId", echoedText (response.operationId, maxEchoedIdChars));
        setWhenNotEmpty (out, "warpedPhase", response.warpedPhase);
        setWhenNotVoid (out, "tempoMap", response.tempoMap);
        setWhenNotVoid (out, "bridges", response.bridges);
        setWhenNotVoid (out, "stopped", response.stopped);
        setWhenNotEmpty (out, "warpedCopyPath", response.warpedCopyPath);
        setWhenNotEmpty (out, "warpedHostFingerprint", response.warpedHostFingerprint);
        setWhenNotEmpty (out, "warpedUndoProof", response.warpedUndoProof);

        // Zero and below stand for no generation and are not written.
        if (response.warpedGeneration > 0)
            out.setProperty ("warpedGeneration", int64Value (response.warpedGeneration));

        setWhenTrue (out, "warpedMutationDispatched", response.warpedMutationDispatched);
        setWhenTrue (out, "warpedNothingPosted", response.warpedNothingPosted);
        setWhenTrue (out, "warpedUndoAuthorized", response.warpedUndoAuthorized);
        setWhenTrue (out, "warpedCopyDeferred", response.warpedCopyDeferred);
        setWhenTrue (out, "warpedUncertain", response.warpedUncertain);

        // The clip's name decides for all three keys: the track index and start beat would not
        // identify a lock on their own.
        if (response.warpedLockClipName.isNotEmpty())
        {
            out.setProperty ("warpedLockClipName", response.warpedLockClipName);
            out.setProperty ("warpedLockTrackIndex", response.warpedLockTrackIndex);
            out.setProperty ("warpedLockStartBeats", response.warpedLockStartBeats);
        }

        setWhenNotEmpty (out, "expectedPath", response.expectedPath);
        setWhenNotEmpty (out, "expectedLiveClipPath", response.expectedLiveClipPath);
        setWhenNotEmpty (out, "targetPath", response.targetPath);
        setWhenNotEmpty (out, "failure", response.failure);

        // Track 0 is a real track, so only a negative index means none. The start beat depends on
        // it and is left out together with it.
        if (response.trackIndex >= 0)
        {
            out.setProperty ("trackIndex", response.trackIndex);
            out.setProperty ("startBeats", response.startBeats);
        }

        // Numbers that name a Dub start at 1 here; 0 leaves the key out.
        if (response.dubNumber > 0)
            out.setProperty ("dubNumber", response.dubNumber);

        // These keys belong to one command's answer and are written there even when false, zero or
        // empty, so its reader finds all four.
        if (response.cmd == BridgeCommand::dubOptions)
        {
            out.setProperty ("multiDubAvailable", response.multiDubAvailable);
            out.setProperty ("maxDubs", response.maxDubs);
            out.setProperty ("alignBuiltIn", response.alignBuiltIn);
            out.setProperty ("rememberedTracks", textArray (response.rememberedTracks));
        }
    }

    void writeEditState (Object& out, const bridge::CommandResponse& response)
    {
        // The track list decides for the whole group. Without tracks neither the clips nor the
        // analysis state are written, even when the response holds them; with tracks, an empty
        // clip list goes out as an empty array.
        if (! response.editTracks.empty())
        {
            out.setProperty ("editTracks", arrayOf (response.editTracks, editTrackObject));
            out.setProperty ("editClips", arrayOf (response.editClips, editClipObject));
            out.setProperty ("editAnalysisComplete", response.editAnalysisComplete);

            // A negative count means not known and is left out, whereas 0 is written as a real
            // count.
            if (response.editAnalysedClips >= 0)
                out.setProperty ("editAnalysedClips", response.editAnalysedClips);
        }

        // Both lists go out whenever the flag is set, even when they are empty.
        if (response.warpRouteRefused)
        {
            out.setProperty ("warpRouteRefused", true);
            out.setProperty ("warpRouteRefusedClips", textArray (response.warpRouteRefusedClips));
            out.setProperty ("warpRouteRefusedWhy", textArray (response.warpRouteRefusedWhy));
        }

        if (! response.replacements.empty())
        {
            // Created for this reply alone, so its numbers start at 0 and mean nothing in another
            // reply.
            WarpTables warpTables;
            // arrayOf passes just the item, so the lambda supplies the tables, by reference: a
            // copy would collect the marker lists and then lose them.
            const auto writeEntry = [&warpTables] (const bridge::ReplacementEntry& entry)
            { return replacementObject (entry, warpTables); };

            out.setProperty ("replacements", arrayOf (response.replacements, writeEntry));

            // Tables fill up while the entries above are written, so this has to come afterwards.
            // The key is left out when no route had markers.
            if (! warpTables.isEmpty())
                out.setProperty ("warpTables", warpTables.asValue());
        }
    }

    void writeRuntimeBlock (Object& out, const bridge::CommandResponse& response)
    {
        setWhenNotEmpty (out, "sessionId", echoedText (response.sessionId, maxEchoedIdChars));
        setWhenNotEmpty (out, "lifecycleId", echoedText (response.lifecycleId, maxEchoedIdChars));
        setWhenNotEmpty (out, "helperVersion", response.helperVersion);

        // Either all three keys appear or none. Once the runtime part is filled they are written
        // even when empty or false, which lets a reader tell "no update" from "not known".
        if (response.runtimeFilled)
        {
            out.setProperty ("updateAvailable", response.updateAvailable);
            out.setProperty ("alignNextStep", response.alignNextStep);
            out.setProperty ("editNextStep", response.editNextStep);
        }

        setWhenNotEmpty (out, "helperLifecycleId", response.helperLifecycleId);
        setWhenNotEmpty (out, "runtimeId", response.runtimeId);
        setWhenNotEmpty (out, "runtimeLifecycleId", response.runtimeLifecycleId);
        setWhenNotEmpty (out, "launcherId", response.launcherId);
        out.setProperty ("runtimeProtocolVersion", response.runtimeProtocolVersion);
        out.setProperty ("runtimeCompatibilityVersion", response.runtimeCompatibilityVersion);
        // The revision is unsigned in the response, so it must go through unsignedValue to stay
        // non-negative in the JSON.
        out.setProperty ("runtimeRevision", unsignedValue (response.runtimeRevision));
        setWhenNotEmpty (out, "runtimeConnection", response.runtimeConnection);
        setWhenNotEmpty (out, "alignModuleState", response.alignModuleState);
        setWhenNotEmpty (out, "editModuleState", response.editModuleState);
        setWhenNotEmpty (out, "recordModuleState", response.recordModuleState);
        out.setProperty ("editSessionActive", response.editSessionActive);
        out.setProperty ("editBridgeConnected", response.editBridgeConnected);
        out.setProperty ("editBridgeMissing", response.editBridgeMissing);
    }

    void writeEditorsAndSession (Object& out, const bridge::CommandResponse& response)
    {
        if (response.cmd == BridgeCommand::editEditors || response.cmd == BridgeCommand::editSelectEditor)
        {
            // Any value that is not an array, void included, becomes an empty array, so the reader
            // of these two commands can loop over "editors" without checking its type.
            out.setProperty ("editors",
                             response.editors.isArray() ? response.editors.clone()
                                                        : juce::var (juce::Array<juce::var>()));
            out.setProperty ("selectedEditor", response.selectedEditor);
            out.setProperty ("editorChangeAllowed", response.editorChangeAllowed);
        }

        // A list command reports the session even when it failed; the other commands that carry
        // one do so only on success. A failed commit therefore has no "session", while a failed
        // list command still shows the current list.
        const bool answerCarriesList = response.ok || isListCommand (response.cmd);

        // An empty session id means there is no session to report, whatever the command.
        if (answerCarriesList && response.session.sessionId.isNotEmpty()
            && carriesSession (response.cmd.id()))
            out.setProperty ("session", sessionObject (response.session));
    }
} // namespace

// Rounds to the nearest whole number and sends exact halves to the even neighbour: 2.5 gives 2,
// 3.5 gives 4 and -2.5 gives -2.
std::int64_t roundHalfToEven (double value)
{
    // Because floor goes down for negative values too, the fraction lies between 0 and 1 for
    // either sign: -2.5 splits into -3 and 0.5.
    const auto below = std::floor (value);
    const auto fraction = value - below;
    auto rounded = below;

    // For an odd negative number fmod gives -1, so the test is for "not 0" and not for "equal to
    // 1".
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (below, 2.0) != 0.0))
        rounded = below + 1.0;

    return bridge::truncateToInt64 (rounded);
}

// The version, id, success flag and command are written in each reply, failed ones included, so
// that a client can match it to its request. Error and message appear only when they have text.
juce::String writeCommandResponse (const bridge::CommandResponse& response)
{
    auto out = std::make_unique<Object>();
    out->setProperty ("v", 1);
    out->setProperty ("compatibilityVersion", 1);
    out->setProperty ("id", echoedText (response.id, maxEchoedIdChars));
    out->setProperty ("ok", response.ok);
    out->setProperty ("cmd", echoedText (response.cmd, maxEchoedIdChars));
    setWhenNotEmpty (*out, "error", echoedText (response.error, maxEchoedTextChars));
    setWhenNotEmpty (*out, "message", echoedText (response.message, maxEchoedTextChars));

    // The helpers add to the same object, and juce::DynamicObject keeps keys in the order they
    // were first set, so this order is also the order in the text. A key set again by a later
    // helper would replace the earlier value.
    writeResults (*out, response);
    writeEditState (*out, response);
    writeRuntimeBlock (*out, response);
    writeEditorsAndSession (*out, response);

    // The var takes over the object from the unique_ptr and frees it once the text is made. The
    // true asks for output on a single line.
    return juce::JSON::toString (juce::var (out.release()), true, maxDecimalPlaces);
}

// The names are part of what a client reads, so they have to stay the same when an enumerator is
// renamed.
juce::String moduleStatusName (ModuleState state)
{
    switch (state)
    {
        case ModuleState::unavailable:
            return "unavailable";
        case ModuleState::starting:
            return "starting";
        case ModuleState::blocked:
            return "blocked";
        case ModuleState::ready:
            return "ready";
        case ModuleState::degraded:
            return "degraded";
        case ModuleState::failed:
            return "failed";
        case ModuleState::hidden:
            return "hidden";
    }

    // Reached only by a value outside the listed states, such as a number cast to the enum. The
    // switch has no default, which lets a compiler warn when a new state lacks a name.
    return "unknown";
}

juce::String runtimeConnectionName (RuntimeConnection connection)
{
    switch (connection)
    {
        case RuntimeConnection::starting:
            return "starting";
        case RuntimeConnection::ready:
            return "ready";
        case RuntimeConnection::degraded:
            return "degraded";
        case RuntimeConnection::disconnected:
            return "disconnected";
        case RuntimeConnection::shuttingDown:
            return "shuttingDown";
        case RuntimeConnection::stopped:
            return "stopped";
    }

    // As in moduleStatusName, this answers for values that match no case.
    return "unknown";
}
} // namespace orvantide::live
