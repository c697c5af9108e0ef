#pragma once

#include "shared/TempoMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace orvantide::records
{
/** The tempo map of the Live Set that KIVO and TELVA work in; the main window owns the
    program's one and hands it to who converts beats.

    The main window publishes it when Live's side reports its tempo; every component that
    converts beats reads it, and the realtime renderers copy it with its version into the lane
    regions that the bridge plug-in reads. When "ORVANTIDE_TEMPO_MAP_FILE" names a tempo-map
    JSON file at creation, that file's map is used instead and re-read when it changes.

    Any thread may call every operation. The lock is held only to copy, compare or swap the
    pointer, never while a map is converted or the file is read; readers convert on their own
    copy of the pointer. A published map is never changed. */
class SharedTempoMap
{
public:
    using MapPointer = std::shared_ptr<const shared::orvedit::TempoMap>;
    /** A millisecond tick; the system's millisecond counter unless a test gives its own. */
    using Tick = std::function<std::uint32_t()>;

    /** Starts with the default map (no segments, 4/4), no source and version 0. An empty file
        value means no override file. */
    explicit SharedTempoMap (const juce::File& overrideFile = {}, Tick tick = {});

    /** The file "ORVANTIDE_TEMPO_MAP_FILE" names (white space trimmed), or an empty file value. */
    static juce::File overrideFileFromEnvironment();

    /** The published map; never null. */
    MapPointer get() const;

    /** The published map, or null when it has no segments, so that one pointer test tells
        whether a usable map exists. */
    MapPointer usableMap() const;

    /** The published map and its version, both taken under the lock. */
    std::pair<MapPointer, std::int32_t> getWithVersion() const;

    /** Makes the map the published one with the source text for the log, unless it equals the
        current one (then nothing changes and nothing is logged). */
    void publish (shared::orvedit::TempoMap map, const juce::String& source);

    /** Re-reads the override file when it changed, at most once in any 500 ms; nothing without
        a file. A file that cannot be used leaves the current map and says why in the debug
        output; a missing file is not an error. */
    void reloadIfChanged();

    /** The number of published changes; may be read without the lock to notice a change. */
    std::int32_t getVersion() const noexcept { return version.load(); }

    juce::String getSource() const;
    const juce::File& getFilePath() const noexcept { return filePath; }

private:
    mutable std::mutex lock;
    MapPointer current;
    juce::String source;
    std::atomic<std::int32_t> version{ 0 };
    const juce::File filePath;
    std::atomic<std::uint32_t> lastCheckTick{ 0 };
    std::atomic<std::int64_t> lastFileTime{ 0 };
    Tick tick;

    JUCE_DECLARE_NON_COPYABLE (SharedTempoMap)
};

/** Reads a tempo-map JSON object (a file's, or the body of the script's tempo-map reply) into
    the map: "entries" [[beat, seconds], ...], else "points" [[beat, bpm], ...], with
    "signatures" [[beat, numerator, denominator], ...] or "sig" [numerator, denominator].
    False with the reason when there is no map in it or its map has no usable tempo. */
bool readTempoMapJson (const juce::var& json, shared::orvedit::TempoMap& map, juce::String& errorOut);
} // namespace orvantide::records
