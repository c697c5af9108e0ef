#pragma once

#include "ara/SessionRecords.h"
#include "ara/edithost/EditSessionRequests.h"
#include "ara/edithost/WarpBorders.h"
#include "ara/port/AraFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace orvantide::ara::edit_ara
{
class EditDocument;
struct EditTrack;

/** One Live clip of a multi-clip session: its audio source, its modification, and the regions
    that place it on its track's sequence (one per warp segment of a warped clip), with, for a
    warped clip of a non-realtime session, the border regions of the host's fades on the
    track's border sequence. The one place a clip is checked, opened and placed, for the
    session's build and for each clip added later. [message thread] */
struct EditClip
{
    /** Whether the plug-in can take the clip as it is: a warped clip needs ARA time stretch.
        False with the status, the plug-in marked unsuitable in the report. */
    static bool checkStretch (const ClipSpec& spec,
                              const araport::AraFactoryWrapper& factory,
                              const juce::String& pluginName,
                              OpenReport& report,
                              juce::String& status);

    /** The reader of the clip's prepared source when it holds the clip at the session rate,
        mono or stereo; nullptr with the status else, and with the source in the report when it
        is too short for the clip. */
    static std::unique_ptr<juce::AudioFormatReader> openSource (const ClipSpec& spec,
                                                                double sessionRate,
                                                                juce::AudioFormatManager& formats,
                                                                OpenReport& report,
                                                                juce::String& status);

    /** What placing a clip depends on besides the clip. */
    struct Placing
    {
        EditDocument& document;
        araport::PlaybackTransformationFlags supported = 0;
        /** Border regions are made only in a non-realtime session. */
        bool nonRealtime = false;
    };

    /** Makes the source and modification and places the regions, in one edit cycle. */
    EditClip (int id,
              const ClipSpec& spec,
              std::unique_ptr<juce::AudioFormatReader> reader,
              EditTrack& track,
              const Placing& placing);

    EditClip (const EditClip&) = delete;
    EditClip& operator= (const EditClip&) = delete;

    /** Visits the clip's valid regions on its track's sequence (not the border regions). */
    template <typename Visit>
    void forEachRegion (Visit&& visit) const
    {
        if (firstRegion != nullptr && firstRegion->region->isValid())
            visit (firstRegion->region->ref());

        for (const auto& region : moreRegions)
            if (region->region->isValid())
                visit (region->region->ref());
    }

    /** Regions before their modification, the modification before its source. */
    void destroyModel (araport::HostDocumentController& document);

    int id = 0;
    ClipSpec spec;
    juce::String sourceId;
    juce::String modificationId;
    juce::String name;
    int channels = 1;
    std::unique_ptr<SourceRecord> source;
    std::unique_ptr<ModificationRecord> modification;
    std::unique_ptr<RegionRecord> firstRegion;
    std::vector<std::unique_ptr<RegionRecord>> moreRegions;
    bool inPlaybackRenderer = false;
    bool inEditorRenderer = false;
    std::vector<BorderSpec> borders;
    std::vector<std::unique_ptr<RegionRecord>> borderRegions;
    bool hasBorders = false;
    bool bordersInFadeRenderer = false;

private:
    void placeWhole (std::int64_t readerLength, double rate, EditTrack& track, EditDocument& document);
    void placeSegments (double sourceSeconds,
                        double rate,
                        bool extendLast,
                        EditTrack& track,
                        const Placing& placing);
    void placeBorders (double sourceSeconds, SequenceRecord& borderSequence, EditDocument& document);
};
} // namespace orvantide::ara::edit_ara
