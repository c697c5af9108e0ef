/*
 * Decides whether a Live Set may switch to another KIVO editor, and carries the request to the
 * thread that may do it. `answer` posts a copy of the request to the message thread and waits a
 * bounded time; `pickSessionEditor` does the work there through the `Services` callbacks and ends
 * each of its paths by writing the integration list. The same facts feed `editorChangeAllowed` and
 * `refusalText`, so a refusal tells of the state that caused it.
 */
#include "app/kivo/SessionEditorChoice.h"

#include "messages/FormatMessage.h"
#include "records/EditRecoveryStore.h"
#include "threads/MessageThreadRunner.h"

using orvantide::messages::formatMessage;

namespace orvantide::app
{
namespace
{
    constexpr std::uint8_t editProduct = 1;

    /** A reply the message thread fills while the request thread may already have gone. */
    struct PostedAnswer
    {
        bridge::CommandRequest request;
        bridge::CommandResponse reply;
    };
} // namespace

SessionEditorChoice::SessionEditorChoice (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

// Posted steps hold their own reference to this flag, so they can still read it after the object
// is gone.
SessionEditorChoice::~SessionEditorChoice() { alive->store (false); }

bool SessionEditorChoice::editorChangeAllowed (const ChangeFacts& facts)
{
    return facts.moduleExists && ! facts.sessionOpen && ! facts.warpedActive && ! facts.operationInProgress;
}

juce::String SessionEditorChoice::refusalText (const ChangeFacts& facts)
{
    // The order of the tests picks the reason when several hold at once: an open session comes
    // first, then an uncertain preparation, then a running one.
    if (facts.moduleExists && facts.sessionOpen)
    {
        // The catalogue's sentence names the open editor; without a name it says which one it means.
        const auto editor =
            facts.openEditorName.isNotEmpty() ? facts.openEditorName : juce::String ("the editor");
        return formatMessage ("editor-pick-editing", { { "editor", editor } });
    }

    if (facts.warpedUncertain)
    {
        const auto& lock = facts.warpedLock;
        // Only a lock with neither a clip name nor a track index gets the general words; either
        // one alone is enough to describe a place.
        const auto other = lock.clipName.isEmpty() && lock.trackIndex < 0
                               ? juce::String ("another clip")
                               : records::EditRecoveryStore::describeClipPlace (lock.clipName,
                                                                                lock.trackName,
                                                                                lock.trackIndex,
                                                                                lock.startBeats,
                                                                                lock.timeSigNumerator,
                                                                                lock.timeSigDenominator,
                                                                                false);
        return formatMessage ("editor-pick-held", { { "other", other } });
    }

    if (facts.warpedActive)
        return formatMessage ("editor-pick-working");

    return formatMessage ("editor-pick-applying");
}

bool SessionEditorChoice::isReadyEditor (const plugins::IntegrationRecord& record)
{
    return record.product == editProduct && record.araCapable
           && (record.state == plugins::IntegrationState::supported
               || record.state == plugins::IntegrationState::ready);
}

bool SessionEditorChoice::acceptsEditor (const juce::String& integrationId)
{
    // An empty id stands for the default editor, so it needs no matching record.
    if (integrationId.isEmpty())
        return true;

    for (const auto& record : services.editEditorRecords())
        if (record.integrationId == integrationId && isReadyEditor (record))
            return true;

    return false;
}

void SessionEditorChoice::pickSessionEditor (const bridge::CommandRequest& request,
                                             bridge::CommandResponse& reply)
{
    if (request.cmd != live::BridgeCommand::editSelectEditor)
    {
        reply.ok = true;
        services.writeIntegrationList (reply);
        return;
    }

    const auto wanted = request.integrationId.trim();
    const auto facts = services.changeFacts();

    // Asking again for the id the Set already has skips this guard, so repeating a choice is not
    // refused because a clip is open.
    if (wanted != services.setEditorId() && ! editorChangeAllowed (facts))
    {
        reply.ok = false;
        reply.error = refusalText (facts);
        services.writeIntegrationList (reply);
        return;
    }

    if (acceptsEditor (wanted))
    {
        // The id is stored before the status is published, so the publishing step runs with the
        // new choice in place.
        services.useSetEditorId (wanted);
        services.publishEditIntegrationStatus();

        // Facts read again: making a default is a change of its own and is allowed only when idle.
        if (request.makeDefault && wanted.isNotEmpty() && editorChangeAllowed (services.changeFacts())
            && wanted != services.defaultEditorId())
            services.makeDefaultEditor (wanted);

        reply.ok = true;
    }
    else
    {
        // This failure changes state as well: the Set's id becomes empty, and the list below is
        // written after that.
        services.useSetEditorId ({});
        services.publishEditIntegrationStatus();
        reply.ok = false;
        reply.error = notReadyText;
    }

    services.writeIntegrationList (reply);
}

void SessionEditorChoice::answer (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    // Both records are copied because the caller's references may end before the step runs; the
    // shared pointer keeps the copies until the last holder lets go.
    auto posted = std::make_shared<PostedAnswer>();
    posted->request = request;
    posted->reply = reply;

    // A pick that misses the limit still runs whenever the message thread reaches it, into its
    // own answer, which nobody reads any more.
    const threads::BoundedRunRules rules{ threads::LateStep::stillRuns, answerLimit.load(), 0 };
    juce::String runnerText;
    const auto outcome = threads::runOnMessageThreadBounded (
        [this, posted, stillAlive = alive]
        {
            if (stillAlive->load())
                pickSessionEditor (posted->request, posted->reply);
        },
        rules,
        runnerText);

    // Without a finished step the shared answer must not be read, since the message thread may
    // still be writing it.
    if (outcome != threads::boundedRunDone)
    {
        reply.ok = false;
        reply.error = timedOutText;
        return;
    }

    reply = posted->reply;
}
} // namespace orvantide::app
