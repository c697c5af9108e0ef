/*
 * Decides whether the program may quit and carries the decision out. The two free functions only
 * weigh the facts they are given, while QuitControl gathers facts from its owner, acts on the
 * decision and remembers an open question or a waiting restart. A quit held up by the question
 * goes on in questionAnswered().
 */
#include "app/QuitControl.h"

namespace orvantide::app
{
bool isIdleForQuitAfterClose (const QuitAfterCloseFacts& facts)
{
    if (facts.shuttingDown)
        return false;

    // A fresh start that no device has joined yet does not count as idle.
    if (! facts.leaseEverHeld || ! live::expiredWithNoOwner (facts.lease))
        return false;

    if (facts.mainWindowVisible || facts.logWindowVisible)
        return false;

    if (facts.replacementAwaited || facts.alignBusy || facts.alignerEditorVisible
        || facts.editSessionOrEditor)
        return false;

    // Without a function to ask, no work counts as unfinished.
    return ! (facts.unfinishedWork && facts.unfinishedWork());
}

QuitDecision decideQuit (const QuitFacts& facts, bool questionShown)
{
    QuitDecision decision;

    if (facts.alignFinalizing)
    {
        decision.kind = QuitDecision::Kind::refuse;
        decision.menuText = "TELVA is finishing a change in Live. Quit when it is done.";
        return decision;
    }

    // Waiting for Live's replacement does not block a quit: busy and pending together pass here
    // and, with no KIVO question due, are granted with the waiting text below.
    if (facts.alignBusy && ! facts.replacementPending)
    {
        decision.kind = QuitDecision::Kind::refuse;
        decision.menuText = "TELVA is busy. Quit when the current step is done.";
        return decision;
    }

    // Once the question shows, a second quit request skips it and is granted.
    if (! questionShown && facts.editSessionOrEditor)
    {
        decision.kind = QuitDecision::Kind::ask;
        return decision;
    }

    // Only one text is given, so a pending replacement hides uncertain TELVA recovery, which in
    // turn hides KIVO's.
    if (facts.replacementPending)
        decision.statusText =
            "TELVA is waiting for Live. Audio was kept; quitting now is safe. Restart Orvantide to continue.";
    else if (facts.alignUnfinished)
        decision.statusText =
            "TELVA recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue.";
    else if (facts.editUnfinished)
        decision.statusText =
            "KIVO recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue.";

    return decision;
}

QuitControl::QuitControl (Owner& quitOwner)
    : owner (quitOwner)
{
}

bool QuitControl::requestQuit()
{
    const auto decision = decideQuit (owner.quitFacts(), questionShown);

    switch (decision.kind)
    {
        case QuitDecision::Kind::refuse:
            owner.showQuitRefusal (decision.menuText);
            return false;

        case QuitDecision::Kind::ask:
            // Set before asking, so that an answer given during the call can still clear it.
            questionShown = true;
            owner.askQuitQuestion (
                [this, token = std::weak_ptr<bool> (alive)] (bool discard)
                {
                    if (const auto live = token.lock(); live && *live)
                        questionAnswered (discard);
                });
            return false;

        case QuitDecision::Kind::grant:
            break;
    }

    owner.markQuitRequested();

    if (decision.statusText.isNotEmpty())
        owner.showQuitProblem (decision.statusText);

    owner.quitApplication();
    return true;
}

bool QuitControl::requestRestart()
{
    // Set before the quit, since a granted one may go straight on to shutdown, which reads it. It
    // stays set while the question is open, so that the answer decides.
    restartRequested = true;
    const bool granted = requestQuit();

    if (! granted && ! questionShown)
        restartRequested = false;

    return granted;
}

void QuitControl::questionAnswered (bool discard)
{
    if (discard)
    {
        owner.quitApplication();
        return;
    }

    // Declining drops the restart too, so that a later plain quit does not start the program
    // again.
    questionShown = false;
    restartRequested = false;
}
} // namespace orvantide::app
