#pragma once

#include "align/AlignmentEngineAdapter.h"
#include "plugins/IntegrationRecord.h"

#include <optional>

namespace orvantide::align
{
/** The aligner as the program around the workflow keeps it: the integration chosen for new
    work, and the aligner plug-ins' adapter with its editor window. The program implements it;
    tests give a fake. [message thread] unless said otherwise. */
class AlignerControl
{
public:
    virtual ~AlignerControl() = default;

    /** The aligner for new work. [any thread] */
    virtual std::optional<plugins::IntegrationRecord> chosenAligner() = 0;

    /** The adapter of the aligner plug-ins (it lives as long as the program around it). */
    virtual AlignmentEngineAdapter& pluginAdapter() = 0;

    /** The aligner plug-in's editor window. */
    virtual bool isAlignerEditorVisible() = 0;
    virtual void hideAlignerEditor() = 0;
    virtual void closeAlignerEditor() = 0;

    /** Shows the aligner plug-in's editor for the loaded session and starts its role
        assignment; false with a problem filed when it could not. */
    virtual bool openPluginEditor() = 0;

    /** 250 ms after a verified result, hides the aligner plug-in's editor unless a new showing
        began or the user closed it meanwhile. */
    virtual void hideAlignerEditorLater() = 0;
};
} // namespace orvantide::align
