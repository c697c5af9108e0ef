#pragma once

#include "shared/TimedCallback.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::messages
{
/** How a status text is shown. The numbers are those the status block and the tray know. */
enum class StatusLevel
{
    plain = 0,
    activity = 3,
    problem = 5
};

/** A product's last problem: its text, when it was filed (0 when none), and the state of its
    activity page when the problem was first shown (empty until then). */
struct ProductProblem
{
    juce::String text;
    juce::int64 timeMs = 0;
    juce::String stateSignature;
    /** The runtime log tag it was filed under (setProductProblem); empty otherwise. */
    juce::String logTag;
};

/** The program's status texts: the status line and its level, TELVA's activity line, the
    tray's status line (a transient text for 20 seconds, else the status line), the
    Live-connected flag the tray shows, and each product's last problem. The tray's line and
    flag go to the two callbacks on every change. [message thread] */
class StatusBoard final
{
public:
    /** A TELVA text worded for the aligner in use (its texts name VocAlign). */
    using AlignWording = std::function<juce::String (const juce::String&)>;
    /** Wall-clock milliseconds; tests hand in their own clock. */
    using Clock = std::function<juce::int64()>;

    explicit StatusBoard (AlignWording alignWording = {}, Clock clock = {});

    /** How long a transient text stays the tray's status line. */
    static constexpr juce::int64 transientMenuMs = 20000;

    /** Shows a status text at a level and republishes the tray's status line. An activity
        text that is a line-up progress also becomes TELVA's activity line; any other level
        clears that line. A problem text becomes the last problem of KIVO (a text that begins
        with "KIVO") or TELVA, unless it is the aligner's own problem title or says that
        recovery is uncertain (which the status line keeps saying anyway). */
    void setStatus (StatusLevel level, const juce::String& text);

    juce::String getStatusText() const { return statusText; }
    StatusLevel getStatusLevel() const { return statusLevel; }
    juce::String getActivityText() const { return activityText; }
    void clearActivity() { activityText.clear(); }

    /** Stores the callback and hands it the current tray status line at once. */
    void onMenuStatusChanged (std::function<void (const juce::String&)> callback);

    /** Stores the callback and hands it the Live-connected flag at once. */
    void onLiveConnectedChanged (std::function<void (bool)> callback);

    /** Composes the tray's status line (a transient text until its deadline, else the status
        line) and hands it on, with the Live-connected flag. */
    void publishMenuStatus();

    /** Shows a text as the tray's status line for 20 seconds; the line is composed again
        once that time is over. */
    void setTransientMenuStatus (const juce::String& text);

    juce::String getMenuStatusLine() const { return menuStatusLine; }

    void setLiveConnected (bool connected);
    bool isLiveConnected() const { return liveConnected; }

    /** Files a problem for KIVO (a tag that begins with "KIVO") or TELVA (worded for the
        aligner in use): it becomes the product's last problem and the tray's line is
        republished. Returns the runtime log line: the tag and the detail on one line (the
        text when there is no detail). */
    juce::String
    setProductProblem (const juce::String& logTag, const juce::String& userText, const juce::String& detail);

    /** Forgets the last problem of either product that was filed under this tag, once what it
        said is over (a port that could not be bound is bound now). */
    void clearProductProblem (const juce::String& logTag);

    /** A problem that Live's device reported, kept as the product's last problem in its own
        words; the caller logs it. */
    void setDeviceReportedProblem (bool edit, const juce::String& text);

    ProductProblem lastProblem (bool edit) const { return edit ? editProblem : alignProblem; }

    /** The problem an activity page whose state reads `signature` shows: the first showing
        keeps the signature; a later one with another signature means the product's state
        changed, and the problem is dropped (an empty problem is returned). */
    ProductProblem problemToShow (bool edit, const juce::String& signature);

    /** Where the tray's computed line comes from (the products' one-line status); without
        it the status text is the line. */
    void useMenuLine (std::function<juce::String()> line) { menuLine = std::move (line); }

    /** Called after every status and problem, before the tray's line is published, so the
        activity pages show it: `bothProducts` after a product problem, else TELVA's only. */
    void onPagesToRefresh (std::function<void (bool bothProducts)> refresh)
    {
        pagesRefresh = std::move (refresh);
    }

    /** Puts a problem text in the user's words before it is kept as a last problem. */
    void useTranslation (std::function<juce::String (const juce::String&)> translate)
    {
        translation = std::move (translate);
    }

    /** The current problem of the chosen aligner plug-in (empty title: none) and what to do. */
    void setAlignerProblem (const juce::String& title, const juce::String& hint)
    {
        alignerProblemTitle = title;
        alignerProblemHint = hint;
    }
    juce::String getAlignerProblemTitle() const { return alignerProblemTitle; }
    juce::String getAlignerProblemHint() const { return alignerProblemHint; }

private:
    AlignWording alignWording;
    Clock clock;

    StatusLevel statusLevel = StatusLevel::plain;
    juce::String statusText, activityText, menuStatusLine, transientMenuText;
    juce::int64 transientMenuDeadlineMs = 0;
    bool liveConnected = false;
    std::function<void (const juce::String&)> menuStatusCallback;
    std::function<void (bool)> liveConnectedCallback;
    ProductProblem alignProblem, editProblem;
    juce::String alignerProblemTitle, alignerProblemHint;
    std::function<juce::String (const juce::String&)> translation;
    std::function<juce::String()> menuLine;
    std::function<void (bool)> pagesRefresh;

    juce::String translated (const juce::String& text) const
    {
        return translation ? translation (text) : text;
    }
    orvantide::TimedCallback transientEnd;

    JUCE_DECLARE_NON_COPYABLE (StatusBoard)
};
} // namespace orvantide::messages
