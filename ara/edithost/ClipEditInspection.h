#pragma once

#include "ara/port/AraDocumentController.h"

#include <cstdint>

namespace orvantide::ara::edit_ara
{
struct EditClip;

/** What is known of one clip's edit. */
struct ClipEditState
{
    bool preservationAsked = false;
    bool preservesSource = false;
    bool notesCompared = false;
    std::int32_t sourceNoteCount = 0;
    std::int32_t modificationNoteCount = 0;
    double largestMoveSeconds = 0.0;
    double largestPitchCents = 0.0;
};

/** Asks the plug-in what became of a clip in the editor: whether its modification plays the
    source unchanged and, where the plug-in offers note content for both the source and the
    modification, how far the notes moved. [message thread] */
class ClipEditInspection
{
public:
    /** The plug-in's answer whether the clip's modification plays its source unchanged. */
    static bool preservesSource (araport::IDocumentController& controller, const EditClip& clip);

    /** The preservation answer and, where the plug-in has the notes, their comparison. */
    static ClipEditState inspect (araport::IDocumentController& controller, const EditClip& clip);

    /** 0 unknown, 1 source preserved, 2 notes kept, 3 notes moved. */
    static int classify (const ClipEditState& state);
};
} // namespace orvantide::ara::edit_ara
