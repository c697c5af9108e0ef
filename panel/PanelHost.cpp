/*
 * Keeps the panel windows with their contents and shows a window only while its panel is open and
 * Live counts as the front application. Events enter through feed(), which reduces them into one
 * shared state and, when its revision moves, hands it to the contents and the theme to the owner.
 * Callbacks from windows and contents come back here to change preferences, placement or
 * visibility. The full constructor makes the slots; if one window fails, all are dropped and the
 * host is disabled.
 */
#include "panel/PanelHost.h"

#include "panel/PanelContent.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettingsFiles.h"

namespace orvantide::panel
{
namespace
{
    constexpr int transportPollHz = 4;

    /** Holds a panel's content in its native window: opaque, scaled by the panel's scale,
        taking no clicks itself while its children do. */
    class PanelHolder final : public juce::Component
    {
    public:
        PanelHolder()
        {
            // An opaque component must cover its whole area, which paint() does with a plain fill.
            setOpaque (true);
            setInterceptsMouseClicks (false, true);
            setWantsKeyboardFocus (false);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };
} // namespace

// Makes no window and no content and loads nothing from disk.
PanelHost::PanelHost()
    : watch (std::make_unique<PanelWatch> (juce::File::getSpecialLocation (juce::File::tempDirectory)))
{
    // Slots are looked up by the product's numeric value, so the product stored in a slot has to
    // match its position.
    slots[1].product = Product::align;
}

PanelHost::PanelHost (const juce::File& folder,
                      bool panelsEnabled,
                      Desktop desktopToUse,
                      ContentFactory contents)
    : watch (std::make_unique<PanelWatch> (folder))
    , dataFolder (folder)
    , enabled (panelsEnabled)
    , peaks (std::make_unique<PanelPeaks>())
    , desktop (std::move (desktopToUse))
    , makeContent (contents ? std::move (contents)
                            : ContentFactory ([] (Product p) { return std::make_unique<PanelContent> (p); }))
{
    slots[1].product = Product::align;

    // Only the functions the caller left empty are filled in, so a caller may replace one and keep
    // the platform's own for the others.
    if (! desktop.makeWindow)
        desktop.makeWindow = platform::createPanelWindow;
    if (! desktop.attachContent)
        desktop.attachContent = platform::attachPanelContent;
    if (! desktop.reducesMotion)
        desktop.reducesMotion = platform::systemReducesMotion;

    animationTimer.callback = [this] { animationTick(); };
    // Stops itself before saving, so each start of the timer leads to one save.
    placementSaveTimer.callback = [this]
    {
        placementSaveTimer.stopTimer();
        savePlacementNow();
    };
    transportTimer.callback = [this] { pollTransport(); };

    if (! enabled)
        return;

    // No content exists yet, so this only updates the state, which createSlot() then passes on.
    const auto motion = PanelEvent::motion (desktop.reducesMotion());
    feed (motion);

    // Placements and preferences must be loaded before the slots are made: createSlot() sizes the
    // window by the remembered scale and gives the preferences to the content.
    const auto placements = settingsfiles::loadPlacement (dataFolder);
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].remembered = placements[i];
    prefs = settingsfiles::loadPreferences (dataFolder);

    // All or nothing: when one window cannot be made, the slots already built are destroyed too
    // and the host stays disabled.
    for (auto& slot : slots)
    {
        if (! createSlot (slot))
        {
            enabled = false;
            destroySlots();
            return;
        }
    }

    // Finds out who is in front now, so that the first applyVisibility() has an answer. The
    // program's own process does not count as Live here, unlike in foregroundChanged(), which asks
    // the owner about its plug-in window.
    std::string appId, processName;
    bool own = false;
    slots[0].window->foregroundApp (appId, processName, own);
    liveInFront = ! own && isLiveWindow (appId, processName);

    for (auto& slot : slots)
    {
        slot.content->setState (state);
        fitSlot (slot);
    }

