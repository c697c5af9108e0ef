/*
 * Turns a recovery record into one line of JSON and back, and finds the record of a given
 * operation on disk. Tables that pair a key with a member pointer drive both directions, so a text
 * or file signature is written and read under the same key. Reading goes from the file's shape to
 * single values and then to rules between fields, and stops at the first failure. Writing checks
 * nothing about the record's content, and the search accepts a file only after it has passed the
 * full reading.
 */
#include "records/RecoveryRecord.h"

#include "records/FileReplacement.h"
#include "records/RecordJson.h"

#include <cmath>

namespace orvantide::records
{
namespace
{
    /** The key "state" is written right after "operationId". */
    constexpr const char* stateKey = "state";
    // Has to equal a key in alwaysWrittenTexts: the writer adds the state when its loop reaches
    // this key. Without a match no state would be written, and parse would refuse the file.
    constexpr const char* keyBeforeState = "operationId";

    // Pairs a JSON key with the record member it stands for; record.*field reaches that member for
    // writing and for reading alike.
    struct TextKey
    {
        const char* key;
        juce::String RecoveryRecord::*field;
    };

    /** Written always, empty texts included, in this order. */
    const TextKey alwaysWrittenTexts[] = {
        { "sessionId", &RecoveryRecord::sessionId },     { "lifecycleId", &RecoveryRecord::lifecycleId },
        { "projectId", &RecoveryRecord::projectId },     { "requestId", &RecoveryRecord::requestId },
        { "operationId", &RecoveryRecord::operationId }, { "preparedPath", &RecoveryRecord::preparedPath },
        { "activePath", &RecoveryRecord::activePath },   { "pendingPath", &RecoveryRecord::pendingPath },
        { "guidePath", &RecoveryRecord::guidePath },     { "trackName", &RecoveryRecord::trackName },
    };

    /** Written only when not empty. */
    const TextKey optionalTexts[] = { { "clipName", &RecoveryRecord::clipName },
                                      { "setPath", &RecoveryRecord::setPath },
                                      { "warpRoute", &RecoveryRecord::warpRoute } };

    // Keys that must be present as JSON strings. An empty string passes this test and is refused
    // later in parse, once the values are checked. "operationId" is not listed because it is
    // required only while an operation is pending.
    const char* const requiredTextKeys[] = { stateKey,
                                             "sessionId",
                                             "lifecycleId",
                                             "preparedPath",
                                             "activePath" };

    struct SignatureKey
    {
        const char* key;
        AudioFileFacts RecoveryRecord::*field;
    };

    // The order here is the order in the file. parse demands complete facts for prepared, active
    // and source, for pending only in a pending state, and for guide not at all.
    const SignatureKey signatureKeys[] = { { "prepared", &RecoveryRecord::prepared },
                                           { "active", &RecoveryRecord::active },
                                           { "pending", &RecoveryRecord::pending },
                                           { "source", &RecoveryRecord::source },
                                           { "guide", &RecoveryRecord::guide } };

    juce::var signatureToJson (const AudioFileFacts& facts)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("path", facts.path);
        // The 64-bit values go out as doubles, which hold whole numbers exactly up to 2^53.
        // readSignature accepts them again because wholeNumber takes a double without a fraction.
        object->setProperty ("size", (double) facts.size);
        object->setProperty ("modifiedMilliseconds", (double) facts.modifiedMilliseconds);
        object->setProperty ("sampleRate", facts.sampleRate);
        object->setProperty ("bitDepth", facts.bitDepth);
        object->setProperty ("channels", facts.channels);
        object->setProperty ("frames", (double) facts.frames);
        // The var takes over the object by reference count, so the unique_ptr must let go of it
        // here.
        return juce::var (object.release());
    }

    /** Reads one stored signature: false when an object holds a number that is not what it should be. */
    bool readSignature (const juce::var& value, AudioFileFacts& facts)
    {
        // Cleared first, so a missing signature leaves empty facts instead of old ones. That case
        // still returns true; whether the signature was needed is decided by the completeness
        // checks at the end of parse.
        facts = {};
        const auto* object = value.getDynamicObject();

        if (object == nullptr)
            return true;

        const auto size = recordjson::wholeNumber (object->getProperty ("size"));
        const auto modified = recordjson::wholeNumber (object->getProperty ("modifiedMilliseconds"));
        const auto frames = recordjson::wholeNumber (object->getProperty ("frames"));
        const auto rate = recordjson::finiteNumber (object->getProperty ("sampleRate"));
        const auto bits = recordjson::wholeNumber32 (object->getProperty ("bitDepth"));
        const auto channels = recordjson::wholeNumber32 (object->getProperty ("channels"));

        // One bad number rejects the whole signature before any field is set, so facts are either
        // complete as stored or still empty.
        if (! size || ! modified || ! frames || ! rate || ! bits || ! channels)
            return false;

        facts.path = object->getProperty ("path").toString();
        facts.size = *size;
        facts.modifiedMilliseconds = *modified;
        facts.frames = *frames;
        facts.sampleRate = *rate;
        facts.bitDepth = *bits;
        facts.channels = *channels;
        return true;
    }

