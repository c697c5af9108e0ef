#pragma once

#include "edit/warped/WarpedPreparationLock.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "plugins/IntegrationRecord.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::app
{
/** Live's "editEditors" and "editSelectEditor": the list of KIVO editors, and the editor a Live
    Set asks for. The Set's choice is taken only while no clip is open, no warped-clip
    preparation runs and no Apply or Revert is under way; an editor that is not ready on this
    computer clears it, so the Set goes back to the default editor. The request thread waits for
    the message thread's answer at most 5,000 ms. */
class SessionEditorChoice final
{
public:
    /** What may keep the Set's editor from changing now. */
    struct ChangeFacts
    {
        bool moduleExists = false;
        bool sessionOpen = false;
        bool warpedUncertain = false;
        bool warpedActive = false;
        bool operationInProgress = false;
        juce::String openEditorName;       // the editor of the open session
        edit::WarpedLockRecord warpedLock; // the clip an uncertain preparation names
    };

    /** What the choice reads and changes of the program around it. [message thread] */
    struct Services
    {
        std::function<ChangeFacts()> changeFacts;
        /** The KIVO editor records: discovery's, then the ARA editor search's. */
        std::function<std::vector<plugins::IntegrationRecord>()> editEditorRecords;
        std::function<juce::String()> setEditorId; // under the editor lock; empty: the default
        std::function<void (const juce::String&)> useSetEditorId;
        std::function<void()> publishEditIntegrationStatus;
        std::function<juce::String()> defaultEditorId;
        std::function<void (const juce::String&)> makeDefaultEditor;
        std::function<void (bridge::CommandResponse&)> writeIntegrationList;
    };

    explicit SessionEditorChoice (Services services);

    /** The step runs on the message thread; a step that runs after the window went does
        nothing. */
    ~SessionEditorChoice();

    static constexpr int answerLimitMs = 5000;

    /** How long a request thread waits for the message thread's answer from the next request
        on: `answerLimitMs` in the program, less in a test that shows the time-out. [any thread] */
    void useAnswerLimit (int limitMs) { answerLimit = limitMs; }
    static constexpr const char* timedOutText = "KIVO timed out reading the editors.";
    static constexpr const char* notReadyText =
        "The editor this Set uses is not ready here. Using the default.";

    /** Answers the command into the reply: on the message thread at once, from any other thread
        through a posted step. [any thread] */
    void answer (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** The message thread's body of both commands. [message thread] */
    void pickSessionEditor (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** No clip open, no warped preparation, no Apply or Revert: the Set's editor may change. */
    static bool editorChangeAllowed (const ChangeFacts& facts);

    /** Why the Set's editor cannot change now, in the user's words. */
    static juce::String refusalText (const ChangeFacts& facts);

    /** A KIVO editor that is ARA-capable and supported or ready. */
    static bool isReadyEditor (const plugins::IntegrationRecord& record);

private:
    bool acceptsEditor (const juce::String& integrationId);

    Services services;
    std::atomic<int> answerLimit{ answerLimitMs };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace orvantide::app
