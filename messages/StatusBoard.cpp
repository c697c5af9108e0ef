/*
 * Keeps the current status, the last problem of each product and the line for the tray, and pushes
 * them to registered callbacks. A status or tagged problem is stored first, then the pages are
 * refreshed, then publishMenuStatus picks the tray line and calls both tray callbacks. A transient
 * text outranks the normal line until its deadline on the injected clock, and a timer then has the
 * line composed again. Problems live in two slots, so filing one overwrites what its slot held.
 */
#include "messages/StatusBoard.h"

#include "shared/LogLineText.h"

using namespace orvantide::shared;

namespace orvantide::messages
{
StatusBoard::StatusBoard (AlignWording wording, Clock clockToUse)
    : alignWording (std::move (wording))
    , clock (std::move (clockToUse))
{
    // Calling an empty std::function throws, so the default is filled in here and later code calls
    // the clock without a check.
    if (! clock)
        clock = [] { return juce::Time::currentTimeMillis(); };

    transientEnd.callback = [this]
    {
        transientEnd.stopTimer();
        publishMenuStatus();
    };
}

void StatusBoard::setStatus (StatusLevel level, const juce::String& text)
{
    statusLevel = level;
    statusText = text;

    // An activity text stays TELVA's activity line only when it is a line-up progress.
    const bool activity = level == StatusLevel::activity;
    const bool isAlignActivity =
        text.contains ("VocAlign") || text.contains ("aligned") || text.startsWith ("Lining up");
    // An activity text that isn't about lining up leaves the earlier activity line standing; only
    // a change of level empties it.
    if (! activity || isAlignActivity)
        activityText = activity ? text : juce::String();

    // A problem filed here has no log tag, so clearProductProblem can't remove it. It goes when
    // its slot is overwritten or problemToShow sees another signature.
    if (level == StatusLevel::problem && text != alignerProblemTitle
        && ! text.containsIgnoreCase ("recovery is uncertain"))
        (text.startsWith ("KIVO") ? editProblem : alignProblem) = { translated (text), clock(), {}, {} };

    if (pagesRefresh)
        pagesRefresh (false);
    publishMenuStatus();
}

void StatusBoard::onMenuStatusChanged (std::function<void (const juce::String&)> callback)
{
    menuStatusCallback = std::move (callback);
    if (menuStatusCallback)
        menuStatusCallback (menuStatusLine);
}

void StatusBoard::onLiveConnectedChanged (std::function<void (bool)> callback)
{
    liveConnectedCallback = std::move (callback);
    if (liveConnectedCallback)
        liveConnectedCallback (liveConnected);
}

void StatusBoard::publishMenuStatus()
{
    // The deadline itself no longer counts: a text set at 1000 ms has its deadline at 21000 and
    // shows up to 20999.
    if (transientMenuText.isNotEmpty() && clock() < transientMenuDeadlineMs)
    {
        menuStatusLine = transientMenuText;
    }
    else
    {
        transientMenuText = {};
        menuStatusLine = menuLine ? menuLine() : statusText;
    }

    if (menuStatusCallback)
        menuStatusCallback (menuStatusLine);
    if (liveConnectedCallback)
        liveConnectedCallback (liveConnected);
}

void StatusBoard::setTransientMenuStatus (const juce::String& text)
{
    transientMenuText = text;
    transientMenuDeadlineMs = clock() + transientMenuMs;
    publishMenuStatus();

    // By then the deadline has passed; a newer transient text starts the wait again.
    transientEnd.startTimer ((int) transientMenuMs + 500);
}

void StatusBoard::setLiveConnected (bool connected)
{
    if (connected == liveConnected)
        return;

    liveConnected = connected;
    publishMenuStatus();
}

juce::String StatusBoard::setProductProblem (const juce::String& logTag,
                                             const juce::String& userText,
                                             const juce::String& detail)
{
    const auto edit = logTag.startsWith ("KIVO");
    auto& slot = edit ? editProblem : alignProblem;
    slot = { translated (edit || ! alignWording ? userText : alignWording (userText)), clock(), {}, logTag };

    if (pagesRefresh)
        pagesRefresh (true);
    publishMenuStatus();

    // The detail may carry Live's own words; it must stay on its one line.
    return "\n[" + logTag + "] " + singleLineForLog (detail.isNotEmpty() ? detail : userText);
}

void StatusBoard::clearProductProblem (const juce::String& logTag)
{
    bool cleared = false;

    for (auto* slot : { &alignProblem, &editProblem })
    {
        // Untagged problems have an empty logTag, so without the first test an empty argument
        // would wipe them.
        if (logTag.isNotEmpty() && slot->logTag == logTag)
        {
            *slot = {};
            cleared = true;
        }
    }

    if (! cleared)
        return;

    if (pagesRefresh)
        pagesRefresh (true);
    publishMenuStatus();
}

void StatusBoard::setDeviceReportedProblem (bool edit, const juce::String& text)
{
    (edit ? editProblem : alignProblem) = { translated (text), clock(), {}, {} };
}

ProductProblem StatusBoard::problemToShow (bool edit, const juce::String& signature)
{
    // A reference, because the first showing must write its signature into the slot. Shown with
    // "A" and then "B", the problem is erased for later calls too.
    auto& slot = edit ? editProblem : alignProblem;

    if (slot.text.isEmpty())
        return {};

    if (slot.stateSignature.isEmpty())
        slot.stateSignature = signature;
    else if (slot.stateSignature != signature)
        slot = {};

    return slot;
}
} // namespace orvantide::messages
