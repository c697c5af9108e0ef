#pragma once

#include "panel/PageInput.h"

#include <juce_core/juce_core.h>

namespace orvantide::panel
{
/** What a panel shows for a message from Live's side or from the main window. */
struct UserProblem
{
    /** The message was recognised as one of the program's own texts. */
    bool known = false;
    /** A problem-catalogue code, or empty. */
    juce::String code;
    /** The offered action word, or empty. */
    juce::String action;
    juce::String text;
};

/** Turns any message into something a panel may show: a known text as it came (with its
    catalogue code and action where it has one), else the "unexpected" problem that offers the
    support report. A text carrying a file path, Windows or Unix style, is never taken as
    known, so a home folder never reaches the panel. productName is "KIVO" or "TELVA".
    Any thread. */
UserProblem
problemFromText (const juce::String& message, const juce::String& productName, const juce::String& clipName);

/** The problem box of a message, as the panels and the page tool show it: the title is the
    message up to its first blank line, or its first sentence when it has none (the program's
    texts join what happened and what to do with one blank); the rest, trimmed, is the text.
    The first sentence of one of the program's texts ends where the text's own words end it, so
    that a name it carries is never cut; of any other message at its first ". ". An empty
    message shows nothing. Both parts are plain text. */
PanelProblem problemFromMessage (const juce::String& message, const juce::String& action);

/** A normalised text without its count phrases ("3 of 5 clips were applied. ") and without a
    leading "applied ... the rest were not changed. ". */
juce::String stripCountPhrases (const juce::String& normalisedText);
} // namespace orvantide::panel
