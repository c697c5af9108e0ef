/*
 * Turns raw facts into answers for the main window: readable sizes and hints, comparable folder
 * paths, a rate from timed samples, a wait limit and a shorter list of warp markers. Results
 * depend on the arguments, except in the check for temporary Live folders, which also asks the
 * file system to resolve links. That check goes from strict to loose: resolved paths, then
 * normalized text, then the folder's name. The marker thinning walks neighbouring pairs, weighs
 * them with the caller's level probe and removes one marker at a time, so later decisions see the
 * list as already thinned.
 */
#include "app/MainWindowHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

using namespace orvantide::records;

namespace orvantide::app
{
namespace
{
    // Pairs at least this far apart in Set time are left alone. At a constant 120 BPM, markers 0.3
    // beats apart (0.15 s) are compared and markers 0.5 beats apart (0.25 s) are not.
    constexpr double closeInSetSeconds = 0.2;
    constexpr double lineSlackSeconds = 0.04;
    // When both steps lie below this, the distance from the line picks the marker to drop, not the
    // step.
    constexpr double weakStepDb = 6.0;
    constexpr double removableStepDb = 9.0;
    constexpr double clearlyWeakerDb = 1.5;

    juce::String lastComponent (const juce::String& normalized)
    {
        return normalized.fromLastOccurrenceOf ("/", false, false);
    }

    std::filesystem::path canonicalPath (const juce::String& text)
    {
        std::error_code error;
        // The char8_t cast makes the path read the bytes as UTF-8; from plain char, Windows would
        // apply its own code page to non-ASCII names.
        const auto path = std::filesystem::path (reinterpret_cast<const char8_t*> (text.toRawUTF8()));
        auto canonical = std::filesystem::weakly_canonical (path, error);
        // After an error the canonical path holds no result, so dots are removed by text alone and
        // links stay unresolved.
        return error ? path.lexically_normal() : canonical;
    }

