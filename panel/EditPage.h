#pragma once

#include "panel/EditView.h"
#include "panel/PageBuilder.h"
#include "panel/PageInput.h"
#include "panel/PanelPage.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::panel
{
/** The KIVO panel's page for a view: the page frame with the product word "KIVO" and the
    screen the view and the panel's local state choose. Keeps nothing between builds.
    [message thread] */
PanelPage buildEditPage (const EditView& view, const PageInput& input);

/** Appends the KIVO body to the root: the closed note, the settings, the missing-device box,
    or the view's screen followed by the current problem. */
void buildEditScreen (PageBuilder& builder, Block& root, const EditView& view);

/** "3 clips · 0:12": the reference's clip count and its duration as the view gave it. */
juce::String clipCountLine (const ClipRef& clip);

/** The sentence about the Bridge on each changed track, while the panel explains it and no
    Apply runs. */
void addBridgeExplanation (PageBuilder& builder, Block& parent, bool applying);

/** Appends the block when there is one. */
void addOptionalBlock (Block& parent, std::unique_ptr<Block> block);

/** The labels of every KIVO step tracker: "Choose", "Edit", "Apply". */
juce::StringArray editSteps();

/** The clips of all the view's rows. */
int rowClipTotal (const EditView& view);

/** The editor's short name, else its name, else "the editor". */
juce::String editorDisplayName (const EditView& view);

/** Whether the editor applies a session of this many clips as one group of edited clips. */
bool appliesEditedClipsOnly (const EditView& view, int clipCount);

/** Gives the card the "stretched" badge when the clip is stretched; returns the card. */
std::unique_ptr<Block>
addStretchedBadge (PageBuilder& builder, std::unique_ptr<Block> card, const ClipRef& clip);

/** A text in the small style, not an explanation. */
std::unique_ptr<Block> makeSmallStyleText (PageBuilder& builder, const juce::String& markup);

/** A progress bar; a negative fraction creeps by itself from its delay and time constant. */
std::unique_ptr<Block>
makeProgressBar (juce::uint32 colour, double fraction, double startDelay, double timeConstant);

/** How far the editor has got reading the clips it opens. */
juce::String openingProgressText (const EditView& view);

/** The editor row and, while the menu is open, the menu as the page's overlay. */
void addEditorMenu (PageBuilder& builder, Block& parent, const EditView& view);

// The screens; each appends its Blocks to the root.
void buildStartScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildEditChooseScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildOneClipEditorScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildNoBridgeScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildProgressScreen (PageBuilder& builder, Block& root, const EditView& view, bool applying);
void buildEditingScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildEditAppliedScreen (PageBuilder& builder, Block& root, const EditView& view);
void buildRevertedScreen (PageBuilder& builder, Block& root, const EditView& view);

/** The Live setting a control-surface script state asks for, or an empty text. */
juce::String scriptHint (const juce::String& script);

/** What went wrong putting the Bridge on a track, for a script state, as markup with the
    track's name shown as it is; empty for most. */
juce::String bridgeHint (const juce::String& script, const juce::String& track);

/** The step for a Bridge that Live's browser does not list. */
juce::String bridgeNotInBrowserStep();

/** The script steps with the menu path, the names and the control-surface slots in bold. */
juce::String boldScriptSteps (const juce::String& text);

/** The settings steps with the menu path, the option and the buttons to press in bold. */
juce::String boldSettingsSteps (const juce::String& text);
} // namespace orvantide::panel
