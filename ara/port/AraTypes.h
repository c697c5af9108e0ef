#pragma once

#include <cstdint>

/** The plain types of the ARA-shaped layer: references, numbered constants and the property
    records that travel between a host and a plug-in. Everything here crosses the module boundary,
    so it is plain C++ with fixed-size numbers and no framework types. */
namespace orvantide::araport
{
// References the plug-in hands the host: opaque, only ever passed back to the plug-in.
using DocumentControllerRef = struct DocumentControllerRefTag*;
using AudioSourceRef = struct AudioSourceRefTag*;
using MusicalContextRef = struct MusicalContextRefTag*;
using RegionSequenceRef = struct RegionSequenceRefTag*;
using AudioModificationRef = struct AudioModificationRefTag*;
using PlaybackRegionRef = struct PlaybackRegionRefTag*;
using ContentReaderRef = struct ContentReaderRefTag*;

// References the host hands the plug-in: the host's own records, checked by the host whenever
// the plug-in passes one back.
using AudioSourceHostRef = struct AudioSourceHostRefTag*;
using MusicalContextHostRef = struct MusicalContextHostRefTag*;
using RegionSequenceHostRef = struct RegionSequenceHostRefTag*;
using AudioModificationHostRef = struct AudioModificationHostRefTag*;
using PlaybackRegionHostRef = struct PlaybackRegionHostRefTag*;
using AudioReaderHostRef = struct AudioReaderHostRefTag*;
using ContentReaderHostRef = struct ContentReaderHostRefTag*;
using ArchiveReaderHostRef = struct ArchiveReaderHostRefTag*;
using ArchiveWriterHostRef = struct ArchiveWriterHostRefTag*;

/** Kinds of content a plug-in or host can describe. */
using ContentType = std::int32_t;

namespace contentType
{
    inline constexpr ContentType notes = 10;
    inline constexpr ContentType tempoEntries = 20;
    inline constexpr ContentType barSignatures = 21;
    inline constexpr ContentType staticTuning = 30;
    inline constexpr ContentType keySignatures = 31;
    inline constexpr ContentType sheetChords = 32;
} // namespace contentType

/** How far content can be trusted, from guessed to approved by the user. */
enum class ContentGrade : std::int32_t
{
    initial = 0,
    detected = 1,
    adjusted = 2,
    approved = 3
};

/** The steps of an audio source's analysis that a plug-in reports. */
enum class AnalysisProgressState : std::int32_t
{
    started = 0,
    updated = 1,
    completed = 2
};

/** What stayed the same when content changed: each set bit names a scope left unchanged. */
using ContentUpdateFlags = std::uint32_t;

namespace contentUpdate
{
    inline constexpr ContentUpdateFlags everythingChanged = 0;
    inline constexpr ContentUpdateFlags signalScopeRemainsUnchanged = 1u << 0;
    inline constexpr ContentUpdateFlags noteScopeRemainsUnchanged = 1u << 1;
    inline constexpr ContentUpdateFlags timingScopeRemainsUnchanged = 1u << 2;
    inline constexpr ContentUpdateFlags tuningScopeRemainsUnchanged = 1u << 3;
    inline constexpr ContentUpdateFlags harmonicScopeRemainsUnchanged = 1u << 4;

    /** Only the timing changed: a musical context's new tempo or signatures. */
    inline constexpr ContentUpdateFlags onlyTimingChanged =
        signalScopeRemainsUnchanged | noteScopeRemainsUnchanged | tuningScopeRemainsUnchanged
        | harmonicScopeRemainsUnchanged;
    static_assert (onlyTimingChanged == 27);
} // namespace contentUpdate

/** How a playback region may change its audio on the way to the playback time line. */
using PlaybackTransformationFlags = std::uint32_t;

namespace playbackTransformation
{
    inline constexpr PlaybackTransformationFlags noChanges = 0;
    inline constexpr PlaybackTransformationFlags timestretch = 1u << 0;
    inline constexpr PlaybackTransformationFlags timestretchReflectingTempo = 1u << 1;
    inline constexpr PlaybackTransformationFlags contentBasedFadeAtTail = 1u << 2;
    inline constexpr PlaybackTransformationFlags contentBasedFadeAtHead = 1u << 3;
    static_assert (contentBasedFadeAtTail == 4 && contentBasedFadeAtHead == 8);
} // namespace playbackTransformation

/** The roles a bound plug-in instance takes in a document. */
using PlugInInstanceRoleFlags = std::uint32_t;

namespace instanceRole
{
    inline constexpr PlugInInstanceRoleFlags playbackRenderer = 1u << 0;
    inline constexpr PlugInInstanceRoleFlags editorRenderer = 1u << 1;
    inline constexpr PlugInInstanceRoleFlags editorView = 1u << 2;
    inline constexpr PlugInInstanceRoleFlags all = playbackRenderer | editorRenderer | editorView;
    static_assert (all == 7);
} // namespace instanceRole

struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

/** A span of time in seconds. */
struct ContentTimeRange
{
    double start = 0.0;
    double duration = 0.0;
};

/** One event of tempo-entry content: the second at which a quarter note falls. */
struct TempoEntry
{
    double timePosition = 0.0;
    double quarterPosition = 0.0;
};

static_assert (sizeof (TempoEntry) == 16);

/** One event of bar-signature content: a signature that holds from a quarter position on. */
struct BarSignature
{
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    double position = 0.0;
};

static_assert (sizeof (BarSignature) == 16);

// Properties of the model objects. Texts are zero-terminated UTF-8, valid only during the
// call that passes them; a plug-in copies what it keeps.

struct DocumentProperties
{
    const char* name = nullptr;
};

/** One event of note content (contentType::notes), in seconds of the source or the
    modification it was read from. */
struct ContentNote
{
    float frequency = 0.0f;
    double startPosition = 0.0;
    double attackDuration = 0.0;
    double noteDuration = 0.0;
    double signalDuration = 0.0;
};

struct AudioSourceProperties
{
    const char* name = nullptr;
    const char* persistentId = nullptr;
    std::int64_t sampleCount = 0;
    double sampleRate = 0.0;
    std::int32_t channelCount = 0;
    bool merits64BitSamples = false;
};

struct MusicalContextProperties
{
    const char* name = nullptr;
    std::int32_t orderIndex = 0;
    const Color* color = nullptr;
};

struct RegionSequenceProperties
{
    const char* name = nullptr;
    std::int32_t orderIndex = 0;
    MusicalContextRef musicalContext = nullptr;
    const Color* color = nullptr;
};

struct AudioModificationProperties
{
    const char* name = nullptr;
    const char* persistentId = nullptr;
};

struct PlaybackRegionProperties
{
    PlaybackTransformationFlags transformationFlags = playbackTransformation::noChanges;
    double startInModificationTime = 0.0;
    double durationInModificationTime = 0.0;
    double startInPlaybackTime = 0.0;
    double durationInPlaybackTime = 0.0;
    MusicalContextRef musicalContext = nullptr;
    RegionSequenceRef regionSequence = nullptr;
    const char* name = nullptr;
    const Color* color = nullptr;
};

/** What the host's editor selection holds: regions, sequences and perhaps a time range. */
struct ViewSelection
{
    std::int32_t playbackRegionCount = 0;
    const PlaybackRegionRef* playbackRegions = nullptr;
    std::int32_t regionSequenceCount = 0;
    const RegionSequenceRef* regionSequences = nullptr;
    const ContentTimeRange* timeRange = nullptr;
};
} // namespace orvantide::araport
