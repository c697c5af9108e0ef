/*
 * Applies list commands to plain LiveSession values, with no server or message loop involved. The
 * function under test changes the list in place and returns applied, noFirstDub or outOfDate, so
 * the tests look at both the code and the list. Small helpers build the clips, the requests and a
 * list of one Guide and three Dubs, and read the Dubs back in order.
 */
#include "live/BridgeRecords.h"

#include <gtest/gtest.h>

namespace
{
using orvantide::bridge::CommandRequest;
using orvantide::bridge::LiveClip;
using orvantide::bridge::LiveSession;

// Confirmed, length and peaks get values other than the empty ones, so that a reset by a new
// lifecycle id can be seen.
LiveClip clip (const juce::String& name, const juce::String& lifecycleId = {}, double sampleRate = 0.0)
{
    LiveClip c;
    c.name = name;
    c.filePath = "/audio/" + name + ".wav";
    c.isArrangement = true;
    c.lifecycleId = lifecycleId;
    c.sampleRate = sampleRate;
    c.confirmed = true;
    c.durationSeconds = 3.5;
    c.waveformPeaks = { 0.1f, 0.5f };
    return c;
}

// A test that needs a Dub number, several clips or a format sets it on the returned request.
CommandRequest command (const juce::String& cmd, const juce::String& sessionId = "s1", LiveClip c = {})
{
    CommandRequest r;
    r.cmd = cmd;
    r.sessionId = sessionId;
    r.clip = std::move (c);
    return r;
}

/** Guide G, Dub D1 and the extra Dubs D2, D3 in session s1. */
LiveSession fullList()
{
    LiveSession list;
    list.sessionId = "s1";
    list.hasGuide = list.hasDub = true;
    list.guide = clip ("G");
    list.dub = clip ("D1");
    list.extraDubs = { clip ("D2"), clip ("D3") };
    return list;
}

// The first Dub is kept in dub and counts only with hasDub set; the others are in extraDubs.
// Joined in this order, they match the numbers that clearDub takes.
juce::StringArray dubNames (const LiveSession& list)
{
    juce::StringArray names;

    if (list.hasDub)
        names.add (list.dub.name);

    for (const auto& extra : list.extraDubs)
        names.add (extra.name);

    return names;
}

TEST (ListCommands, AddDubNeedsAFirstDub)
{
    LiveSession list;
    list.sessionId = "s1";
    list.hasGuide = true;
    list.guide = clip ("G");

    // A Guide alone is not enough: extra Dubs are taken only behind a first one, so setDub has to
    // come before addDub.
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("addDub", "s1", clip ("D"))),
               LiveSession::noFirstDub);
    EXPECT_FALSE (list.hasDub);
    EXPECT_TRUE (list.extraDubs.empty());

    EXPECT_EQ (LiveSession::applyListCommand (list, command ("setDub", "s1", clip ("D1"))),
               LiveSession::applied);
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("addDub", "s1", clip ("D2"))),
               LiveSession::applied);
    EXPECT_EQ (dubNames (list), juce::StringArray ("D1", "D2"));
    EXPECT_EQ (list.clipRangeCount(), 2);
}

TEST (ListCommands, ClearDubByNumber)
{
    struct Case
    {
        int dubNumber;
        int result;
        juce::StringArray dubs;
    };

    // Numbers count from 1, and 0 is taken as the first Dub too. From D1, D2, D3, number 2 leaves
    // D1 and D3, while 4 is past the end and changes nothing.
    const Case cases[] = {
        { 0, LiveSession::applied, juce::StringArray ("D2", "D3") },
        { 1, LiveSession::applied, juce::StringArray ("D2", "D3") },
        { 2, LiveSession::applied, juce::StringArray ("D1", "D3") },
        { 3, LiveSession::applied, juce::StringArray ("D1", "D2") },
        { 4, LiveSession::outOfDate, juce::StringArray ("D1", "D2", "D3") },
    };

    for (const auto& c : cases)
    {
        // A new list for each case, since a removed Dub would shift the numbers for the next one.
        auto list = fullList();
        auto request = command ("clearDub");
        request.dubNumber = c.dubNumber;
        EXPECT_EQ (LiveSession::applyListCommand (list, request), c.result) << c.dubNumber;
        EXPECT_EQ (dubNames (list), c.dubs) << c.dubNumber;
    }

    LiveSession single;
    single.sessionId = "s1";
    single.hasDub = true;
    single.dub = clip ("D1");
    // With no extra Dub to follow, clearing the first leaves hasDub false and the count at 0.
    EXPECT_EQ (LiveSession::applyListCommand (single, command ("clearDub")), LiveSession::applied);
    EXPECT_FALSE (single.hasDub);
    EXPECT_EQ (single.clipRangeCount(), 0);
}

