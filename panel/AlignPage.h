#pragma once

#include "panel/AlignView.h"
#include "panel/PageBuilder.h"
#include "panel/PageInput.h"
#include "panel/PanelPage.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvantide::panel
{
/** The TELVA panel's page for a view: the page frame with "TELVA" and the screen the view
    is at. Built from nothing on every change. [message thread] */
PanelPage buildAlignPage (const AlignView& view, const PageInput& input);

/** Appends the TELVA body: the closed note, the settings, the device box, the stretched-Dub
    preparation, or the view's screen; then the product's problem unless the page already
    needs the user. */
void buildAlignScreen (PageBuilder& builder, Block& root, const AlignView& view);

/** "Dubs", "Align", "Apply". */
juce::StringArray alignSteps();

/** The Guide's card: its clip, its waveform, and the offer of the new Guide or a line on
    what the Guide is. */
std::unique_ptr<Block> makeGuideCard (PageBuilder& builder, const AlignView& view, bool offerNewGuide);

/** Appends the menu that picks what lines the Dubs up; while it is open and may be used,
    its entries become the page's overlay. Nothing when there is nothing to choose. */
void addEngineMenu (PageBuilder& builder, Block& parent, const AlignView& view, bool hideWhenSqueezed);

/** The name without a plug-in format suffix (" (VST3)", " VST" ...), trimmed. */
juce::String stripFormatSuffix (const juce::String& name);

/** The clip selected in Live could become the Guide. */
bool offersNewGuide (const AlignView& view);

/** The engine's name up to its first blank ("VocAlign 7" gives "VocAlign"). */
juce::String shortEngineName (const AlignView& view);

/** The rows that are ticked and not disabled. */
int countTickedDubs (const AlignView& view);
std::vector<const DubRow*> selectedDubs (const AlignView& view);

/** "Dub" or "Dubs" after a count. */
juce::String dubWord (int count);

// The screens; each appends to the root and keeps nothing.
void buildGuideScreen (PageBuilder& builder, Block& root, const AlignView& view);
void buildDubsScreen (PageBuilder& builder, Block& root, const AlignView& view);
void addNamesHelp (PageBuilder& builder, Block& root);
void buildLiningUpScreen (PageBuilder& builder, Block& root, const AlignView& view, bool applying);
void buildAlignedScreen (PageBuilder& builder, Block& root, const AlignView& view);
void buildAlignAppliedScreen (PageBuilder& builder, Block& root, const AlignView& view);
void buildAlignRevertedScreen (PageBuilder& builder, Block& root, const AlignView& view);

/** The built-in engine's result card: the Guide and each selected Dub with what the engine
    did to it. */
std::unique_ptr<Block>
makeCheckList (PageBuilder& builder, const AlignView& view, const std::vector<const DubRow*>& dubs);

/** A stack of gap 4 holding the first Block and, when there is one, the second. */
std::unique_ptr<Block> makeTightStack (std::unique_ptr<Block> first, std::unique_ptr<Block> second);

/** The seconds of a "m:ss" (or "h:mm:ss") duration; 0 for any other text. */
double durationSeconds (const juce::String& duration);
} // namespace orvantide::panel