    applyVisibility();
}

// Timers stop first because their callbacks use the slots, and a pending placement save is written
// now instead of being lost. The refresh attachment is tied to the first slot's component, so it
// goes before the slots. The contents hold a plain pointer to the peaks and log through the watch,
// so those two go last.
PanelHost::~PanelHost()
{
    transportTimer.stopTimer();
    animationTimer.stopTimer();

    if (placementSaveTimer.isTimerRunning())
    {
        placementSaveTimer.stopTimer();
        savePlacementNow();
    }

    refreshAttachment.reset();
    destroySlots();
    peaks.reset();
    watch.reset();
}

void PanelHost::setAddresses (const juce::String& help, const juce::String& support)
{
    helpAddress = help;
    supportAddress = support;
    for (auto& slot : slots)
        if (slot.content != nullptr)
            slot.content->setAddresses (helpAddress, supportAddress);
}

// Fills the slot's content first, since the window's height comes from it: a preferred height of
// 400 at scale 1.5 asks for 600. On false the slot keeps its content without a window, and the
// caller has to clear it with destroySlots(). On true the window is placed but still hidden;
// applyVisibility() decides when it appears.
bool PanelHost::createSlot (Slot& slot)
{
    slot.content = makeContent (slot.product);
    slot.content->setPeaks (peaks.get());
    slot.content->setAddresses (helpAddress, supportAddress);
    slot.content->setPrefs (prefs);
    slot.content->setScriptSlot (liveScriptSlot);
    slot.content->setState (state);

    const auto scale = slot.remembered.scale;
    const auto self = (size_t) slot.product;
    platform::PanelWindowCallbacks callbacks;
    callbacks.onForeground = [this] (const std::string& appId, const std::string& processName, bool own)
    {
        foregroundChanged (
            juce::String::fromUTF8 (appId.c_str()), juce::String::fromUTF8 (processName.c_str()), own);
    };
    callbacks.onMoved = [this, self] { recordMove (slots[self]); };
    callbacks.onDisplaysChanged = [this] { replaceAll(); };
    callbacks.onCloseRequested = [this, self] { closePanel (slots[self].product); };

    slot.window = desktop.makeWindow (juce::roundToInt (scale * placement::baseWidth),
                                      juce::roundToInt (slot.content->preferredHeight() * scale),
                                      std::move (callbacks));

    if (slot.window == nullptr)
        return false;

    slot.window->setTitle (productName (slot.product));
    wireContent (slot);

    slot.holder = std::make_unique<PanelHolder>();
    slot.holder->addAndMakeVisible (slot.content->component());
    slot.content->setScale (scale);
    desktop.attachContent (*slot.window, *slot.holder);
    slot.holder->setVisible (true);
    slot.window->hideWindow();
    placeInitially (slot);
    return true;
}

// Connects the content's callbacks to the host. They capture the slot's index and look the slot up
// on each call; they also capture the host, which must therefore outlive the content.
void PanelHost::wireContent (Slot& slot)
{
    const auto self = (size_t) slot.product;
    auto& content = *slot.content;
    content.canInteract = [this] { return mayInteract(); };
    content.onAction = [this, self] (const juce::String& action, const juce::String& argument)
    { handleAction (slots[self].product, action, argument); };
    // Preferences are kept even when the host is disabled, but then neither saved nor passed on.
    // Otherwise the contents, including the one that made the change, receive them, and the theme
    // is chosen again because it depends on the look.
    content.onPrefsChanged = [this] (const PanelPrefs& changed)
    {
        prefs = changed;

        if (! enabled)
            return;

        settingsfiles::savePreferences (dataFolder, prefs);
        for (auto& each : slots)
            if (each.content != nullptr)
                each.content->setPrefs (prefs);
        sendTheme();
        sendPanelHost();
    };
    content.onHeightChanged = [this, self] { fitSlot (slots[self]); };
    content.onTiming = [this, self] (const juce::String& name, double ms)
    {
        // The limit is tested before rounding: 24.0 is not logged, while 24.3 is logged as 24ms.
        if (ms > 24.0)
            watch->log (name + " " + productWord (slots[self].product) + " "
                        + juce::String (juce::roundToInt (ms)) + "ms");
    };
    content.onLog = [this, self] (const juce::String& text)
    { watch->log (juce::String ("rescue ") + productWord (slots[self].product) + " " + text); };
    content.dragStart = [this, self] { startDrag (slots[self]); };
    content.drag = [this, self] { dragTo (slots[self]); };
    content.resizeStart = [this, self] { startScaleDrag (slots[self]); };
    content.resize = [this, self] { scaleDragTo (slots[self]); };
}

// The holder has the content's component as its child and sits in the window, so it is taken down
// first, then the content, then the window.
void PanelHost::destroySlots()
{
    for (auto& slot : slots)
    {
        if (slot.holder != nullptr)
            slot.holder->removeFromDesktop();

        slot.holder.reset();
        slot.content.reset();
        slot.window.reset();
    }
}

bool PanelHost::isPanelShown (Product product) const
{
    const auto& slot = slots[(size_t) product];
    return slot.window != nullptr && slot.window->isVisible();
}

// Brings the windows in line with the host's flags. Transport following comes last because it asks
// the window itself whether it is visible.
void PanelHost::applyVisibility()
{
    bool anyShown = false;

    for (auto& slot : slots)
    {
        if (slot.window == nullptr)
            continue;

        const auto shown = enabled && slot.visible && liveInFront;

        if (shown)
            slot.window->showWindow();
        else
            slot.window->hideWindow();

        slot.content->setActive (shown);
        anyShown = anyShown || shown;
    }

    watch->setActive (anyShown);
    updateTransportFollowing();
}

// Works out whether Live counts as in front, and touches the windows only when that answer
// changes. While the program's own process is in front, the panels may stay as long as the plug-in
// window is showing.
void PanelHost::foregroundChanged (const juce::String& bundleId,
                                   const juce::String& processName,
                                   bool ownProcess)
{
    juce::String front;
    auto inFront = liveInFront;

    if (ownProcess)
    {
        front = "Orvantide";
        inFront = owner != nullptr && owner->pluginWindowShowing();
    }
    else
    {
        // Leaves everything as it was, so the panels do not vanish while a screenshot is being
        // taken.
        if (isScreenshotTool (bundleId, processName))
            return;

        front = processName;
        inFront = isLiveWindow (bundleId, processName);
    }

    watch->noteFront (front);

    if (inFront != liveInFront)
    {
        liveInFront = inFront;
        applyVisibility();
    }
}

// Marks the panel as wanted, which is not the same as shown: opened while another application is
// in front, its window waits until Live comes forward.
void PanelHost::openPanel (Product product)
{
    auto& slot = slots[(size_t) product];

    if (! enabled || slot.visible)
        return;

    slot.visible = true;
    applyVisibility();
    sendPanelHost();
}

void PanelHost::closePanel (Product product)
{
    auto& slot = slots[(size_t) product];

    if (! enabled || ! slot.visible)
        return;

    slot.visible = false;
    applyVisibility();
    sendPanelHost();
}

// The reduced state is always kept, but the contents and the theme are updated only when the
// revision moved. Polling can therefore call this at every display refresh without a delivery each
// time.
void PanelHost::feed (const PanelEvent& event)
{
    const auto before = state.revision;
    state = reducePanelState (state, &event);

    if (state.revision != before)
        deliverState();
}

void PanelHost::deliverState()
{
    for (auto& slot : slots)
    {
        if (slot.content == nullptr)
            continue;

        // Fitted after the state is set, because the new state may change the content's height.
        slot.content->setState (state);
        fitSlot (slot);
    }

    sendTheme();
}

void PanelHost::sendTheme()
{
    // The stored look is a plain number, so it is clamped before the cast: 7 becomes 2 and -1
    // becomes 0.
    if (owner != nullptr)
        owner->applyTheme (choosePanelTheme (
            state.liveColours, state.liveThemeKnown, (PanelLook) juce::jlimit (0, 2, prefs.look)));
}

//==============================================================================
void PanelHost::setLiveConnected (bool connected)
{
    if (! enabled)
        return;

    // Fed first, so the message sent on connecting carries the updated state. Nothing is sent on
    // disconnecting.
    feed (PanelEvent::connectionChanged (connected));

    if (connected)
        sendPanelHost();
}

void PanelHost::refreshReduceMotion()
{
    ++reduceMotionReads;

    if (! enabled)
        return;

    feed (PanelEvent::motion (desktop.reducesMotion()));
    sendPanelHost();
}

void PanelHost::setLiveScriptState (const juce::String& stateWord, int slot)
{
    // Both values are remembered even while disabled; a repeat of the same pair sends no message.
    if (stateWord == liveScriptState && slot == liveScriptSlot)
        return;

    liveScriptState = stateWord;
    const auto slotChanged = slot != liveScriptSlot;
    liveScriptSlot = slot;

    if (! enabled)
        return;

    if (slotChanged)
        for (auto& each : slots)
            each.content->setScriptSlot (slot);

    sendPanelHost();
}

void PanelHost::setAlignProgress (const align::AlignProgressView& progress)
{
    progressShown = progress;
    if (auto* telva = content (Product::align))
        telva->setAlignProgress (progress);
}

void PanelHost::setAlignerBusy (bool busy)
{
    alignerBusy = busy;
    if (auto* telva = content (Product::align))
        telva->setAlignerBusy (busy);
}

void PanelHost::setAlignNote (const juce::String& note)
{
    alignNoteShown = note;
    if (auto* telva = content (Product::align))
        telva->setAlignNote (note);
}

// The flag is set and saved before anything is shown, so the explanation counts as given even
// without a content to show it. With an empty data folder the flag is not written to disk.
void PanelHost::showBridgesExplanationOnce()
{
    if (prefs.bridgesExplained)
        return;

    prefs.bridgesExplained = true;
    bridgesExplanationShown = true;

    if (dataFolder != juce::File())
        settingsfiles::savePreferences (dataFolder, prefs);

    if (auto* kivo = content (Product::edit))
        kivo->showBridgesExplanation();
}

void PanelHost::showSplitNoteOnce()
{
    auto* kivo = content (Product::edit);

    // Unlike the bridges explanation, the note is not used up when it cannot be shown: disabled,
    // compact or without content, it stays available for a later call.
    if (! enabled || prefs.splitNotesExplained || prefs.compact || kivo == nullptr)
        return;

    prefs.splitNotesExplained = true;
    settingsfiles::savePreferences (dataFolder, prefs);

    for (auto& slot : slots)
        slot.content->setPrefs (prefs);

    kivo->showSplitNote();
}

void PanelHost::refreshEditAlignRun()
{
    if (auto* kivo = content (Product::edit))
    {
        // The view does not change; the current one is set again, then the window is fitted to the
        // result.
        kivo->setEditView (kivo->editView());
        fitSlot (slots[0]);
    }
}

void PanelHost::sendPanelHost()
{
    if (! enabled || owner == nullptr)
        return;

    panelmessages::HostFacts facts;
    facts.reduceMotion = state.reduceMotion;
    facts.themeKnown = state.liveThemeKnown;
    // These report panels that are open, even if their windows are hidden because Live is not in
    // front.
    facts.editOpen = slots[0].visible;
    facts.alignOpen = slots[1].visible;
    facts.prefs = prefs;
    facts.liveScript = liveScriptState;
    owner->sendToLive (panelmessages::panelHostJson (facts));
}

//==============================================================================
// Transport following: every display refresh while Live plays and the KIVO panel shows,
// else 4 Hz; not at all while the KIVO panel is hidden.

void PanelHost::updateTransportFollowing()
{
    TransportSample sample;
    const auto following = enabled && owner != nullptr && isPanelShown (Product::edit);

    if (following)
        sample = owner->transportSample();

    if (following && sample.sessionOpen)
    {
        if (sample.playing)
        {
            transportTimer.stopTimer();

            if (refreshAttachment == nullptr)
                refreshAttachment = std::make_unique<juce::VBlankAttachment> (&slots[0].content->component(),
                                                                              [this] { pollTransport(); });
        }
        else
        {
            refreshAttachment.reset();

            if (! transportTimer.isTimerRunning())
                transportTimer.startTimerHz (transportPollHz);
        }

        return;
    }

    transportTimer.stopTimer();
    refreshAttachment.reset();

    // Nothing polls from here on, so an empty sample replaces the last one if a playhead is still
    // visible.
    if (state.playhead.visible)
        feed (PanelEvent::transportSample ({}));
}

void PanelHost::pollTransport()
{
    if (owner == nullptr)
        return;

    const auto sample = owner->transportSample();
    feed (PanelEvent::transportSample (sample));

    // Changes mode only when the sample no longer fits it, for example when playing is true while
    // the timer runs. At 4 Hz a start of playback can take up to about 250 ms to be noticed;
    // refreshNow() polls without that wait.
    if (! sample.sessionOpen || sample.playing != (refreshAttachment != nullptr))
        updateTransportFollowing();
}

void PanelHost::refreshNow()
{
    if (enabled)
        pollTransport();
}
} // namespace orvantide::panel
