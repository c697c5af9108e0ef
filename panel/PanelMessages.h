#pragma once

#include "panel/PanelPrefs.h"
#include "panel/PanelState.h"

#include <juce_core/juce_core.h>

namespace orvantide::panel
{
/** The panels' pushes to Live's side, each one JSON object on one line ending with
    "v": 1, "ok": true, "push": true, and the colour texts of Live's theme events. Pure. */
namespace panelmessages
{
    /** The action words Live's side takes from a panel (exact, case-sensitive). */
    bool isLiveAction (const juce::String& action);

    /** A "panelAction" push: the argument cut to 64 characters and left out when empty, the
        id "pa-" + number, and the helper lifecycle id only when there is one to give. */
    juce::String panelActionJson (const juce::String& action,
                                  const juce::String& argument,
                                  int number,
                                  const juce::String* helperLifecycleId);

    struct HostFacts
    {
        bool reduceMotion = false;
        bool themeKnown = false;
        bool editOpen = false;
        bool alignOpen = false;
        PanelPrefs prefs;
        juce::String liveScript{ "not-connected" };
    };

    /** A "panelHost" push. */
    juce::String panelHostJson (const HostFacts& facts);

    /** How the user fixes the control-surface script's state, or empty. */
    juce::String liveScriptFix (const juce::String& stateWord);

    /** "#1c1d21" or " 1C1D21 " as an opaque colour; false for anything but six hex digits. */
    bool parseThemeColour (const juce::var& value, juce::uint32& colour);
} // namespace panelmessages
} // namespace orvantide::panel
