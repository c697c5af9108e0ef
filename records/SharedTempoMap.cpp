/*
 * Turns tempo-map JSON into a map and holds the current map behind a shared pointer to const. Maps
 * arrive through publish, either from a caller or from the override file by way of reloadIfChanged
 * and readTempoMapJson. Publishing swaps the pointer, source and version together under the lock,
 * while readers leave with their own reference, so a map in use outlives its replacement.
 */
#include "records/SharedTempoMap.h"

#include "records/RecordJson.h"

using namespace orvantide::shared;

namespace orvantide::records
{
namespace
{
    constexpr std::uint32_t fileCheckIntervalMs = 500;

    /** Pairs of two values from the elements of an array that are arrays of exactly two values. */
    std::vector<std::pair<double, double>> readPairs (const juce::var& list)
    {
        // The caller must have checked that the value is an array. Elements of another shape are
        // skipped: [[0, 120], [4], [8, 90]] gives (0, 120) and (8, 90).
        std::vector<std::pair<double, double>> pairs;

        for (const auto& element : *list.getArray())
            if (const auto* pair = element.getArray(); pair != nullptr && pair->size() == 2)
                pairs.emplace_back ((double) (*pair)[0], (double) (*pair)[1]);

        return pairs;
    }

    /** The numerator and denominator may be any number in the file or the script's reply: one
        beyond an int reads as the range's end, as the framework would read a smaller one. */
    std::vector<orvedit::TimeSignature> readSignatures (const juce::var& json)
    {
        std::vector<orvedit::TimeSignature> signatures;

        if (const auto* list = json["signatures"].getArray())
            for (const auto& element : *list)
                if (const auto* entry = element.getArray(); entry != nullptr && entry->size() == 3)
                    signatures.push_back ({ (double) (*entry)[0],
                                            recordjson::truncatedInt ((*entry)[1]),
                                            recordjson::truncatedInt ((*entry)[2]) });

        // The single signature counts only when the list gave none; [6, 8] then becomes 6/8 from
        // beat 0.
        if (signatures.empty())
            if (const auto* sig = json["sig"].getArray(); sig != nullptr && sig->size() == 2)
                signatures.push_back (
                    { 0.0, recordjson::truncatedInt ((*sig)[0]), recordjson::truncatedInt ((*sig)[1]) });

        return signatures;
    }
} // namespace

bool readTempoMapJson (const juce::var& json, orvedit::TempoMap& map, juce::String& errorOut)
{
    map = orvedit::TempoMap();
    auto signatures = readSignatures (json);
    const auto& entries = json["entries"];
    const auto& points = json["points"];

    // An "entries" array settles the choice even when it is empty or unusable; "points" is not
    // tried after it.
    if (entries.isArray())
    {
        map = orvedit::TempoMap::fromEntries (readPairs (entries));
    }
    else if (points.isArray())
    {
        map = orvedit::TempoMap::fromPoints (readPairs (points));
    }
    else
    {
        errorOut = "no \"entries\" or \"points\"";
        return false;
    }

    if (map.segments.empty())
    {
        errorOut = "the tempo map has no usable tempo";
        return false;
    }

    // Set last, because building the map above assigns it whole and would discard signatures set
    // earlier.
    map.setSignatures (std::move (signatures));
    return true;
}

SharedTempoMap::SharedTempoMap (const juce::File& overrideFile, Tick tickToUse)
    : current (std::make_shared<const orvedit::TempoMap>())
    , filePath (overrideFile)
    , tick (tickToUse ? std::move (tickToUse) : Tick ([] { return juce::Time::getMillisecondCounter(); }))
{
}

juce::File SharedTempoMap::overrideFileFromEnvironment()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_TEMPO_MAP_FILE", {}).trim();

    if (text.isEmpty())
        return {};

    // A relative path is taken from the working directory; an absolute one is used as it stands.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

SharedTempoMap::MapPointer SharedTempoMap::get() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::pair<SharedTempoMap::MapPointer, std::int32_t> SharedTempoMap::getWithVersion() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Reading both under one lock keeps them a pair; with separate calls, a publish in between
    // could match the old map with the new version.
    return { current, version.load() };
}

juce::String SharedTempoMap::getSource() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return source;
}

void SharedTempoMap::publish (orvedit::TempoMap map, const juce::String& sourceText)
{
    auto replacement = std::make_shared<const orvedit::TempoMap> (std::move (map));
    std::int32_t newVersion = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);

        // An equal map keeps the old pointer, source and version, so those watching the version
        // see no change.
        if (*replacement == *current)
            return;

        current = replacement;
        source = sourceText;
        // Load and store are separate steps, which is enough because the version is written only
        // under the lock; it is atomic for the readers that take none.
        newVersion = version.load() + 1;
        version.store (newVersion);
    }

    juce::Logger::writeToLog ("KIVO tempo map (" + sourceText + "): " + describeTempoMap (*replacement)
                              + ", version " + juce::String (newVersion));
}

void SharedTempoMap::reloadIfChanged()
{
    if (filePath == juce::File())
        return;

    const auto now = tick();
    auto lastCheck = lastCheckTick.load();

    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms, so the check goes ahead. The last check starts at 0, so a tick below 500 does
    // nothing.
    if (now - lastCheck < fileCheckIntervalMs)
        return;

    // When several threads get here with the same last check, one exchange succeeds and the others
    // leave, so one thread reads the file.
    if (! lastCheckTick.compare_exchange_strong (lastCheck, now))
        return;

    if (! filePath.existsAsFile())
        return;

    const auto modified = filePath.getLastModificationTime().toMilliseconds();

    // The time is stored before the content is read, so an unusable file is parsed and logged
    // once, not at every check, until its time changes. Any different time counts, an earlier one
    // too.
    if (lastFileTime.exchange (modified) == modified)
        return;

    orvedit::TempoMap map;
    juce::String error;

    if (readTempoMapJson (juce::JSON::parse (filePath.loadFileAsString()), map, error))
        publish (std::move (map), "file " + filePath.getFullPathName());
    else
        juce::Logger::writeToLog ("KIVO tempo map file " + filePath.getFullPathName()
                                  + " not used: " + error);
}

SharedTempoMap::MapPointer SharedTempoMap::usableMap() const
{
    // The pointer tested is the one returned, so a publish in between cannot slip in an untested
    // map.
    auto map = get();
    return map->segments.empty() ? nullptr : map;
}
} // namespace orvantide::records
