#pragma once

#include "align/AlignProgressView.h"
#include "live/BridgeRecords.h"
#include "messages/StatusBoard.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** Where TELVA's words and views go: the logs, the status line, the problems filed, the
    progress of a built-in run and the TELVA clip rows. The program around the workflow
    implements it; tests give a fake. [message thread] unless said otherwise. */
class TelvaReports
{
public:
    virtual ~TelvaReports() = default;

    /** The runtime log, the text as it is. [any thread] */
    virtual void appendRuntimeLog (const juce::String& text) = 0;

    /** One line of "vocalign-capture.log" / "clip-import.log". [any thread] */
    virtual void appendCaptureLog (const juce::String& text) = 0;
    virtual void appendClipImportLog (const juce::String& text) = 0;

    virtual void setStatus (messages::StatusLevel level, const juce::String& text) = 0;

    /** Files a TELVA problem (its log tag, user text and detail). */
    virtual void
    setProductProblem (const juce::String& tag, const juce::String& text, const juce::String& detail) = 0;

    /** The headline and advice of an aligner that could not start, shown on the overview. */
    virtual void setEngineProblem (const juce::String& headline, const juce::String& advice) = 0;

    virtual void showAlignProgress (const AlignProgressView& progress) = 0;

    /** The clip rows of the list (the current one, or one being prepared) and the Live
        connection status. */
    virtual void refreshAlignViews (const bridge::LiveSession& list) = 0;
    virtual void refreshAlignIdleStatus() = 0;
};
} // namespace orvantide::align
