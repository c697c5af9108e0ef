/*
 * Pins down two things about the command response struct: the values a fresh one holds before
 * anything fills it in, and that copying or assigning one leaves both sides independent, JSON
 * members included.
 */
#include "live/CommandResponse.h"

#include <gtest/gtest.h>

TEST (CommandResponse, DefaultsAreThoseLiveSideExpects)
{
    const orvantide::bridge::CommandResponse response;
    EXPECT_FALSE (response.ok);
    EXPECT_FALSE (response.runtimeFilled);
    EXPECT_EQ (response.maxDubs, 1);
    EXPECT_TRUE (response.editAnalysisComplete);
    EXPECT_EQ (response.editAnalysedClips, -1);
    EXPECT_EQ (response.trackIndex, -1);
    EXPECT_EQ (response.warpedLockTrackIndex, -1);
    EXPECT_EQ (response.runtimeProtocolVersion, 1);
    EXPECT_EQ (response.runtimeCompatibilityVersion, 1);
    EXPECT_EQ (response.runtimeRevision, 0u);
    EXPECT_TRUE (response.editors.isVoid());
    EXPECT_TRUE (response.stopped.isVoid());
    EXPECT_TRUE (response.session.sessionId.isEmpty());
    EXPECT_EQ (response.session.dub.trackIndex, -1);
}

// Copying a juce::var that holds an object shares that object, so a plain memberwise copy would
// let an edit made through one response show up in the other. The edits below go through the copy
// and are then looked for in the source.
TEST (CommandResponse, CopiesAreDeep)
{
    orvantide::bridge::CommandResponse response;
    response.cmd = "editEditors";
    response.editors = juce::JSON::fromString (R"([{"id": "e1"}])");
    response.tempoMap = juce::JSON::fromString (R"({"bpm": 120})");
    response.replacements.push_back ({});
    response.replacements[0].dubNumber = 2;
    response.session.extraDubs.resize (2);

    orvantide::bridge::CommandResponse copy (response);
    copy.editors[0].getDynamicObject()->setProperty ("id", "changed");
    copy.tempoMap.getDynamicObject()->setProperty ("bpm", 90);
    copy.replacements[0].dubNumber = 5;

    EXPECT_EQ (response.editors[0]["id"].toString(), "e1");
    EXPECT_EQ ((int) response.tempoMap["bpm"], 120);
    EXPECT_EQ (response.replacements[0].dubNumber, 2);
    EXPECT_EQ (copy.session.extraDubs.size(), 2u);

    // Assignment runs other code than the copy constructor, so the same nested edit is tried again
    // through an assigned response.
    orvantide::bridge::CommandResponse assigned;
    assigned = response;
    assigned.editors[0].getDynamicObject()->setProperty ("id", "other");
    EXPECT_EQ (response.editors[0]["id"].toString(), "e1");
    EXPECT_EQ (assigned.cmd.text(), "editEditors");
}