    // Stores the reason and returns the invalid result, so that each failed check in parse is a
    // single return statement.
    int refuse (juce::String& errorOut, const juce::String& reason)
    {
        errorOut = reason;
        return RecoveryRecord::invalid;
    }

    /** Ids made safe for a folder name: the ten characters a file name cannot hold become "_". */
    juce::String fileSafeId (const juce::String& id)
    {
        auto safe = id;

        // Characters are replaced one for one, so the length stays the same: "a:b" becomes "a_b".
        for (const auto c : juce::String ("/\\?%*:|\"<>"))
            safe = safe.replaceCharacter (c, '_');

        return safe;
    }

    // Compares the ids stored inside the record, not the folder name, which holds them only in
    // altered form. The record is parsed with a required place, so one without a clip place does
    // not match. The parse reason is dropped because the caller reports one sentence of its own.
    bool recordNamesOperation (const juce::File& file,
                               const juce::String& sessionId,
                               const juce::String& operationId,
                               RecoveryRecord& record)
    {
        juce::String ignored;
        return RecoveryRecord::parse (file, record, ignored) == RecoveryRecord::valid
               && record.sessionId == sessionId && record.operationId == operationId;
    }

    // Ties a state to its stored word. RecordState::unknown has no row, which is how the lookups
    // below recognise it.
    struct StateWord
    {
        RecordState state;
        const char* word;
    };

    /** The one table of stored state words. */
    const StateWord stateTable[] = {
        { RecordState::prepared, "prepared" },   { RecordState::pendingCommit, "pendingCommit" },
        { RecordState::committed, "committed" }, { RecordState::pendingRevert, "pendingRevert" },
        { RecordState::reverted, "reverted" },   { RecordState::recovered, "recovered" },
        { RecordState::uncertain, "uncertain" }
    };

} // namespace

const juce::StringArray& RecoveryRecord::stateWords()
{
    // Built on the first call and shared afterwards, in table order, so the returned reference
    // stays valid for the life of the program.
    static const juce::StringArray words = []
    {
        juce::StringArray all;

        for (const auto& entry : stateTable)
            all.add (entry.word);

        return all;
    }();
    return words;
}

RecordState RecoveryRecord::stateOf (const juce::String& word)
{
    // The comparison is exact, case included: "Prepared" is an unknown word.
    for (const auto& entry : stateTable)
        if (word == entry.word)
            return entry.state;

    return RecordState::unknown;
}

juce::String RecoveryRecord::wordOf (RecordState state)
{
    for (const auto& entry : stateTable)
        if (entry.state == state)
            return entry.word;

    return {};
}

juce::String RecoveryRecord::stateWord() const
{
    return state == RecordState::unknown ? unknownStateWord : wordOf (state);
}

void RecoveryRecord::setStateWord (const juce::String& word)
{
    state = stateOf (word);
    // A known state clears the kept word, so a word from an earlier unknown state cannot linger in
    // the record.
    unknownStateWord = state == RecordState::unknown ? word : juce::String();
}

// Builds the object key by key; DynamicObject keeps the order in which new keys are set, so the
// order of the statements here is the order in the file.
juce::String recoveryRecordToJson (const RecoveryRecord& record)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("version", record.version);

    for (const auto& text : alwaysWrittenTexts)
    {
        object->setProperty (text.key, record.*text.field);

        // The state sits between two texts of the table, so it is slipped in during the loop
        // instead of having a row of its own.
        if (juce::String (text.key) == keyBeforeState)
            object->setProperty (stateKey, record.stateWord());
    }

    object->setProperty ("trackIndex", record.trackIndex);
    object->setProperty ("startBeats", record.startBeats);
    object->setProperty ("lengthBeats", record.lengthBeats);

    const auto writeIfNotEmpty = [&] (const TextKey& text)
    {
        if ((record.*text.field).isNotEmpty())
            object->setProperty (text.key, record.*text.field);
    };

    // The optional texts are addressed by position because the time signature goes between the
    // first and the second. Reordering the table changes the file's key order, and a new row needs
    // a call here as well, while parse picks it up by its loop.
    writeIfNotEmpty (optionalTexts[0]);

    // The two numbers are written as a pair or not at all; a record without them reads back as 0
    // and 0.
    if (record.timeSigNumerator > 0 && record.timeSigDenominator > 0)
    {
        object->setProperty ("timeSigNumerator", record.timeSigNumerator);
        object->setProperty ("timeSigDenominator", record.timeSigDenominator);
    }

    writeIfNotEmpty (optionalTexts[1]);
    writeIfNotEmpty (optionalTexts[2]);

    object->setProperty ("clipSnapshot",
                         bridge::writeLiveClip (record.clipSnapshot, bridge::LiveClipForm::recordSnapshot));

    for (const auto& signature : signatureKeys)
        object->setProperty (signature.key, signatureToJson (record.*signature.field));

    return recordjson::toOneLine (juce::var (object.release()));
}

