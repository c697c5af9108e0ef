#include "RecordFixtures.h"

#include "WavFixtures.h"

namespace orvtest
{
    RecoveryRecord validRecoveryRecord (const juce::File& folder)
    {
        const auto prepared = folder.getChildFile ("prepared-dub.wav");
        const auto active = folder.getChildFile ("dub.wav");
        const auto source = folder.getChildFile ("Take 1.wav");

        for (const auto& file : { prepared, active, source })
            if (! file.existsAsFile())
                writeRampWav (file, 48000, 2, 4800);

        RecoveryRecord record;
        record.sessionId = "session-1";
        record.lifecycleId = "life-1";
        record.projectId = "project-9";
        record.requestId = "request-3";
        record.operationId = "op-1";
        record.state = "prepared";
        record.preparedPath = prepared.getFullPathName();
        record.activePath = active.getFullPathName();
        record.guidePath = folder.getChildFile ("guide.wav").getFullPathName();
        record.trackName = "Vox \"lead\"";
        record.trackIndex = 2;
        record.startBeats = 16.5;
        record.lengthBeats = 8.123456789;
        record.clipName = "Take 1 \xc3\xa9";
        record.timeSigNumerator = 3;
        record.timeSigDenominator = 4;
        record.setPath = "/home/me/Song.als";
        record.warpRoute = "{\"mode\": \"beats\", \"markers\": [{\"beat\": 0.0}]}";
        record.prepared = AudioFileFacts::capture (prepared);
        record.active = AudioFileFacts::capture (active);
        record.source = AudioFileFacts::capture (source);

        auto& clip = record.clipSnapshot;
        clip.name = "Take 1";
        clip.track = "Vox";
        clip.filePath = source.getFullPathName();
        clip.liveClipPath = "live_set tracks 2 arrangement_clips 0";
        clip.startBeats = 16.5;
        clip.lengthBeats = 8.123456789;
        clip.sampleRate = 48000.0;
        clip.bitDepth = 24;
        clip.isArrangement = true;
        clip.lifecycleId = "life-1";
        clip.clipId = "clip-7";
        clip.trackIndex = 2;
        clip.slotIndex = 0;
        clip.stateCaptured = true;
        clip.startMarker = 0.25;
        clip.endMarker = 8.375;
        clip.gain = 0.7943282347242815;
        clip.color = 16725558;
        clip.warping = true;
        clip.looping = false;
        clip.muted = false;
        clip.pitchCoarse = -2;
        clip.pitchFine = 13;
        clip.stretched = true;
        clip.spanSeconds = 4.0625;
        clip.warpMapping = "[[0.0, 0.0], [8.0, 4.0625]]";
        return record;
    }

    juce::String recordTextWith (const RecoveryRecord& record, const juce::String& key, const juce::String& valueJson)
    {
        auto object = juce::JSON::parse (recoveryRecordToJson (record));

        if (valueJson.isEmpty())
            object.getDynamicObject()->removeProperty (key);
        else
            object.getDynamicObject()->setProperty (key, juce::JSON::parse ("[" + valueJson + "]")[0]);

        return juce::JSON::toString (object, true, 15) + "\r\n";
    }
}
