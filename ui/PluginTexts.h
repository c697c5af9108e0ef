#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The sentences of the plug-in pages that the main window composes: the search status line, the
    banner for products without a supported plug-in, what a failed plug-in location or load means,
    the found-editor rows, the integration state badges and why a stretched clip was not prepared.
    Pure functions. [message thread] */
namespace orvantide::ui
{
/** The status line of the plug-in search: the stopped text first, then "Checking plug-ins…",
    then "Last checked " and the time text; empty when none applies. */
juce::String pluginSearchStatusText (bool searching, bool interrupted, const juce::String& lastChecked);

/** The banner naming the products (0 TELVA, 1 KIVO) that have no supported plug-in; empty for
    an empty list. */
juce::String noSupportedPluginText (const std::vector<int>& products);

/** The user's words for the failure of a custom plug-in location; empty for an empty failure. */
juce::String pluginLocationFailureText (const juce::String& failure);

/** The short reason a plug-in could not be used ("this version isn't supported" ...), for the
    snapshot's problem text; empty for an empty failure. */
juce::String pluginLoadFailureText (const juce::String& failure);

/** "Version 1.2 · Added by you" for a found editor ("Version unknown" without a version). */
juce::String pluginVersionLine (const juce::String& version, bool addedByHand);

/** The note under a found editor: untested, or tested but found elsewhere. */
juce::String editorNote (bool untested);

/** "Untested" or "Supported". */
juce::String editorBadge (bool untested);

/** The badge of a discovery state word ("supported" → "Supported", ...). */
juce::String integrationStateBadge (const juce::String& stateWord);

/** The tooltip that explains a discovery state word; fallbackDetail stands for "none" and
    "detectedUnqualified"; empty for states that need no explanation. */
juce::String integrationStateDetail (const juce::String& stateWord,
                                     const juce::String& pluginName,
                                     const juce::String& fallbackDetail,
                                     const juce::String& testedVersions);

/** Why a stretched clip was not prepared, with the next step for TELVA (add the clip again)
    or KIVO (press Edit again). */
juce::String prepareFailureText (const juce::String& failure, bool forAlign);
} // namespace orvantide::ui