TEST (ListCommands, AnotherSessionIsOutOfDateOrStartsOver)
{
    auto list = fullList();
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("clearGuide", "s2")), LiveSession::outOfDate);
    EXPECT_TRUE (list.hasGuide);

    LiveSession empty;
    // This list was given no session id, so s1 does not match it.
    EXPECT_EQ (LiveSession::applyListCommand (empty, command ("clearDubs", "s1")), LiveSession::outOfDate);

    // Unlike the clear commands, setGuide may bring another session: the list takes over s2 and
    // drops the Dubs D1 to D3 of s1.
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("setGuide", "s2", clip ("New"))),
               LiveSession::applied);
    EXPECT_EQ (list.sessionId, "s2");
    EXPECT_EQ (list.guide.name, "New");
    EXPECT_FALSE (list.hasDub);
    EXPECT_TRUE (list.extraDubs.empty());
}

TEST (ListCommands, SetAndAddSeveralDubs)
{
    auto list = fullList();
    // setDubs replaces D1 to D3 as a whole, while addDubs further down appends C behind A and B.
    auto request = command ("setDubs");
    request.clips = { clip ("A"), clip ("B") };
    EXPECT_EQ (LiveSession::applyListCommand (list, request), LiveSession::applied);
    EXPECT_EQ (dubNames (list), juce::StringArray ("A", "B"));

    request.cmd = "addDubs";
    request.clips = { clip ("C") };
    EXPECT_EQ (LiveSession::applyListCommand (list, request), LiveSession::applied);
    EXPECT_EQ (dubNames (list), juce::StringArray ("A", "B", "C"));

    // A single setDub also clears the extra Dubs: A, B, C becomes Only.
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("setDub", "s1", clip ("Only"))),
               LiveSession::applied);
    EXPECT_EQ (dubNames (list), juce::StringArray ("Only"));

    EXPECT_EQ (LiveSession::applyListCommand (list, command ("clearDubs")), LiveSession::applied);
    EXPECT_TRUE (dubNames (list).isEmpty());
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("clearGuide")), LiveSession::applied);
    EXPECT_FALSE (list.hasGuide);
    EXPECT_EQ (list.guide.name, "");
}

TEST (ListCommands, NewLifecycleResetsEveryClip)
{
    auto list = fullList();
    // The new id arrives with the Guide alone, yet the Dubs get it too, and all four clips lose
    // what was known of them under the old id: the length falls from 3.5 to 0.
    EXPECT_EQ (LiveSession::applyListCommand (list, command ("setGuide", "s1", clip ("G2", "life-9"))),
               LiveSession::applied);

    for (const auto* c : { &list.guide, &list.dub, &list.extraDubs[0], &list.extraDubs[1] })
    {
        EXPECT_EQ (c->lifecycleId, "life-9") << c->name;
        EXPECT_FALSE (c->confirmed) << c->name;
        EXPECT_TRUE (c->waveformPeaks.empty()) << c->name;
        EXPECT_EQ (c->durationSeconds, 0.0) << c->name;
    }

    // A clip without a lifecycle id leaves the others as they are.
    auto kept = fullList();
    EXPECT_EQ (LiveSession::applyListCommand (kept, command ("setGuide", "s1", clip ("G3"))),
               LiveSession::applied);
    EXPECT_TRUE (kept.dub.confirmed);
}

TEST (ListCommands, FormatComesFromTheRequestOrItsClip)
{
    LiveSession list;
    list.sessionId = "s1";
    auto request = command ("setGuide", "s1", clip ("G", {}, 48000.0));
    // The request itself has no rate or depth, so the list, which has none either, takes 48000 and
    // 24 from the clip.
    request.clip.bitDepth = 24;
    EXPECT_EQ (LiveSession::applyListCommand (list, request), LiveSession::applied);
    EXPECT_EQ (list.sampleRate, 48000.0);
    EXPECT_EQ (list.bitDepth, 24);

    // A list that has a rate keeps it against the clip's, not against the request's.
    request.clip.sampleRate = 44100.0;
    request.clip.bitDepth = 16;
    EXPECT_EQ (LiveSession::applyListCommand (list, request), LiveSession::applied);
    EXPECT_EQ (list.sampleRate, 48000.0);
    EXPECT_EQ (list.bitDepth, 24);

    // Values in the request win over both: 96000 and 32 replace the list's 48000 and 24, while the
    // clip still says 44100 and 16.
    request.sampleRate = 96000.0;
    request.bitDepth = 32;
    EXPECT_EQ (LiveSession::applyListCommand (list, request), LiveSession::applied);
    EXPECT_EQ (list.sampleRate, 96000.0);
    EXPECT_EQ (list.bitDepth, 32);
}
} // namespace
