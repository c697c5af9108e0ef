#pragma once

#include <functional>

namespace orvantide::align
{
/** The aligner plug-in's capture steps as an Apply meets them: whether they still work or gave
    up, and their wait while the Dubs are rendered ahead of the Apply. The aligner's editor host
    implements it; tests give a fake. [message thread] */
class AlignerCaptureSteps
{
public:
    virtual ~AlignerCaptureSteps() = default;

    /** The aligner plug-in is still at work on the Guide and the Dubs. */
    virtual bool isAlignerBusy() = 0;

    /** The last capture sequence gave up, or VocAlign 7 did not take the track assignments;
        both are cleared when an Align starts. */
    virtual bool captureFailed() = 0;
    virtual bool trackAssignmentsRefused() = 0;

    /** From the accepted start of a render ahead of an Apply to its end the capture steps wait;
        at the end `then` runs first, then each waiting step in its own turn of the loop. */
    virtual void preRenderStarted() = 0;
    virtual void preRenderEnded (std::function<void()> then) = 0;
};
} // namespace orvantide::align
