/*
 * Lets one operation run at a time. A successful begin moves the gate from idle to a working state
 * and hands out a fresh token; isActive checks that token and end returns to idle. State, token
 * and operation id change together under one lock.
 */
#include "records/AlignOperationGate.h"

namespace orvantide::records
{
bool AlignOperationGate::begin (State wantedState,
                                const juce::String& operationId,
                                juce::String& tokenOut,
                                juce::String& errorOut)
{
    const juce::ScopedLock scope (lock);

    // Relies on the enum's order: idle (0) and values above reverting (4) are refused.
    if (wantedState < preparing || wantedState > reverting || operationId.isEmpty())
    {
        errorOut = "The operation request is incomplete.";
        return false;
    }

    // A busy gate refuses at once instead of waiting, and tokenOut stays untouched.
    if (currentState != idle)
    {
        errorOut = "TELVA is already " + stateWord (currentState) + ". Wait for it to finish.";
        return false;
    }

    currentState = wantedState;
    holderOperationId = operationId;
    holderToken = juce::Uuid().toString().toLowerCase();
    tokenOut = holderToken;
    return true;
}

void AlignOperationGate::end (const juce::String& token)
{
    const juce::ScopedLock scope (lock);

    // A second end with the same token stops here, since the first cleared holderToken.
    if (token.isNotEmpty() && token != holderToken)
        return;

    currentState = idle;
    holderToken.clear();
    holderOperationId.clear();
}

bool AlignOperationGate::isBusy() const
{
    const juce::ScopedLock scope (lock);
    return currentState != idle;
}

bool AlignOperationGate::isActive (State expectedState, const juce::String& token) const
{
    const juce::ScopedLock scope (lock);
    // After an end holderToken is empty, so without the non-empty test idle with an empty token
    // would pass.
    return currentState == expectedState && holderToken.isNotEmpty() && holderToken == token;
}

AlignOperationGate::State AlignOperationGate::state() const
{
    const juce::ScopedLock scope (lock);
    return currentState;
}

juce::String AlignOperationGate::stateWord (State state)
{
    switch (state)
    {
        case preparing:
            return "preparing";
        case aligning:
            return "aligning";
        case committing:
            return "committing";
        case reverting:
            return "reverting";
        default:
            break;
    }

    return "idle";
}
} // namespace orvantide::records
