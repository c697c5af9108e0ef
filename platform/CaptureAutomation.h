#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvantide::platform
{
/** One button-shaped control of an aligner's editor: its screen rectangle, its control number
    and its place among the controls met. */
struct CaptureButtonCandidate
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int controlId = 0;
    int place = 0;
};

/** The button-shaped test of the lane buttons: a width 2.5 to 8 times the height and 3 % to
    25 % of the editor's width. */
bool isCaptureButtonShape (int width, int height, int editorWidth);

/** Picks the lane's Capture button (lane 0 Guide, any other the Dub) among the candidates of
    the editor's lane column, which is editorWidth wide: two buttons (Standard) or three (Pro),
    one column, the Guide's alone at the top, the Dub's the lowest and numbered the Guide's + 1.
    -1 and the reason when the layout is not that. */
int pickCaptureButton (std::vector<CaptureButtonCandidate> candidates,
                       int lane,
                       int editorWidth,
                       juce::String& reason);

/** Presses an aligner plug-in's Capture controls inside its editor window, which this process
    hosts: on Windows in the plug-in's own child windows (posted mouse messages for VocAlign 6,
    UI Automation and the track-role selector for VocAlign 7), on Linux in the JUCE components
    of the editor window, through their accessibility handlers. Lane 0 is the Guide lane; any
    other number is the Dub lane (VocAlign 7 is given the Dub number). [message thread] */
class CaptureAutomation
{
public:
    virtual ~CaptureAutomation() = default;

    /** A blocking dialog of this process (a File Import or sample-rate dialog) is showing. */
    virtual bool isPluginDialogOpen() = 0;

    /** Presses the lane's Capture control in the editor window (its native handle); note
        says in one sentence what was done. */
    virtual bool pressCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) = 0;
};

/** The capture automation of this system. */
std::unique_ptr<CaptureAutomation> makeCaptureAutomation();
} // namespace orvantide::platform
