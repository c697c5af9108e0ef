#pragma once

#include "edit/EditEngineCore.h"
#include "edit/EditModule.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvtest
{
/** The one clip most KIVO engine tests open: "prepared.wav" in the folder (one second of
    24-bit stereo at 48 kHz, written now), placed at sample 96000 on track index 2 as "Vocal" on
    "Lead", opened in the test editor. Change a field where a test needs another value. */
inline orvantide::edit::EditModule::SessionSpec oneClip (const juce::File& folder)
{
    const auto prepared = folder.getChildFile ("prepared.wav");
    writeFloatWav (prepared, 48000.0, 2, 48000, rampSample, 24);

    orvantide::edit::EditModule::SessionSpec clip;
    clip.requestId = "open-1";
    clip.sourceFile = prepared;
    clip.editorFile = testEditorBundle();
    clip.editorId = "vovious";
    clip.clipStart = 96000;
    clip.clipLength = 48000;
    clip.sessionSampleRate = 48000.0;
    clip.liveSampleRate = 48000.0;
    clip.channelCount = 2;
    clip.clipName = "Vocal";
    clip.trackName = "Lead";
    clip.trackIndex = 2;
    clip.lifecycleId = "life-1";
    return clip;
}

/** Opens the clip through the engine's openings, waits (15 s at most) until the editor has
    settled, and finishes the session. Fatal failures as ASSERT: call it under
    ASSERT_NO_FATAL_FAILURE. [message thread] */
inline void openOneClip (orvantide::edit::EditEngineCore& engine,
                         const orvantide::edit::EditModule::SessionSpec& clip)
{
    juce::String error;
    ASSERT_TRUE (engine.openings.beginSession (clip, error)) << error;
    EXPECT_FALSE (engine.session.isOpen()) << "open only once finished";
    ASSERT_TRUE (runMessageLoopUntil ([&engine] { return engine.openings.isEditorSettled(); },
                                      std::chrono::seconds (15)));
    ASSERT_TRUE (engine.openings.finishSession (error)) << error;
}
} // namespace orvtest
