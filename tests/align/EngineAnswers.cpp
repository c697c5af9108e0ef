/*
 * Turns a result of the alignment engine into a plain record and measures how far two such records
 * lie apart. A corpus pair is written to disk and aligned, and the result is stored with its times
 * in whole microseconds and its per-row values as runs of equal values. The comparison takes a
 * recorded and a current record, unpacks the runs, and checks the decisions, the path rows and the
 * warp map in turn, gathering figures and worded differences in one AnswerDrift. Writing and
 * reading share the property names, the units and the run layout, so these must change together.
 */
#include "EngineAnswers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace orvtest
{
namespace
{
    namespace engine = orvantide::align::engine;

    // Rounds to the nearest microsecond: 0.0123456 s becomes 12346. Whole numbers can be compared
    // exactly, which the runs of equal values depend on.
    juce::int64 micros (double seconds) { return (juce::int64) std::llround (seconds * 1e6); }

    juce::var texts (const std::vector<std::string>& values)
    {
        juce::Array<juce::var> list;
        for (const auto& value : values)
            list.add (juce::String (value));
        return list;
    }

    // The shared layout of two kinds of entry: a run is value then count, an anchor is output time
    // then input time.
    juce::var pairOf (juce::int64 first, juce::int64 second)
    {
        juce::Array<juce::var> two;
        two.add (first);
        two.add (second);
        return two;
    }

    /** Each row's Dub offset (mean Dub time minus Guide time), as runs of equal values. */
    juce::var rowOffsetRuns (const std::vector<engine::PathRow>& rows)
    {
        // Offsets of 500, 500, 500 and 750 microseconds become [500, 3] and [750, 1].
        juce::Array<juce::var> runs;
        for (std::size_t i = 0; i < rows.size();)
        {
            // Rows are compared after rounding, so differences that vanish in the rounding do not
            // split a run.
            const auto offset = micros (rows[i].meanDubTime - rows[i].guideTime);
            std::size_t end = i + 1;
            while (end < rows.size() && micros (rows[end].meanDubTime - rows[end].guideTime) == offset)
                ++end;
            runs.add (pairOf (offset, (juce::int64) (end - i)));
            i = end;
        }
        return runs;
    }

    /** Whether each row has a feature match (1) or not (0), as runs of equal values. */
    juce::var matchedRowRuns (const std::vector<engine::PathRow>& rows)
    {
        // Rows with 2, 5, 0 and 1 matched points become [1, 2], [0, 1] and [1, 1]; how many points
        // matched is not kept.
        juce::Array<juce::var> runs;
        for (std::size_t i = 0; i < rows.size();)
        {
            const bool matched = rows[i].matchedPoints > 0;
            std::size_t end = i + 1;
            while (end < rows.size() && (rows[end].matchedPoints > 0) == matched)
                ++end;
            runs.add (pairOf (matched ? 1 : 0, (juce::int64) (end - i)));
            i = end;
        }
        return runs;
    }

    // Undoes both run writers: [500, 3] gives 500 three times. A value that is not an array gives
    // an empty list, which compareAnswers meets as a different row count or as rows without a
    // match.
    std::vector<juce::int64> expandRuns (const juce::var& runs)
    {
        std::vector<juce::int64> values;
        if (const auto* list = runs.getArray())
            for (const auto& run : *list)
                values.insert (values.end(), (std::size_t) (juce::int64) run[1], (juce::int64) run[0]);
        return values;
    }

    std::vector<std::pair<double, double>> anchorsOf (const juce::var& answer)
    {
        std::vector<std::pair<double, double>> anchors;
        if (const auto* list = answer["anchorsMicros"].getArray())
            for (const auto& anchor : *list)
                anchors.emplace_back ((double) (juce::int64) anchor[0] * 1e-6,
                                      (double) (juce::int64) anchor[1] * 1e-6);
        return anchors;
    }

    /** The warp map's input time at every millisecond of output up to the given length: the
        straight line between neighbouring anchors, the end anchors' offsets beyond them, and
        the output time itself without anchors. */
    std::vector<double> inputTimes (const std::vector<std::pair<double, double>>& anchors, double seconds)
    {
        // Rounding up and adding one covers both ends: 1.2345 s gives 1236 points, from 0 to 1235
        // ms.
        const auto count = (std::size_t) std::ceil (seconds * 1000.0) + 1;
        std::vector<double> times (count);
        // The index of the first anchor later than t. As t only grows, it never has to go back,
        // which relies on the anchors being in order of output time.
        std::size_t next = 0;
        for (std::size_t k = 0; k < count; ++k)
        {
            const double t = (double) k * 0.001;
            if (anchors.empty())
            {
                times[k] = t;
                continue;
            }
            // An anchor exactly at t counts as passed. Between two anchors this gives t0 <= t <
            // t1, so the division below never has a zero divisor, even where two anchors share an
            // output time.
            while (next < anchors.size() && anchors[next].first <= t)
                ++next;
            // With anchors (1.0, 1.1) and (2.0, 2.3), t = 0.5 lies before the first and gives 0.6,
            // while t = 3.0 lies after the last and gives 3.3.
            if (next == 0)
                times[k] = t + anchors.front().second - anchors.front().first;
            else if (next == anchors.size())
                times[k] = t + anchors.back().second - anchors.back().first;
            else
            {
                // With the same anchors, t = 1.5 is halfway and gives 1.1 + 1.2 * 0.5 = 1.7.
                const auto& [t0, i0] = anchors[next - 1];
                const auto& [t1, i1] = anchors[next];
                times[k] = i0 + (i1 - i0) * (t - t0) / (t1 - t0);
            }
        }
        return times;
    }

    // One-line JSON lets flags, strings and lists be compared by content in the same way, and the
    // same text then goes into the message.
    std::string describe (const juce::var& value) { return juce::JSON::toString (value, true).toStdString(); }

    // The format must take exactly two doubles, which is why callers cast counts and print them
    // with %.0f. Text beyond 159 characters is cut off.
    std::string formatted (const char* format, double a, double b)
    {
        char text[160];
        std::snprintf (text, sizeof (text), format, a, b);
        return text;
    }
} // namespace

juce::var answerOf (const std::string& pairName, const engine::CoreResult& core)
{
    // The juce::var made at the return takes over this reference-counted object, so nothing here
    // deletes it.
    auto* answer = new juce::DynamicObject();
    answer->setProperty ("name", juce::String (pairName));
    answer->setProperty ("guideOnsets", (juce::int64) core.guideOnsets);
    answer->setProperty ("dubOnsets", (juce::int64) core.dubOnsets);
    answer->setProperty ("measuredOnsets", (juce::int64) core.measuredOnsets);
    answer->setProperty ("qualityLabels", texts (core.qualityLabels));
    answer->setProperty ("mapLabels", texts (core.map.labels));
    answer->setProperty ("passThrough", core.map.passThrough);
    answer->setProperty ("rejected", core.confidence.rejected);
    answer->setProperty ("reason", juce::String (core.confidence.reason));
    answer->setProperty ("overallConfidence", core.confidence.overall);
    answer->setProperty ("meanRowConfidence", core.confidence.meanRowConfidence);
    answer->setProperty ("zeroWeightRows", (juce::int64) core.map.zeroWeightRows);
    answer->setProperty ("dubSeconds", core.map.duration);
    // -1 stands for a path without rows, where front() must not be called.
    answer->setProperty ("firstRowFrame",
                         core.rows.empty() ? (juce::int64) -1 : core.rows.front().guideFrame);
    answer->setProperty ("rowCount", (juce::int64) core.rows.size());
    answer->setProperty ("rowOffsetsMicros", rowOffsetRuns (core.rows));
    answer->setProperty ("matchedRows", matchedRowRuns (core.rows));

    juce::Array<juce::var> anchors;
    for (const auto& [output, input] : core.map.anchors)
        anchors.add (pairOf (micros (output), micros (input)));
    answer->setProperty ("anchorsMicros", anchors);
    return juce::var (answer);
}

// The two files stay in the folder afterwards, and a pair of the same name uses the same paths
// again.
juce::var answerFor (const CorpusPair& pair, const std::string& folder)
{
    const auto guidePath = folder + "/" + pair.name + "-guide.wav";
    const auto dubPath = folder + "/" + pair.name + "-dub.wav";
    pair.write (guidePath, dubPath);
    return answerOf (pair.name, engine::align_core (guidePath, dubPath, 1.0, {}));
}

AnswerDrift compareAnswers (const juce::var& recorded, const juce::var& current, double limitMs)
{
    AnswerDrift drift;
    auto differs = [&drift] (std::string what) { drift.differences.push_back (std::move (what)); };

    // Decisions have to agree exactly; limitMs applies only to the shifts in time further down.
    for (const char* decision : { "qualityLabels", "mapLabels", "passThrough", "rejected", "reason" })
        if (describe (recorded[decision]) != describe (current[decision]))
            differs (std::string (decision) + " was " + describe (recorded[decision]) + ", now "
                     + describe (current[decision]));

    // Only reported: no limit is applied and no difference is added, so the caller has to judge
    // it.
    drift.confidenceChange =
        std::abs ((double) current["overallConfidence"] - (double) recorded["overallConfidence"]);

    // Path rows, Guide frame by Guide frame (the rounding to microseconds adds at most 1 us).
    const auto before = expandRuns (recorded["rowOffsetsMicros"]);
    const auto after = expandRuns (current["rowOffsetsMicros"]);
    // The rows are paired by index, which means the same Guide frame only if both paths start at
    // the same frame and are equally long. Otherwise no row is compared.
    if ((juce::int64) recorded["firstRowFrame"] != (juce::int64) current["firstRowFrame"]
        || before.size() != after.size())
    {
        differs (formatted ("the path covers other Guide frames: %.0f rows, now %.0f",
                            (double) before.size(),
                            (double) after.size()));
    }
    else
    {
        // A row without a feature match on either side lies where every way through the band
        // costs the same up to rounding (silence, or a Dub with no voiced frame): another of
        // those equally cheap ways is no change of the answer, and is only counted.
        const auto matchedBefore = expandRuns (recorded["matchedRows"]);
        const auto matchedAfter = expandRuns (current["matchedRows"]);
        const auto hasEvidence = [&] (std::size_t i)
        {
            // The bounds checks make a missing flag count as no match, for instance when a record
            // has no matchedRows.
            return (i < matchedBefore.size() && matchedBefore[i] != 0)
                   || (i < matchedAfter.size() && matchedAfter[i] != 0);
        };
        std::size_t worst = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            const double shift = (double) std::abs (after[i] - before[i]) * 1e-3;
            // The slack of 0.001 ms takes up the rounding: with a limit of 5 ms, a shift of 5000
            // microseconds passes and one of 5002 counts as moved.
            const bool moved = shift > limitMs + 1e-3;
            if (! hasEvidence (i))
            {
                drift.movedRowsWithoutMatch += moved ? 1 : 0;
                continue;
            }
            drift.movedRows += moved ? 1 : 0;
            // Also tracked below the limit, so the summary can show how close a passing answer
            // came.
            if (shift > drift.largestRowShiftMs)
            {
                drift.largestRowShiftMs = shift;
                worst = i;
            }
        }
        if (drift.movedRows > 0)
            differs (std::to_string (drift.movedRows) + " matched path rows moved, the most by "
                     + formatted ("%.3f ms (Guide frame %.0f)",
                                  drift.largestRowShiftMs,
                                  (double) worst + (double) (juce::int64) recorded["firstRowFrame"]));
    }

    // The warp map as a function of output time, on a 1 ms grid over the longer Dub.
    const double seconds = std::max ((double) recorded["dubSeconds"], (double) current["dubSeconds"]);
    // Both maps are sampled over the same length and so have equally many points, which lets the
    // loop below use one index for both.
    const auto mapBefore = inputTimes (anchorsOf (recorded), seconds);
    const auto mapAfter = inputTimes (anchorsOf (current), seconds);
    double worstAt = 0.0;
    for (std::size_t k = 0; k < mapBefore.size(); ++k)
    {
        const double shift = std::abs (mapAfter[k] - mapBefore[k]) * 1000.0;
        if (shift > drift.largestMapShiftMs)
        {
            drift.largestMapShiftMs = shift;
            worstAt = (double) k * 0.001;
        }
    }
    // The slack is twice that of the rows, as both times of an anchor were rounded to the
    // microsecond.
    if (drift.largestMapShiftMs > limitMs + 2e-3)
        differs (formatted (
            "the warp map moved by %.3f ms (at %.3f s of output)", drift.largestMapShiftMs, worstAt));
    return drift;
}

// Gives the figures whether or not there are differences. Moved rows without a match are reported
// here and never among the differences.
std::string AnswerDrift::summary() const
{
    char text[200];
    std::snprintf (text,
                   sizeof (text),
                   "largest matched row shift %.3f ms, warp map shift %.3f ms, confidence change %.1e, "
                   "unmatched rows moved %zu",
                   largestRowShiftMs,
                   largestMapShiftMs,
                   confidenceChange,
                   movedRowsWithoutMatch);
    return text;
}

// The first entry of that name wins. With no such entry, or a record that is not an array, the
// result is a void var, which the caller should check for before comparing.
juce::var recordedAnswer (const juce::var& record, const std::string& pairName)
{
    if (const auto* list = record.getArray())
        for (const auto& answer : *list)
            if (answer["name"].toString().toStdString() == pairName)
                return answer;
    return {};
}
} // namespace orvtest