    /** The set folder equals the folder or lies inside it, both with links and dots resolved as
        far as they exist. */
    bool sameOrInsideCanonical (const juce::String& setFolder, const juce::String& folder)
    {
        const auto set = canonicalPath (setFolder);
        const auto temporary = canonicalPath (folder);

        auto s = set.begin();
        for (auto t = temporary.begin(); t != temporary.end(); ++t, ++s)
        {
            if (t->empty() && std::next (t) == temporary.end())
                break; // a trailing separator

            // Whole components are compared, so /tmp/live2 is not inside /tmp/live. A set path
            // that ends first is a parent of the folder, not a match.
            if (s == set.end() || *s != *t)
                return false;
        }

        return true;
    }
} // namespace

juce::String formatByteSize (std::uint64_t bytes)
{
    static const char* const units[] = { "bytes", "KB", "MB", "GB", "TB" };
    auto value = (double) bytes;
    int divisions = 0;

    while (value >= 1024.0 && divisions < 4)
    {
        value /= 1024.0;
        ++divisions;
    }

    char text[64];

    // Unscaled counts print the integer itself. Scaled values keep one decimal below 10: 1536
    // bytes gives "1.5 KB", 10485760 bytes gives "10 MB".
    if (divisions == 0)
        std::snprintf (text, sizeof (text), "%llu %s", (unsigned long long) bytes, units[0]);
    else
        std::snprintf (text, sizeof (text), value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[divisions]);

    return text;
}

juce::String joinPath (const juce::String& folder, const juce::String& name)
{
    if (folder.isEmpty())
        return {};

    if (folder.endsWithChar ('/') || folder.endsWithChar ('\\'))
        return folder + name;

    const auto separator = folder.containsChar ('\\') && ! folder.containsChar ('/') ? "\\" : "/";
    return folder + separator + name;
}

juce::String normalizeFolderPath (const juce::String& path)
{
    juce::String result;

    for (auto c : path)
    {
        // Only ASCII letters are folded; accented letters pass unchanged and still compare by
        // case.
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        else if (c == '\\')
            c = '/';

        result += juce::String::charToString (c);
    }

    while (result.endsWithChar ('/'))
        result = result.dropLastCharacters (1);

    return result;
}

bool liveSetHasMixedFolders (const juce::String& path, const juce::String& folder)
{
    if (folder.isEmpty())
        return false;

    const auto p = normalizeFolderPath (path);
    const auto f = normalizeFolderPath (folder);
    // The "/" right after the prefix keeps "/a/bc" from counting as inside "/a/b". A path equal to
    // the folder is not inside it, so checkLiveSetFolder tests equality itself.
    return p.length() > f.length() && p.startsWith (f) && p[f.length()] == '/';
}

bool checkLiveSetFolder (const juce::String& setFolder, const juce::StringArray& liveTemporaryFolders)
{
    const auto normalizedSet = normalizeFolderPath (setFolder);

    for (const auto& folder : liveTemporaryFolders)
    {
        if (folder.isEmpty())
            continue;

        if (sameOrInsideCanonical (setFolder, folder))
            return true;

        // The text comparison ignores ASCII case and the kind of separator, so it can match where
        // the resolved components differ.
        if (normalizedSet == normalizeFolderPath (folder) || liveSetHasMixedFolders (setFolder, folder))
            return true;
    }

    const auto name = lastComponent (normalizedSet);
    // "temp project" has 12 characters, so 13 demands at least one more in front of it. This test
    // also applies when the folder list is empty.
    return name.length() >= 13 && name.endsWith ("temp project");
}

double rateWindowAge (const RateHistory& history, double windowSeconds, bool respectReset)
{
    const auto& samples = history.samples;

    if (samples.empty())
        return -1.0;

    const auto& [newestTime, newestValue] = samples.back();

    // Walks back to the youngest sample that is old enough. With (0 s, 10), (5 s, 20), (10 s, 40)
    // and a window of 4 s, the sample at 5 s is used: (40 - 20) / 5 = 4. The 1e-9 lets a sample
    // exactly one window old pass despite rounding.
    for (auto i = (std::ptrdiff_t) samples.size() - 2; i >= 0; --i)
    {
        const auto& [time, value] = samples[(size_t) i];

        if (newestTime - time < windowSeconds - 1e-9)
            continue;

        // Samples further back are older still, so the search can end here.
        if (respectReset && time < history.resetSeconds)
            return -1.0;

        return (newestValue - value) / (newestTime - time);
    }

    return -1.0;
}

std::vector<std::pair<double, double>> thinBeatPointsByTime (const WarpWindow& window,
                                                             const LevelProbe& levelStepDb)
{
    auto markers = window.markers;

    if (markers.size() < 2)
        return markers;

    const auto windowEnd = window.windowStart + window.windowLength;
    const auto useMap = window.tempoMap != nullptr && ! window.tempoMap->segments.empty();

    const auto setSeconds = [&] (double clipBeat)
    {
        const auto setBeat = clipBeat - window.windowStart + window.clipStart;
        return useMap ? window.tempoMap->beatsToSeconds (setBeat) : setBeat * 60.0 / window.tempo;
    };

    // A window start that is not a number makes both comparisons false, so nothing is removable
    // and the markers come back unchanged.
    const auto isRemovable = [&] (size_t k)
    {
        const auto beat = markers[k].first;
        return k != 0 && k + 1 != markers.size() && beat > window.windowStart && beat < windowEnd;
    };

    // Infinity makes a protected marker lose no comparison, and the probe is not called for it.
    const auto strengthOf = [&] (size_t k)
    { return isRemovable (k) ? levelStepDb (markers[k].second) : std::numeric_limits<double>::infinity(); };

    // How far a marker lies, in audio seconds, from the straight line through its neighbours.
    const auto offLine = [&] (size_t k)
    {
        // Needs a neighbour on both sides, which holds for removable markers. With neighbours (4,
        // 2.0) and (5, 2.5), a marker (4.5, 2.27) is 0.02 s off the line's 2.25 and within the
        // slack.
        const auto& [b0, a0] = markers[k - 1];
        const auto& [b2, a2] = markers[k + 1];

        if (! (b2 != b0))
            return std::numeric_limits<double>::infinity();

        const auto onLine = a0 + (a2 - a0) * (markers[k].first - b0) / (b2 - b0);
        return std::abs (markers[k].second - onLine);
    };

    size_t i = 0;

    while (i + 1 < markers.size())
    {
        const auto first = i, second = i + 1;

        if (markers[second].first <= window.windowStart || markers[first].first >= windowEnd
            || std::abs (setSeconds (markers[second].first) - setSeconds (markers[first].first))
                   >= closeInSetSeconds
            || (! isRemovable (first) && ! isRemovable (second)))
        {
            ++i;
            continue;
        }

        const auto strengthFirst = strengthOf (first);
        const auto strengthSecond = strengthOf (second);
        const auto bothWeak = strengthFirst < weakStepDb && strengthSecond < weakStepDb;

        size_t candidate = strengthSecond < strengthFirst ? second : first;

        if (bothWeak)
            candidate = offLine (second) < offLine (first) ? second : first;

        const auto weaker = std::min (strengthFirst, strengthSecond);
        // Steps of 7 and 8 dB keep both markers, as they differ by less than 1.5; with 7 and 9 dB
        // the first may go. An unmeasured step of 1000 never makes its own marker the one to go.
        const auto goesOn = weaker < removableStepDb
                            && (bothWeak || std::abs (strengthFirst - strengthSecond) >= clearlyWeakerDb);

        // The order matters: once goesOn holds, the candidate is a removable marker, so offLine
        // finds both neighbours.
        if (! goesOn || offLine (candidate) > lineSlackSeconds)
        {
            ++i;
            continue;
        }

        markers.erase (markers.begin() + (std::ptrdiff_t) candidate);

        // The survivor now follows an earlier marker, so that new pair is checked next. When the
        // second marker went, i stays and meets the next one.
        if (candidate == first && i > 0)
            --i;
    }

    return markers;
}

int alignApplyWaitLimitMs (const AudioFileInfo& firstDub, int dubCount)
{
    const auto usable = firstDub.sampleRate > 0.0 && firstDub.channels > 0 && firstDub.lengthInSamples > 0
                        && firstDub.bitDepth > 0;
    const auto seconds = usable ? (double) firstDub.lengthInSamples / firstDub.sampleRate : 0.0;
    // Two Dubs of 10 s give 2 * 10 * 2000 + 20000 = 60000 ms. The sum stays a double until it is
    // clamped, so a huge length cannot overflow the int.
    const auto limit = std::ceil ((double) std::max (1, dubCount) * seconds * 2000.0 + 20000.0);

    return (int) juce::jlimit (20000.0, (double) std::numeric_limits<int>::max(), limit);
}

juce::String wordForAligner (const juce::String& text, ActiveAligner aligner)
{
    if (aligner == ActiveAligner::vocAlign || ! text.contains ("VocAlign"))
        return text;

    // The longer hints first, so that a shorter one never cuts into them.
    const bool syncVx = aligner == ActiveAligner::syncVx;
    const std::pair<const char*, const char*> hints[] = {
        { "Match the clips in VocAlign, then press Apply again.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply again." : "Press Align, then Apply again." },
        { "Match in VocAlign, then press Apply again.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply again." : "Press Align, then Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply." : "Press Align, then Apply." },
        { "Match in VocAlign, then try Export again.",
          syncVx ? "Check the Dub in Sync Vx, then try Export again."
                 : "Press Align, then try Export again." },
    };

    auto worded = text;

    for (const auto& [from, to] : hints)
        worded = worded.replace (from, to);

    // Runs after the hints, which match only while they still contain "VocAlign".
    return syncVx ? worded.replace ("VocAlign", "Sync Vx") : worded;
}

juce::String describeHoldState (const ui::ActivityModel& model)
{
    juce::String signature;

    for (const auto& step : model.steps)
        signature << step.label << "|" << step.stateLabel << "|" << step.state << ";";

    if (model.attention)
        signature << "blocked";

    return signature + "|" + model.headline;
}
} // namespace orvantide::app
