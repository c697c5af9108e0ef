#pragma once

namespace orvantide::live
{
    /** What the workflows ask of the control-surface script in Live. LiveScriptLink is the
        program's one; tests hand in a fake. [any thread] */
    class IScriptLink
    {
    public:
        virtual ~IScriptLink() = default;

        /** Asks the script to close Live's undo step; false when it did not answer in time. */
        virtual bool undoBoundary (int limitMs) = 0;
    };
} // namespace orvantide::live
