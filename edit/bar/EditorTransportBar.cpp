/*
 * Links the editor holder and the transport bar in both directions: presses in the inner bar run
 * whichever holder handler is set at that moment, and the holder's state is translated into the
 * bar's own before it is shown.
 */
#include "edit/bar/EditorTransportBar.h"

namespace orvantide::edit
{
EditorTransportBar::EditorTransportBar (ui::Theme& programTheme)
    : bar (programTheme)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (bar);

    // The holder sets its handlers after the bar is made: look them up at each press.
    bar.onBackToStart = [this]
    {
        if (onBackToStart)
            onBackToStart();
    };
    bar.onPlayOrStop = [this]
    {
        if (onPlay)
            onPlay();
    };
    bar.onLoop = [this]
    {
        if (onLoop)
            onLoop();
    };
    bar.onApply = [this]
    {
        if (onApply)
            onApply();
    };
    // The flag goes on unchanged: true when the original was chosen, false for the edit.
    bar.onChooseOriginal = [this] (bool original)
    {
        if (onEditedSwitch)
            onEditedSwitch (original);
    };
}

TransportBarState EditorTransportBar::toBarState (const ara::EditorBarState& state)
{
    TransportBarState shown;
    shown.label = state.label;
    shown.applyCount = std::max (1, (int) state.count);
    shown.severalClips = state.severalClips;
    shown.playing = state.playing;
    shown.looping = state.looping;
    shown.listeningToOriginal = state.showingOriginal;
    // A value from 1 to 4 wins over applyEnabled, so 1 with Apply disabled still shows as
    // applying. With 0 or 7, say, applyEnabled alone decides: true gives 0, false gives 4.
    if (state.applying >= TransportBarState::applying && state.applying <= TransportBarState::nothingToApply)
        shown.applyState = state.applying;
    else
        shown.applyState =
            state.applyEnabled ? TransportBarState::readyToApply : TransportBarState::nothingToApply;
    return shown;
}

void EditorTransportBar::setState (const ara::EditorBarState& state) { bar.setState (toBarState (state)); }
} // namespace orvantide::edit
