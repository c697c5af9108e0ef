#pragma once

#include "live/DeviceLease.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvantide::app
{
/** What a quit request finds, read once when it is asked. */
struct QuitFacts
{
    bool alignFinalizing = false;     // TELVA is settling Live's answer
    bool alignBusy = false;           // the TELVA operation gate is not idle
    bool replacementPending = false;  // TELVA waits for Live's replacement result
    bool alignUnfinished = false;     // TELVA recovery was left uncertain
    bool editUnfinished = false;      // an open KIVO record, or a KIVO group entry left uncertain
    bool editSessionOrEditor = false; // a KIVO session or the KIVO editor window is open
};

/** The answer to a quit request. */
struct QuitDecision
{
    enum class Kind
    {
        refuse, // menuText says why, for the tray line
        ask,    // the KIVO question comes first
        grant   // statusText, when not empty, is the problem status to show first
    };

    Kind kind = Kind::grant;
    juce::String menuText;
    juce::String statusText;
};

/** What the quit after the window was closed reads, at the moment it is asked. */
struct QuitAfterCloseFacts
{
    bool shuttingDown = false;
    /** The device lease as it is now, and whether a device ever held it since the start. */
    live::LeaseSnapshot lease;
    bool leaseEverHeld = false;
    bool mainWindowVisible = false;
    bool logWindowVisible = false;
    bool replacementAwaited = false; // TELVA waits for Live's replacement result
    bool alignBusy = false;          // the TELVA operation gate is not idle
    bool alignerEditorVisible = false;
    bool editSessionOrEditor = false; // a KIVO session or the KIVO editor window is open
    /** Unfinished work (uncertain recovery, an open KIVO record): read last, and only when
        nothing else holds the program, since it reads the records on disk. */
    std::function<bool()> unfinishedWork;
};

/** Whether the program may quit after its window was closed: not while shutting down already;
    only after Live's device went away (its lease expired with no owner, after one held it); and
    only when no window of ours shows, TELVA neither waits for Live nor works, no aligner editor
    shows, no KIVO session or editor is open and no work is left unfinished. */
bool isIdleForQuitAfterClose (const QuitAfterCloseFacts& facts);

/** The rules of a quit: TELVA finishing a change in Live or at work refuses; an open KIVO
    session asks (unless its question already shows); otherwise the quit is granted, with a
    status that names the product whose work is left unfinished. */
QuitDecision decideQuit (const QuitFacts& facts, bool questionShown);

/** The main window's quit requests and the question that an open KIVO session asks first.
    Holds whether the question shows and whether a restart waits on the quit. [message thread] */
class QuitControl final
{
public:
    /** What a quit does to the rest of the program. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual QuitFacts quitFacts() = 0;
        virtual void showQuitRefusal (const juce::String& menuText) = 0;
        virtual void showQuitProblem (const juce::String& statusText) = 0;
        virtual void markQuitRequested() = 0;
        virtual void quitApplication() = 0;
        /** Shows the KIVO question without waiting; the answer is true for "Quit and Discard". */
        virtual void askQuitQuestion (std::function<void (bool discard)> answered) = 0;
    };

    explicit QuitControl (Owner& owner);

    /** An answer that arrives after this is gone does nothing. */
    ~QuitControl() { *alive = false; }

    /** True when the quit was granted and started. */
    bool requestQuit();

    /** The panels' restart: a quit that also starts the program again; a refused one, with no
        question on screen, forgets the restart. */
    bool requestRestart();

    /** The KIVO question shows, or was answered with "Quit and Discard". */
    bool isQuestionShown() const { return questionShown; }

    /** A KIVO session finished opening or was closed: the question on screen was about another
        session, so a further quit request asks again instead of quitting at once. */
    void forgetQuestion() { questionShown = false; }

    bool restartRequested = false;

private:
    void questionAnswered (bool discard);

    Owner& owner;
    bool questionShown = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace orvantide::app
