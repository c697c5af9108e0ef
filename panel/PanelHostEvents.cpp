/*
 * Sorts events from Live by their kind and turns the user's actions on a panel into owner calls,
 * messages to Live or both. Status, theme and clear events pass through feed into the shared
 * PanelState, while views are parsed, completed with what the owner knows and given straight to
 * the slot's content. The last problem key and screen word of each product are kept between events
 * and must be compared before they are overwritten, since a panel opens on a change and not on a
 * repeat.
 */
#include "panel/PanelHost.h"

#include "panel/PanelMessages.h"
#include "panel/PanelProblems.h"
#include "panel/PanelSettingsFiles.h"
#include "platform/DesktopOpen.h"

// Live's panel events in, the panels' actions out. [message thread]

namespace orvantide::panel
{
namespace
{
    constexpr int longestCode = 64;
    constexpr int longestStateText = 600;

    // An empty word counts as resting, so a slot that has had no view yet can still open its panel
    // when the first working screen arrives.
    bool isRestingScreen (const juce::String& word)
    {
        return word.isEmpty() || word == "empty" || word == "choose" || word == "noBridge" || word == "dubs";
    }

    // Takes numbers and nothing else: 2.7 becomes 2, while a missing value, a bool or the string
    // "3" gives 0.
    int64_t attemptOf (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble()
                   ? (int64_t) static_cast<juce::int64> (value)
                   : 0;
    }
} // namespace

void PanelHost::handlePanelEvent (const juce::var& panel)
{
    // Counting and copying come before the enabled test, so a disabled host still records what
    // arrived.
    ++panelEvents;
    lastEvent = panel.clone();

    if (! enabled || ! panel.isObject())
        return;

    const auto kind = panel["kind"].toString();

    // Theme, fresh and ack events concern both panels, so they are handled before the product
    // lookup, which would drop them if they came without a product word.
    if (kind == "theme")
        return handleTheme (panel);

    if (kind == "fresh")
    {
        feed (PanelEvent::clear (Product::edit));
        feed (PanelEvent::clear (Product::align));
        return;
    }

    if (kind == "ack")
    {
        const auto action = panel["action"].toString();
        const auto started = (bool) panel["started"];
        for (auto& slot : slots)
            if (slot.content != nullptr)
                slot.content->ack (action, started);
        return;
    }

    Product product;
    if (! productFromWord (panel["product"].toString(), product))
        return;

    if (kind == "state")
        handleState (panel, product);
    else if (kind == "view")
        handleView (panel, product);
    else if (kind == "open")
        openPanel (product);
    else if (kind == "askStop")
    {
        openPanel (product);

        if (auto* shown = content (product))
        {
            shown->setConfirmAboutGuide (panel["ask"].toString() == "guide");
            shown->localClick ("confirmStop", {});
        }
    }
}

void PanelHost::handleState (const juce::var& panel, Product product)
{
    const auto code = panel["code"].toString().substring (0, longestCode);
    const auto attempt = attemptOf (panel["attempt"]);
    const auto text = panel["text"].toString();
    juce::String statusText, action;

    if (code == "problem")
    {
        const auto problem = problemFromText (text, productName (product), panel["clip"].toString());
        statusText = problem.text;
        action = problem.action;

        if (owner != nullptr)
            owner->logShownProblem (product, problem.code, text, problem.known);
    }
    else
    {
        statusText = text.substring (0, longestStateText);
    }

    feed (PanelEvent::state (product, code, statusText, attempt, action));

    // The status is read back after feed, so the key describes what the state made of the event.
    // For text X and attempt 3 it is X|3: the same event again does not reopen a panel the user
    // closed, while attempt 4 does. A status without a problem empties the key, so the same
    // problem counts as new after a recovery.
    const auto& status = state.status (product);
    const auto key = status.problemShown ? status.text + "|" + juce::String (status.attempt) : juce::String();
    auto& lastKey = lastProblemKey[(size_t) product];

    if (status.problemShown && key != lastKey && prefs.show != PanelPrefs::showNever)
        openPanel (product);

    lastKey = key;
}

void PanelHost::completeEngineFields (AlignView& view)
{
    if (owner == nullptr)
        return;

    // The aligner in use, not the word Live's side sent, names the engine on the screens.
    if (const auto name = owner->alignerName(); name.isNotEmpty())
        view.engine = name;

    view.builtInEngine = owner->builtInEngineChosen();
    view.engineChoices = owner->alignEngineChoices();
    view.engineId = owner->alignerId();
    view.engineLocked = owner->alignBusy();
}

void PanelHost::handleView (const juce::var& panel, Product product)
{
    const auto& json = panel["view"];
    const auto screenWord = json["screen"].toString();
    auto& slot = slots[(size_t) product];

    if (product == Product::align)
    {
        auto view = readAlignView (json);
        view.toast = filterLiveText (product, view.toast, true);
        completeEngineFields (view);

        if (view.builtInEngine && view.screen == AlignScreen::aligned && owner != nullptr)
            view.check = owner->alignCheck();

        // The built-in engine's aligning screen shows the last reported progress, and another
        // engine's leaves that progress untouched. Any other screen resets it, so the next run
        // does not begin with old values.
        if (view.screen == AlignScreen::aligning && view.builtInEngine)
            view.progress = progressShown;
        else if (view.screen != AlignScreen::aligning)
            progressShown = {};

        view.alignerBusy = view.builtInEngine ? false : alignerBusy;
        view.alignNote = alignNoteShown;
        slot.content->setAlignView (view);
    }
    else
    {
        auto view = readEditView (json);
        view.toast = filterLiveText (product, view.toast, true);
        view.leftOutNote = filterLiveText (product, view.leftOutNote, false);
        slot.content->setEditView (view);
    }

    watch->noteScreen (product, screenWord);

    // Opens on the step from a resting screen to a working one. Going from "dubs" to a word
    // outside the resting list opens the panel; a second such word does not. slot.screen must
    // therefore still hold the previous word here.
    if (prefs.show == PanelPrefs::showAtStart && ! isRestingScreen (screenWord)
        && isRestingScreen (slot.screen))
        openPanel (product);

    slot.screen = screenWord;
    fitSlot (slot);
}

void PanelHost::handleTheme (const juce::var& panel)
{
    LiveColours colours;

    if (! panelmessages::parseThemeColour (panel["surface"], colours.surface)
        || ! panelmessages::parseThemeColour (panel["controlFg"], colours.controlFg)
        || ! panelmessages::parseThemeColour (panel["controlBg"], colours.controlBg)
        || ! panelmessages::parseThemeColour (panel["lcdBg"], colours.lcdBg))
        return;

    // The two accent colours count as a pair: if either fails to parse, both become 0, but the
    // theme is still applied.
    if (! (panelmessages::parseThemeColour (panel["accent"], colours.accent)
           && panelmessages::parseThemeColour (panel["onAccent"], colours.onAccent)))
        colours.accent = colours.onAccent = 0;

    if (! panelmessages::parseThemeColour (panel["alert"], colours.alert))
        colours.alert = 0;

    feed (PanelEvent::theme (colours));
}

// Lets through the texts problemFromText knows and returns an empty string for the others, also on
// repeats. With reportAsProblem an unknown text goes to showProblem, which can open the panel;
// otherwise it is just logged.
juce::String PanelHost::filterLiveText (Product product, const juce::String& text, bool reportAsProblem)
{
    if (text.isEmpty())
        return {};

    const auto problem = problemFromText (text, productName (product), {});

    if (problem.known)
        return text;

    // Each distinct unknown text is reported once per run.
    if (unknownTexts.insert (text).second)
    {
        if (reportAsProblem)
            showProblem (product, text);
        else if (owner != nullptr)
            owner->logShownProblem (product, problem.code, text, false);
    }

    return {};
}

// The status keeps the product's current attempt, since the message brings none. No problem key is
// compared here, so repeating a message can open the panel again.
void PanelHost::showProblem (Product product, const juce::String& message)
{
    if (! enabled)
        return;

    const auto problem = problemFromText (message, productName (product), {});
    feed (
        PanelEvent::state (product, "problem", problem.text, state.status (product).attempt, problem.action));

    if (owner != nullptr)
        owner->logShownProblem (product, problem.code, message, problem.known);

    if (prefs.show != PanelPrefs::showNever)
        openPanel (product);
}

//==============================================================================
bool PanelHost::dispatchPanelAction (const juce::String& action, const juce::String& argument)
{
    if (! enabled || owner == nullptr || ! panelmessages::isLiveAction (action))
        return false;

    const auto lifecycle = owner->helperLifecycleId();
    owner->sendToLive (panelmessages::panelActionJson (action, argument, ++actionCounter, &lifecycle));
    return true;
}

void PanelHost::handleAction (Product acting, const juce::String& action, const juce::String& argument)
{
    if (action == "close")
        return closePanel (acting);

    // With an owner these words end here and reach neither the watch nor Live. Without one they
    // run on to dispatchPanelAction, which sends nothing without an owner.
    if (owner != nullptr)
    {
        if (action == "openApp")
            return owner->openSettingsPage ({});
        if (action == "restartApp")
            return owner->restart();
        if (action == "openTroubleshooting")
            return owner->openSettingsPage ("troubleshooting");
        if (action == "copySupportReport")
            return owner->copySupportReport();
        if (action == "alignSelectEngine")
        {
            owner->selectAlignEngine (argument);

            if (auto* telva = content (Product::align))
            {
                auto view = telva->alignView();
                completeEngineFields (view);
                telva->setAlignView (view);
            }
            return;
        }
        if (action == "addEditor")
            return owner->openSettingsPage ("plugins");
        if (action == "editCompareBefore")
            return owner->setEditedAudible (argument == "1");
    }

    if (action == "editNextEditor")
    {
        dispatchPanelAction ("editCloseSession", {});
        dispatchPanelAction ("editSelectEditor", argument);
        return;
    }

    if (action == "editSelectEditor")
        if (auto* kivo = slots[(size_t) acting].content.get())
        {
            // The argument is an index into the editors shown: of three, "2" picks the third,
            // while "3", "-1" or an empty text leaves the preference alone. The id is stored, not
            // the index, so it does not depend on the list's order. The action still goes on to
            // Live.
            const auto& editors = kivo->editView().editors;
            const auto index = argument.getIntValue();

            if (argument.containsOnly ("0123456789") && argument.isNotEmpty() && index >= 0
                && index < (int) editors.size() && editors[(size_t) index].id != prefs.lastEditEditor)
            {
                prefs.lastEditEditor = editors[(size_t) index].id;
                if (enabled)
                    settingsfiles::savePreferences (dataFolder, prefs);
            }
        }

    if (action == "openHelp")
    {
        if (helpAddress.isNotEmpty())
            platform::openWithDesktop (helpAddress.toStdString());
        return;
    }

    if (action == "alignShowEngine")
    {
        if (owner != nullptr)
            owner->showAlignerEditor();
        return;
    }

    // There is no return here: after the owner's call the action still goes on to the watch and to
    // Live.
    if (action == "alignStop" && owner != nullptr)
        owner->stopAligning();

    watch->noteAction (acting, action);
    dispatchPanelAction (action, argument);
}
} // namespace orvantide::panel
