#pragma once

#include "panel/AlignView.h"
#include "panel/EditView.h"
#include "panel/PanelPeaks.h"
#include "panel/PanelPrefs.h"
#include "panel/PanelState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvantide::panel
{
/** What the panel host asks of the content shown in one panel: it is fed only through these
    setters and reports the user's actions through the callbacks. [message thread] */
class PanelContentView
{
public:
    virtual ~PanelContentView() = default;

    virtual juce::Component& component() = 0;

    virtual void setState (const PanelState& state) = 0;
    virtual void setPrefs (const PanelPrefs& prefs) = 0;
    virtual void setScriptSlot (int slot) = 0;
    virtual void setAlignView (const AlignView& view) = 0;
    virtual const AlignView& alignView() const = 0;
    virtual void setEditView (const EditView& view) = 0;
    virtual const EditView& editView() const = 0;
    virtual void setAlignerBusy (bool busy) = 0;
    virtual void setAlignNote (const juce::String& note) = 0;
    virtual void setAlignProgress (const align::AlignProgressView& progress) = 0;
    virtual void showBridgesExplanation() = 0;
    virtual void showSplitNote() = 0;

    /** The height the content wants at scale 1, and the most it may have. */
    virtual int preferredHeight() const = 0;
    virtual void setMaxHeight (int height) = 0;
    virtual void setScale (double scale) = 0;
    virtual void setActive (bool active) = 0;
    /** The host's waveform peaks reader (not owned; may be null). */
    virtual void setPeaks (PanelPeaks*) {}
    /** The help page and the support address the program has (without a help page the
        content offers no help button). */
    virtual void setAddresses (const juce::String& /*help*/, const juce::String& /*support*/) {}

    /** Live asked a question the content shows (the stop question). */
    virtual void setConfirmAboutGuide (bool aboutGuide) = 0;
    virtual void localClick (const juce::String& action, const juce::String& argument) = 0;
    /** Live took (started) or refused an action. */
    virtual void ack (const juce::String& action, bool started) = 0;

    std::function<bool()> canInteract;
    std::function<void (const juce::String& action, const juce::String& argument)> onAction;
    std::function<void (const PanelPrefs& prefs)> onPrefsChanged;
    std::function<void()> onHeightChanged;
    std::function<void (const juce::String& name, double ms)> onTiming;
    std::function<void (const juce::String& text)> onLog;
    std::function<void()> dragStart, drag, resizeStart, resize;
};

/** The content every panel shows until its pages are drawn in it: an empty panel of fixed
    height that keeps what it is given. */
class EmptyPanelContent final : public PanelContentView, private juce::Component
{
public:
    explicit EmptyPanelContent (Product productShown);

    juce::Component& component() override { return *this; }

    void setState (const PanelState& state) override { shownState = state; }
    void setPrefs (const PanelPrefs& prefs) override { shownPrefs = prefs; }
    void setScriptSlot (int slot) override { scriptSlot = slot; }
    void setAlignView (const AlignView& view) override { shownAlignView = view; }
    const AlignView& alignView() const override { return shownAlignView; }
    void setEditView (const EditView& view) override { shownEditView = view; }
    const EditView& editView() const override { return shownEditView; }
    void setAlignerBusy (bool busy) override { shownAlignView.alignerBusy = busy; }
    void setAlignNote (const juce::String& note) override { shownAlignView.alignNote = note; }
    void setAlignProgress (const align::AlignProgressView& progress) override
    {
        shownAlignView.progress = progress;
    }
    void showBridgesExplanation() override { bridgesExplanation = true; }
    void showSplitNote() override { splitNote = true; }

    int preferredHeight() const override { return emptyHeight; }
    void setMaxHeight (int height) override { maxHeight = height; }
    void setScale (double scale) override;
    void setActive (bool isActive) override { active = isActive; }

    void setConfirmAboutGuide (bool aboutGuide) override { confirmAboutGuide = aboutGuide; }
    void localClick (const juce::String& action, const juce::String&) override { lastLocalClick = action; }
    void ack (const juce::String& action, bool started) override
    {
        lastAck = action + (started ? " started" : " refused");
    }

    const PanelState& state() const { return shownState; }
    const PanelPrefs& prefs() const { return shownPrefs; }
    bool isActive() const { return active; }
    int maximumHeight() const { return maxHeight; }
    const juce::String& lastClick() const { return lastLocalClick; }
    const juce::String& lastAcknowledgement() const { return lastAck; }
    bool confirmsAboutGuide() const { return confirmAboutGuide; }
    bool showsBridgesExplanation() const { return bridgesExplanation; }

    static constexpr int emptyHeight = 120;

private:
    void paint (juce::Graphics& g) override;

    const Product product;
    PanelState shownState;
    PanelPrefs shownPrefs;
    AlignView shownAlignView;
    EditView shownEditView;
    int scriptSlot = 0;
    int maxHeight = 0;
    bool active = false;
    bool confirmAboutGuide = false;
    bool bridgesExplanation = false;
    bool splitNote = false;
    juce::String lastLocalClick, lastAck;
};
} // namespace orvantide::panel
