#pragma once

#include "panel/AlignView.h"
#include "panel/PageBuilder.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::panel
{
/** The larger pieces both panels put into their pages. [message thread, during a build] */

/** The ask-before-stop prompt: the text, optionally the "Don't ask again" tick, and the
    stop and keep-going buttons. */
std::unique_ptr<Block> makeStopPrompt (PageBuilder& builder,
                                       const juce::String& text,
                                       const juce::String& stopLabel,
                                       const juce::String& stopAction,
                                       const juce::String& keepLabel,
                                       bool askAgainRow);

/** Appends the note shown while the panel is closed, with its "Open the panel" button. */
void addPanelClosedNote (PageBuilder& builder, Block& root);

/** Puts the problem box right after the root's first Block, with the button of the action
    the problem offers. A problem that needs a restart leaves only the first Block and the box. */
void addProblemBlock (PageBuilder& builder, Block& root, const PanelProblem& problem);

/** Appends the settings screen of the TELVA panel (isAlignPanel) or the KIVO panel. The
    TELVA view, when given, says whether the built-in engine is chosen. */
void addSettingsPage (PageBuilder& builder, Block& root, bool isAlignPanel, const AlignView* alignView);

/** The hover explanation of an explanation id; empty when it has none. */
juce::String explanationText (const juce::String& id);

/** The title and the advice the main window shows when Windows keeps the program from
    controlling another program's window. The advice has no full stop: it goes into a
    sentence of the caller's. */
juce::String windowsFocusPermissionTitle();
juce::String windowsFocusPermissionText();
} // namespace orvantide::panel
