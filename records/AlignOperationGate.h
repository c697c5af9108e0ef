#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** Grants TELVA the right to run one operation at a time (preparing, aligning, committing or
    reverting). The holder gets a random token and proves its ownership with it later, so a late
    result or a late end of an earlier operation can neither end nor prove a later one.
    Every call takes the gate's own lock; safe from any thread.
*/
class AlignOperationGate
{
public:
    /** The gate's states, with the numbers the records and Live's side know. */
    enum class State : int32_t
    {
        idle = 0,
        preparing = 1,
        aligning = 2,
        committing = 3,
        reverting = 4
    };
    using enum State;

    /** Takes the gate for the wanted state (1-4) and the request's operation id. False with a
        user-ready sentence when the request is incomplete or another operation holds the gate. */
    bool begin (State wantedState,
                const juce::String& operationId,
                juce::String& tokenOut,
                juce::String& errorOut);

    /** Releases the gate when the token is the holder's, or unconditionally when it is empty. */
    void end (const juce::String& token);

    bool isBusy() const;

    /** True when the gate is in exactly that state and the (non-empty) token is the holder's. */
    bool isActive (State expectedState, const juce::String& token) const;

    /** The current state: 0 idle, 1 preparing, 2 aligning, 3 committing, 4 reverting. */
    State state() const;

    /** "preparing", "aligning", "committing", "reverting", or "idle" for any other value. */
    static juce::String stateWord (State state);

private:
    juce::CriticalSection lock;
    State currentState = idle;
    juce::String holderToken;
    juce::String holderOperationId;
};
} // namespace orvantide::records
