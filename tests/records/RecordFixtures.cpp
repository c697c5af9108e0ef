/*
 * Builds one fully filled recovery record on real audio files, and turns a record into file text
 * with a single key altered. Tests write or parse the record as it is, or feed the altered text to
 * the reader to see how one bad value is treated.
 */
#include "RecordFixtures.h"

#include "WavFixtures.h"
#include "support/LiveClipBuilder.h"

using namespace orvantide::records;

namespace orvtest
{
RecoveryRecord validRecoveryRecord (const juce::File& folder)
{
    const auto prepared = folder.getChildFile ("prepared-dub.wav");
    const auto active = folder.getChildFile ("dub.wav");
    const auto source = folder.getChildFile ("Take 1.wav");

    // The files must exist before the captures below, which read their facts from disk. A file
    // already in the folder is kept, so a test can supply its own audio.
    for (const auto& file : { prepared, active, source })
        if (! file.existsAsFile())
            writeRampWav (file, 48000, 2, 4800);

    RecoveryRecord record;
    record.sessionId = "session-1";
    record.lifecycleId = "life-1";
    record.projectId = "project-9";
    record.requestId = "request-3";
    record.operationId = "op-1";
    record.state = RecordState::prepared;
    record.preparedPath = prepared.getFullPathName();
    record.activePath = active.getFullPathName();
    record.guidePath = folder.getChildFile ("guide.wav").getFullPathName();
    // The quotes here and the two-byte UTF-8 letter in clipName make the writer escape or encode
    // text.
    record.trackName = "Vox \"lead\"";
    record.trackIndex = 2;
    record.startBeats = 16.5;
    record.lengthBeats = 8.123456789;
    record.clipName = "Take 1 \xc3\xa9";
    record.timeSigNumerator = 3;
    record.timeSigDenominator = 4;
    record.setPath = "/home/me/Song.als";
    // This is JSON held as a plain string, so its quotes must survive being nested in the record's
    // JSON.
    record.warpRoute = "{\"mode\": \"beats\", \"markers\": [{\"beat\": 0.0}]}";
    record.prepared = AudioFileFacts::capture (prepared);
    record.active = AudioFileFacts::capture (active);
    record.source = AudioFileFacts::capture (source);

    record.clipSnapshot = capturedLiveClip();
    record.clipSnapshot.filePath = source.getFullPathName();
    record.clipSnapshot.warpMapping = "[[0.0, 0.0], [8.0, 4.0625]]";
    return record;
}

juce::String
recordTextWith (const RecoveryRecord& record, const juce::String& key, const juce::String& valueJson)
{
    auto object = juce::JSON::parse (recoveryRecordToJson (record));

    // Empty text removes the key, while a quoted empty string sets it to an empty value.
    if (valueJson.isEmpty())
        object.getDynamicObject()->removeProperty (key);
    else
        object.getDynamicObject()->setProperty (key, juce::JSON::parse ("[" + valueJson + "]")[0]);

    return juce::JSON::toString (object, true, 15) + "\r\n";
}
} // namespace orvtest
