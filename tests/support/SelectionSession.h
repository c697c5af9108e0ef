#pragma once

#include "edit/EditEngineCore.h"
#include "edit/EditSessionTypes.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace orvtest
{
/** Opens the selection through the engine's openings as the KIVO workflow runs them: checks,
    prepares, begins, waits (15 s at most) until the editor has settled, and finishes. Fatal
    failures as ASSERT: call it under ASSERT_NO_FATAL_FAILURE. [message thread] */
inline void openSelection (orvantide::edit::EditEngineCore& engine,
                           const orvantide::edit::MultiSessionSpec& selection)
{
    juce::String error;
    ASSERT_TRUE (engine.openings.checkSessionRequest (selection, error)) << error;
    std::vector<orvantide::edit::PreparedClip> prepared;
    ASSERT_TRUE (engine.openings.prepareClipsAtLiveRate (prepared, error)) << error;
    ASSERT_TRUE (engine.openings.beginMultiSession (prepared, error)) << error;
    EXPECT_FALSE (engine.session.isOpen()) << "open only once finished";
    ASSERT_TRUE (runMessageLoopUntil ([&engine] { return engine.openings.isEditorSettled(); },
                                      std::chrono::seconds (15)));
    ASSERT_TRUE (engine.openings.finishMultiSession (error)) << error;
}
} // namespace orvtest
