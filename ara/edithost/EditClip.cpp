/*
 * Takes a clip from its description to ARA objects in a plug-in's document. The two static checks
 * come first: one compares the clip's warping with what the plug-in can stretch, the other opens
 * the source and yields the reader that the constructor needs. The constructor then builds the
 * chain of source, modification and regions, either one region for an unwarped clip or one for
 * each warp segment, with border regions where they are wanted. Positions in samples become
 * seconds on the way, by the reader's own rate. The chain is taken down in the opposite order.
 */
#include "ara/edithost/EditClip.h"

#include "ara/edithost/EditDocument.h"
#include "ara/edithost/EditTrack.h"
#include "records/AudioFileHelpers.h"

namespace orvantide::ara::edit_ara
{
bool EditClip::checkStretch (const ClipSpec& spec,
                             const araport::AraFactoryWrapper& factory,
                             const juce::String& pluginName,
                             OpenReport& report,
                             juce::String& status)
{
    const bool canStretch =
        (factory.supportedPlaybackTransformations() & araport::playbackTransformation::timestretch) != 0;

    // An unwarped clip passes with any plug-in, since its region lasts as long in playback as in
    // the source.
    if (canStretch || ! spec.isWarped())
        return true;

    report.pluginUnsuitable = true;
    status =
        pluginName + " declares no ARA time stretch, so it cannot take " + spec.name + " as it is warped.";
    return false;
}

std::unique_ptr<juce::AudioFormatReader> EditClip::openSource (const ClipSpec& spec,
                                                               double sessionRate,
                                                               juce::AudioFormatManager& formats,
                                                               OpenReport& report,
                                                               juce::String& status)
{
    const auto path = spec.source.getFullPathName();

    if (! spec.source.existsAsFile())
    {
        status = "Prepared source not found: " + path;
        return {};
    }

    auto reader = records::openCheckedReader (formats, spec.source);

    if (reader == nullptr)
    {
        status = "Could not read " + path;
        return {};
    }

    // A session rate of zero or less turns this check off. The half hertz absorbs rounding:
    // 44100.4 Hz passes in a 44100 Hz session, 48000 Hz does not.
    if (sessionRate > 0.0 && std::abs (reader->sampleRate - sessionRate) > 0.5)
    {
        status = path + " is " + juce::String (reader->sampleRate) + " Hz but the session is "
                 + juce::String (sessionRate) + " Hz.";
        return {};
    }

    if (reader->numChannels > 2)
    {
        status = path + " has " + juce::String (reader->numChannels)
                 + " channels; KIVO supports mono and stereo only.";
        return {};
    }

    const auto readerLength = reader->lengthInSamples;

    if (spec.warpSegments.empty())
    {
        // The clip may run past the end of the file by this much: 2400 samples at 48000 Hz. The
        // floor of 64 matters only at rates below 1280 Hz. placeWhole later cuts the region to
        // what the file holds.
        const auto tolerance =
            std::max<std::int64_t> (64, static_cast<std::int64_t> (reader->sampleRate * 0.05));

        // At least one sample must lie behind the offset, or placeWhole would make a region
        // without a positive duration.
        if (spec.length <= 0 || spec.sourceOffset < 0 || readerLength - spec.sourceOffset <= 0
            || spec.sourceOffset + spec.length > readerLength + tolerance)
        {
            status = "prepared source " + path + " does not hold the clip's range";
            report.shortSourcePath = path;
            return {};
        }

        return reader;
    }

    const auto sourceSeconds = static_cast<double> (readerLength) / reader->sampleRate;

    // Segments are in seconds, with a millisecond of leeway at both ends. In a source of 10 s, a
    // segment from 9.5 s may last 0.5005 s but not 0.502 s. The report's short source path is not
    // set for a warped clip.
    for (const auto& segment : spec.warpSegments)
        if (segment.sourceStart < -0.001
            || segment.sourceStart + segment.sourceDuration > sourceSeconds + 0.001
            || segment.sourceDuration <= 0.0 || segment.playbackDuration <= 0.0)
        {
            status = path + " does not hold the clip's warp segments.";
            return {};
        }

    return reader;
}

// The reader must not be null: its channel count is read in the initialisers, before the body
// runs.
EditClip::EditClip (int idIn,
                    const ClipSpec& specIn,
                    std::unique_ptr<juce::AudioFormatReader> reader,
                    EditTrack& track,
                    const Placing& placing)
    : id (idIn)
    , spec (specIn)
    , sourceId ("edit-clip-" + juce::String (idIn))
    , modificationId ("edit-mod-" + juce::String (idIn))
    , name (specIn.name)
    , channels (std::max (1, static_cast<int> (reader->numChannels)))
{
    auto& document = placing.document;
    auto& controller = document.controller();
    // The guard lives until the constructor ends, the early return included, so the source, the
    // modification and the regions reach the plug-in in one edit cycle.
    const araport::EditGuard edit (controller);
    // Rate and length are taken now because the reader is moved into the source record below.
    const auto rate = reader->sampleRate;
    const auto readerLength = reader->lengthInSamples;
    source = std::make_unique<SourceRecord> (
        controller, document.references(), spec.source, sourceId, std::move (reader));
    modification =
        std::make_unique<ModificationRecord> (controller, document.references(), *source, modificationId);

    if (spec.warpSegments.empty())
    {
        placeWhole (readerLength, rate, track, document);
        return;
    }

    const auto count = spec.warpSegments.size();
    const auto sourceSeconds = rate > 0.0 ? static_cast<double> (readerLength) / rate : 0.0;
    const bool bordersWanted = placing.nonRealtime && count >= 2 && document.musicalContext() != nullptr;

    // Without border regions (a realtime session, or a single segment) the last segment plays
    // one sample longer where the source allows, so that no gap opens at the clip's end.
    placeSegments (sourceSeconds, rate, ! (placing.nonRealtime && count >= 2), track, placing);

    if (bordersWanted)
        placeBorders (sourceSeconds, track.borderSequenceIn (document), document);
}

void EditClip::placeWhole (std::int64_t readerLength, double rate, EditTrack& track, EditDocument& document)
{
    RegionPlacement placement;
    placement.startInModificationTime = static_cast<double> (spec.sourceOffset) / rate;
    // Cuts off the part that openSource let run past the file. With 96000 samples at 48000 Hz, an
    // offset of 48000 and a length of 49000, the clip passes the check and its region lasts 48000
    // samples, or 1 s.
    placement.durationInModificationTime =
        static_cast<double> (std::min<std::int64_t> (spec.length, readerLength - spec.sourceOffset)) / rate;
    placement.startInPlaybackTime = static_cast<double> (spec.projectStart) / rate;
    placement.durationInPlaybackTime = placement.durationInModificationTime;
    firstRegion = std::make_unique<RegionRecord> (
        document.controller(), document.references(), *modification, *track.sequence, name, placement);
}

void EditClip::placeSegments (double sourceSeconds,
                              double rate,
                              bool extendLast,
                              EditTrack& track,
                              const Placing& placing)
{
    auto& document = placing.document;
    const auto count = spec.warpSegments.size();

    for (std::size_t i = 0; i < count; ++i)
    {
        // A copy, so that lengthening the last segment leaves the clip's spec as it was.
        auto segment = spec.warpSegments[i];

        if (extendLast && i + 1 == count)
            segment = WarpSegments::extendedByOneSample (segment, rate, sourceSeconds);

        const auto placement = WarpSegments::placementOf (segment, i, count, placing.supported, 0.0);
        // Regions are numbered from the second one on: a clip "Vox" with three segments gives
        // "Vox", "Vox 2" and "Vox 3".
        const auto regionName = i == 0 ? name : name + " " + juce::String (static_cast<int> (i) + 1);
        auto region = std::make_unique<RegionRecord> (document.controller(),
                                                      document.references(),
                                                      *modification,
                                                      *track.sequence,
                                                      regionName,
                                                      placement);

        // Kept apart from the others, yet forEachRegion still visits the regions in segment order,
        // as it starts with this one.
        if (i == 0)
            firstRegion = std::move (region);
        else
            moreRegions.push_back (std::move (region));
    }
}

void EditClip::placeBorders (double sourceSeconds, SequenceRecord& borderSequence, EditDocument& document)
{
    borders = WarpBorders::specsFor (
        spec.warpSegments, sourceSeconds, WarpBorders::halfWidthLimit, WarpBorders::fadeLimit);

    // j is the segment that begins at the border, so borders[j - 1] lies between segments j - 1
    // and j. Three segments have two borders.
    for (std::size_t j = 1; j < spec.warpSegments.size(); ++j)
    {
        const auto& border = borders[j - 1];

        // A border without width gets no region. borderRegions can therefore be shorter than
        // borders, and an index into one does not fit the other.
        if (border.halfWidth <= 0.0)
            continue;

        borderRegions.push_back (
            std::make_unique<RegionRecord> (document.controller(),
                                            document.references(),
                                            *modification,
                                            borderSequence,
                                            name + " border " + juce::String (static_cast<int> (j)),
                                            WarpBorders::placementOf (border, spec.warpSegments[j])));
    }

    hasBorders = ! borderRegions.empty();
}

// One edit cycle spans the whole teardown. The modification was made from the source and the
// regions from the modification, so what depends on another object goes first. A second call finds
// the pointers empty and destroys nothing more.
void EditClip::destroyModel (araport::HostDocumentController& document)
{
    const araport::EditGuard edit (document);
    borderRegions.clear();
    moreRegions.clear();
    firstRegion.reset();
    modification.reset();
    source.reset();
}
} // namespace orvantide::ara::edit_ara
