#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace orvantide::align
{
/** One track of the aligner's document as the session data states it: the Guide first, then
    the first Dub, then the further Dubs. */
struct SessionTrackRow
{
    juce::String id;   // the persistent id of the track's audio modification
    juce::String name; // "Guide", "Dub", "Dub 2", ...
    double start = 0.0;
    double duration = 0.0;
};

/** The track roles read from a VocAlign 7 archive. */
struct VocAlign7Session
{
    bool parsed = false;
    juce::String guideModificationId;
    juce::StringArray dubModificationIds;

    /** The archive names the rows' Guide and exactly their Dubs, all led by that Guide. */
    bool holdsTracks (const std::vector<SessionTrackRow>& rows) const;
};

/** The most a compressed block of a VocAlign 7 archive may inflate to: the archive comes from
    a plug-in, so a block that grows past this is taken as unreadable. */
inline constexpr std::size_t vocAlign7InflateCap = 64u * 1024u * 1024u;

/** A VocAlign 7 archive stating the rows' roles (new ids throughout); empty for fewer than 2
    rows. */
juce::MemoryBlock writeVocAlign7Session (const std::vector<SessionTrackRow>& rows);

/** One "regions" element holding one region of the row. */
juce::String vocAlign7RegionsXml (const SessionTrackRow& row, const juce::String& regionGuid);

/** The roles of a VocAlign 7 archive; not parsed when its framing, its first block's inflation
    (bounded by inflateCap) or its XML fails. */
VocAlign7Session readVocAlign7Session (const juce::MemoryBlock& data,
                                       std::size_t inflateCap = vocAlign7InflateCap);

/** Escapes the ampersand, the double quote and the less-than sign, in that order. */
juce::String escapeXmlText (const juce::String& text);

/** The JSON of a Sync Vx archive (up to its first zero byte); void when it does not parse. */
juce::var parseSyncVxSession (const juce::MemoryBlock& data);

/** The first parameter of the track whose "param_id" is paramId, or nullptr. */
juce::DynamicObject* findSyncVxParam (const juce::var& root, int trackIndex, int paramId);

/** The Guide (track 0) is the reference and every other track follows it. */
bool syncVxGuideIsReference (const juce::MemoryBlock& data);

/** A copy of the archive with the Guide as the reference and every Dub following it, written
    on one line and ended by a zero byte; empty when a flag or a track is missing. */
juce::MemoryBlock setSyncVxGuideReference (const juce::MemoryBlock& data);
} // namespace orvantide::align