// Leaves recordOut untouched until the file, the version and the required keys have passed. After
// that the fields are filled as they are read, so on an invalid result recordOut may hold part of
// the record and must not be used as a whole one.
int RecoveryRecord::parse (const juce::File& file,
                           RecoveryRecord& recordOut,
                           juce::String& errorOut,
                           Place place)
{
    if (! file.existsAsFile())
    {
        errorOut = "No recovery record is present.";
        return noFile;
    }

    const auto text = file.loadFileAsString();

    if (text.trim().isEmpty())
        return refuse (errorOut, "The recovery record is empty.");

    const auto json = juce::JSON::parse (text);
    const auto* object = json.getDynamicObject();

    if (object == nullptr)
        return refuse (errorOut, "The recovery record is not valid JSON.");

    // A missing key gives a void var, which the number readers refuse and toString turns into an
    // empty text. The references stay good because json owns the object until the function
    // returns.
    const auto get = [object] (const char* key) -> const juce::var& { return object->getProperty (key); };
    // Read strictly, so 1 and 1.0 are accepted while 1.5 and the text "1" are refused.
    const auto versionNumber = recordjson::wholeNumber32 (get ("version"));

    if (! versionNumber)
        return refuse (errorOut,
                       "The recovery record version is missing, fractional, non-finite, or out of range.");

    if (*versionNumber != 1)
        return refuse (errorOut,
                       "The recovery record version (" + juce::String (*versionNumber)
                           + ") is not supported.");

    for (const auto* key : requiredTextKeys)
        if (! get (key).isString())
            return refuse (errorOut,
                           "The recovery record is missing required properties or has invalid types.");

    // Starts from defaults, so nothing survives from a record the caller read earlier;
    // checkOperation reuses one record for several files.
    recordOut = RecoveryRecord();
    recordOut.version = *versionNumber;

    const auto track = recordjson::wholeNumber32 (get ("trackIndex"));
    const auto start = recordjson::finiteNumber (get ("startBeats"));
    const auto length = recordjson::finiteNumber (get ("lengthBeats"));

    // Only the kind of number is judged here. Negative values pass for now, because whether they
    // are allowed depends on the place argument.
    if (! track || ! start || ! length)
        return refuse (
            errorOut,
            "The recovery record has a fractional, non-finite, or out-of-range track index or beat value.");

    recordOut.trackIndex = *track;
    recordOut.startBeats = *start;
    recordOut.lengthBeats = *length;

    for (const auto& text : alwaysWrittenTexts)
        recordOut.*text.field = get (text.key).toString();

    // An unknown word is kept instead of refused at once, so that the refusal further down can
    // quote it.
    recordOut.setStateWord (get (stateKey).toString());

    for (const auto& text : optionalTexts)
        recordOut.*text.field = get (text.key).toString();

    // The time signature is optional, so a bad one is ignored without refusing the record. Both
    // parts must be JSON integers from 1 to 64: 6 and 8 are kept, while 0 and 4, or 4.0 and 4,
    // leave both fields at 0.
    const auto& numerator = get ("timeSigNumerator");
    const auto& denominator = get ("timeSigDenominator");

    if ((numerator.isInt() || numerator.isInt64()) && (denominator.isInt() || denominator.isInt64()))
    {
        const auto n = (juce::int64) numerator;
        const auto d = (juce::int64) denominator;

        if (n >= 1 && n <= 64 && d >= 1 && d <= 64)
        {
            recordOut.timeSigNumerator = (int32_t) n;
            recordOut.timeSigDenominator = (int32_t) d;
        }
    }

    // A missing snapshot gives a default clip and is no reason to refuse the record.
    recordOut.clipSnapshot = bridge::parseLiveClip (get ("clipSnapshot"));
    const auto& clip = recordOut.clipSnapshot;

    // parseLiveClip returns a clip without any sign of failure, so non-finite values among these
    // have to be caught here.
    for (const auto value : { clip.startBeats,
                              clip.lengthBeats,
                              clip.sampleRate,
                              clip.durationSeconds,
                              clip.startMarker,
                              clip.endMarker,
                              clip.gain })
        if (! std::isfinite (value))
            return refuse (errorOut, "The recovery record's clip snapshot has a non-finite value.");

    for (const auto& signature : signatureKeys)
        if (! readSignature (get (signature.key), recordOut.*signature.field))
            return refuse (errorOut,
                           "The recovery record has a fractional, non-finite, or out-of-range value in a "
                           "stored file signature.");

    if (recordOut.state == RecordState::unknown)
        return refuse (errorOut, "The recovery record has an unknown state: " + recordOut.unknownStateWord);

    // An unknown place is recognised by its track index alone, and then the beat limits are waived
    // too, since such a record carries start -1 and length 0. Without the waiver, track 0, start 0
    // and length 4 pass, while length 0 is refused. A track index of -2 is refused in either mode.
    const auto unknownPlaceAllowed = place == Place::mayBeUnknown && recordOut.placeIsUnknown();

    if (! unknownPlaceAllowed
        && (recordOut.trackIndex < 0 || recordOut.lengthBeats <= 0.0 || recordOut.startBeats < 0.0))
        return refuse (errorOut, "The recovery record has invalid track or beat boundaries.");

    // These are needed in every state. Missing signatures were let through above and are stopped
    // here, because empty facts do not count as complete.
    if (recordOut.sessionId.isEmpty() || recordOut.lifecycleId.isEmpty() || recordOut.preparedPath.isEmpty()
        || recordOut.activePath.isEmpty() || ! AudioFileFacts::isComplete (recordOut.prepared)
        || ! AudioFileFacts::isComplete (recordOut.active) || ! AudioFileFacts::isComplete (recordOut.source))
        return refuse (errorOut, "The recovery record is incomplete or has invalid file signatures.");

    // A pending record must say which operation was sent and which file it was to bring in, or its
    // outcome could not be settled later.
    if (isPending (recordOut.state)
        && (recordOut.operationId.isEmpty() || recordOut.pendingPath.isEmpty()
            || ! AudioFileFacts::isComplete (recordOut.pending)))
        return refuse (errorOut,
                       "The recovery record for pending operation is missing required operation fields.");

    return valid;
}

