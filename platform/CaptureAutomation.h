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

/** A screen rectangle of an accessible control: left and top inside, right and bottom
    outside. */
struct ScreenBox
{
    int left = 0, top = 0, right = 0, bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains (const ScreenBox& other) const
    {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
};

/** Picks the lane's accessible Capture button among the buttons named "Capture" of an editor:
    exactly two, each inside the editor and in its lane column (W / 25 to W / 3 wide, 8 to H / 8
    high, at most W / 3 from the editor's left edge), the Guide's wholly above the Dub's and at
    least H / 10 higher. Gives the index into `captures` (the top one for lane 0, the lower one
    for any other lane), or -1 and the reason. */
int pickAccessibleCapture (const ScreenBox& editor,
                           const std::vector<ScreenBox>& captures,
                           int lane,
                           juce::String& error);

/** Picks the lane's track-role selector among the editor's combo boxes: those in the lane
    column (left edge at or right of the editor's, right edge at most W / 3 from it, within the
    editor's top and bottom) must be exactly two, the first not above the Guide's Capture and
    the second not above the Dub's (`captures`: the two that pickAccessibleCapture accepted).
    Gives the index into `selectors`, or -1 and the reason. */
int pickRoleSelector (const ScreenBox& editor,
                      const std::vector<ScreenBox>& selectors,
                      const std::vector<ScreenBox>& captures,
                      int lane,
                      juce::String& error);

/** The role a lane's selector must show: "Guide (Guide)" for the Guide lane, "Dub track (Guide)"
    for the Dub lane. */
juce::String trackRoleTarget (int lane);

/** A role the selector may be stepped on from: "No assignment", and for the Dub lane
    "Guide (Dub)", which lies on the way to its target. */
bool isRoleOnTheWay (const juce::String& role, int lane);

/** What one step of the role selector (one Right-arrow key) gave. */
enum class RoleStep
{
    reached,   // the selector shows the lane's role
    keepGoing, // another role on the way: step again
    stuck      // unchanged, or a role that does not lead to the target
};

RoleStep judgeRoleStep (const juce::String& before, const juce::String& after, int lane);

/** The most steps of the role selector before the lookup gives up. */
constexpr int maximumRoleSteps = 3;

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
    virtual bool
    pressPluginCaptureControl (void* editorWindow, int lane, bool vocAlign7, juce::String& note) = 0;
};

/** The capture automation of this system. */
std::unique_ptr<CaptureAutomation> makeCaptureAutomation();
} // namespace orvantide::platform