bool RecoveryRecord::write (const juce::File& file, const RecoveryRecord& record, juce::String& errorOut)
{
    // createDirectory also succeeds when the folder already exists, so this fails only when the
    // folder cannot be made.
    if (! file.getParentDirectory().createDirectory().wasOk())
    {
        errorOut = "Recovery storage is not writable.";
        return false;
    }

    if (! replaceFileText (file, recoveryRecordToJson (record) + "\r\n"))
    {
        errorOut = "Could not write the recovery record.";
        return false;
    }

    return true;
}

// Tries the folder named after both ids first, then the other folders whose names begin with the
// session id. recordOut and fileOut are set only on a match; the failures share one message.
bool RecoveryRecord::checkOperation (const juce::File& sessionsFolder,
                                     const juce::String& sessionId,
                                     const juce::String& operationId,
                                     RecoveryRecord& recordOut,
                                     juce::File& fileOut,
                                     juce::String& errorOut)
{
    const auto noMatch = [&errorOut]
    {
        errorOut = "The recovery record does not match this operation. Files were kept.";
        return false;
    };

    // An empty session id must stop here: in the scan below, startsWith would accept any folder
    // name for it.
    if (sessionId.isEmpty() || operationId.isEmpty() || ! sessionsFolder.isDirectory())
        return noMatch();

    const auto safeSession = fileSafeId (sessionId);
    // Records are parsed into this candidate, so a file that fails halfway does not disturb
    // recordOut.
    RecoveryRecord candidate;

    const auto tryFolder = [&] (const juce::File& folder)
    {
        const auto file = folder.getChildFile ("recovery.json");

        if (! recordNamesOperation (file, sessionId, operationId, candidate))
            return false;

        recordOut = candidate;
        fileOut = file;
        return true;
    };

    // Session "s1" with operation "op2" is looked for in "s1-op2", which spares the scan in the
    // usual case.
    if (tryFolder (sessionsFolder.getChildFile (safeSession + "-" + fileSafeId (operationId))))
        return true;

    // The prefix merely narrows the choice: "s1" also lets "s12-op2" through, and the ids in the
    // record decide. Only direct subfolders are visited, and the first match ends the scan.
    for (const auto& entry :
         juce::RangedDirectoryIterator (sessionsFolder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getFileName().startsWith (safeSession) && tryFolder (entry.getFile()))
            return true;

    return noMatch();
}
} // namespace orvantide::records
