#pragma once

#include "align/AlignCheck.h"
#include "align/AlignEngineChoice.h"
#include "align/AlignProgressView.h"
#include "panel/PanelContentView.h"
#include "panel/PanelPeaks.h"
#include "panel/PanelPlacement.h"
#include "panel/PanelPrefs.h"
#include "panel/PanelState.h"
#include "panel/PanelWatch.h"
#include "platform/PanelWindow.h"
#include "shared/TimedCallback.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace orvantide::panel
{
/** A waveform the panels draw: an audio file and the part of it shown. */
struct WaveformReference
{
    juce::String filePath;
    double start = 0.0;
    double scale = 1.0;
    int32_t count = 0;
    std::vector<std::pair<float, float>> peaks;
};

/** The TELVA-in-KIVO run as the KIVO panel shows it. */
struct EditAlignState
{
    /** One Dub track of the run. */
    struct DubRow
    {
        juce::String name;
        uint32_t colour = 0xff8a8d94;
        float progress = 0.0f;
        bool bridgeConnected = true;
        /** 0 waiting, 1 lining up, 2 moved, 3 left as it was or not applied. */
        int32_t state = 0;
        float movedByMs = 0.0f;
        /** Where in the Dub it was moved (0..1) and by how much (ms). */
        std::vector<std::pair<float, float>> marks;
        WaveformReference sourceWaveform;
        WaveformReference alignedWaveform;
        juce::String statusText;
    };

    /** 0 no run or ended without a result, 1 lining up, 2 finished. */
    uint32_t phase = 0;
    /** The Guide track's name, and the name of its first clip. */
    juce::String firstText;
    juce::String secondText;
    uint32_t colour = 0xff7fa8ff;
    /** The Guide's audio. */
    WaveformReference waveform;
    std::vector<DubRow> dubRows;
    int64_t time = 0;
    juce::String message;
    uint32_t count = 0;
    int32_t selectedIndex = -1;
    juce::String mode = "recorded";
    /** The run could start; else why not. */
    bool ok = false;
    juce::String error;
    double estimatedSeconds = 0.0;
};

/** The host of the floating KIVO and TELVA panels over Live (slot 0 KIVO, slot 1 TELVA). It
    owns the one PanelState, the preferences and placements, the responsiveness watch and the
    peaks reader, decides when each panel is on screen, reads Live's panel events and sends the
    panels' actions back to Live. The main window makes it once (app::MainWindow::startPanelHost)
    and deletes it first when it shuts down. A disabled host has no windows and sends nothing;
    its setters still keep their values. [message thread] */
class PanelHost
{
public:
    //==============================================================================
    /** What the panels ask of the main program, called on the message thread. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** Pushes a JSON text to Live's device. */
        virtual void sendToLive (const juce::String& json) = 0;
        /** The helper lifecycle id, stamped on every panel action. */
        virtual juce::String helperLifecycleId() = 0;
        /** The panels' restart action. */
        virtual void restart() = 0;
        /** Shows the main window on a page ("plugins", "troubleshooting"; any other word only
            shows the window). */
        virtual void openSettingsPage (const juce::String& page) = 0;
        virtual void copySupportReport() = 0;
        /** Brings the aligner's editor window to the front. */
        virtual void showAlignerEditor() = 0;
        /** A plug-in window of KIVO or TELVA is open. */
        virtual bool pluginWindowShowing() = 0;
        virtual void stopAligning() = 0;
        virtual EditAlignState editAlignState() = 0;
        virtual void addAlignerByHand (const juce::String& pluginPath) = 0;
        /** The chosen aligner: its name, its id, and whether it is the built-in engine. */
        virtual juce::String alignerName() = 0;
        virtual juce::String alignerId() = 0;
        virtual bool builtInEngineChosen() = 0;
        /** An aligned result waits for Apply, TELVA works, or the aligner's editor is visible. */
        virtual bool alignBusy() = 0;
        /** Every KIVO track plays its edit (true) or its original audio (false). */
        virtual void setEditedAudible (bool audible) = 0;
        /** The check a panel window consults before it acts. */
        virtual bool interactionCheck() = 0;

        /** Chooses the TELVA engine by its integration id. */
        virtual void selectAlignEngine (const juce::String&) {}
        /** The TELVA engine menu. */
        virtual std::vector<align::AlignEngineChoice> alignEngineChoices() { return {}; }
        /** The built-in engine's check of its last result. */
        virtual align::AlignCheck alignCheck() { return {}; }
        /** A problem a panel shows, for the failure log; the text as it came. */
        virtual void logShownProblem (Product, const juce::String&, const juce::String&, bool) {}
        /** The panels' theme, for the KIVO editor's transport bar. */
        virtual void applyTheme (const PanelTheme&) {}
        /** Live's transport for the KIVO playhead. */
        virtual TransportSample transportSample() { return {}; }
    };

    using WindowFactory = std::function<
        std::unique_ptr<platform::PanelWindow> (int width, int height, platform::PanelWindowCallbacks)>;
    using ContentFactory = std::function<std::unique_ptr<PanelContentView> (Product)>;

    /** The desktop as the host reaches it; any member left empty uses the platform's. */
    struct Desktop
    {
        WindowFactory makeWindow;
        std::function<void (platform::PanelWindow&, juce::Component&)> attachContent;
        std::function<bool()> reducesMotion;
    };

    /** A disabled host: no windows, no files, nothing sent. */
    PanelHost();

    /** The host of the panel files in dataFolder; enabled as the main window read it from
        "native-panels.json". The factories default to the platform's panel window and the
        empty content. */
    PanelHost (const juce::File& dataFolder,
               bool enabled,
               Desktop desktop = {},
               ContentFactory contents = {});
    ~PanelHost();

    /** Set once before the panels open; the owner outlives the host. */
    void setOwner (Owner& ownerToUse) { owner = &ownerToUse; }
    Owner* getOwner() const { return owner; }

    /** The owner's interaction check; true while there is no owner. */
    bool mayInteract() const { return owner == nullptr || owner->interactionCheck(); }

    bool isEnabled() const { return enabled; }

    /** The help page the panels' help button opens (without one there is no help button) and
        the support address they name: the program's settings, given before the panels open. */
    void setAddresses (const juce::String& help, const juce::String& support);
    const juce::String& getHelpAddress() const { return helpAddress; }

    //==============================================================================
    /** Applies one panel event from Live's side (the "panel" object of "panelEvent"). */
    void handlePanelEvent (const juce::var& panel);

    /** Shows a main-window problem on that product's panel. */
    void showProblem (Product product, const juce::String& message);

    /** Sends an action word to Live's side when it is one Live takes; true when sent. */
    bool dispatchPanelAction (const juce::String& action, const juce::String& argument);

    /** Reports the panels' own state to Live's side. */
    void sendPanelHost();

    /** What a panel's content reports when the user acts on it. */
    void handleAction (Product acting, const juce::String& action, const juce::String& argument);

    //==============================================================================
    void setLiveConnected (bool connected);

    /** Re-reads the system's reduce-motion setting and resends the panels' state. */
    void refreshReduceMotion();

    /** The control-surface script's state word and slot, as the panels show them. */
    void setLiveScriptState (const juce::String& stateWord, int slot);

    /** Shows the progress of a built-in alignment of several Dubs. */
    void setAlignProgress (const align::AlignProgressView& progress);
    void setAlignerBusy (bool busy);
    void setAlignNote (const juce::String& note);

    /** Shows the explanation of the bridge plug-ins on the KIVO panel, the first time only. */
    void showBridgesExplanationOnce();

    /** Shows the note on split clips on the KIVO panel, once, and not while it is compact. */
    void showSplitNoteOnce();

    /** Gives the KIVO panel its view again after a TELVA run inside KIVO changed. */
    void refreshEditAlignRun();

    /** Polls the transport once. */
    void refreshNow();

    /** The foreground changed (the panel windows report it). */
    void foregroundChanged (const juce::String& bundleId, const juce::String& processName, bool ownProcess);

    /** Opens or closes a product's panel; nothing when it already is or the host is disabled. */
    void openPanel (Product product);
    void closePanel (Product product);

    //==============================================================================
    bool isPanelVisible (Product product) const { return slots[(size_t) product].visible; }
    bool isPanelShown (Product product) const;
    bool isLiveInFront() const { return liveInFront; }
    const PanelState& getState() const { return state; }
    const PanelPrefs& getPrefs() const { return prefs; }
    PanelContentView* content (Product product) const { return slots[(size_t) product].content.get(); }
    platform::PanelWindow* window (Product product) const { return slots[(size_t) product].window.get(); }
    double getScale() const { return slots[0].remembered.scale; }

    int panelEventCount() const { return panelEvents; }
    const juce::var& lastPanelEvent() const { return lastEvent; }
    const align::AlignProgressView& alignProgress() const { return progressShown; }
    const juce::String& alignNote() const { return alignNoteShown; }
    juce::String getLiveScriptState() const { return liveScriptState; }
    int getLiveScriptSlot() const { return liveScriptSlot; }
    bool wasBridgesExplanationShown() const { return bridgesExplanationShown; }
    int reduceMotionReadCount() const { return reduceMotionReads; }

private:
    struct Slot
    {
        Product product = Product::edit;
        std::unique_ptr<platform::PanelWindow> window;
        std::unique_ptr<PanelContentView> content;
        std::unique_ptr<juce::Component> holder;
        placement::Remembered remembered;
        bool visible = false;
        bool programmaticMove = false;
        juce::String screen;
        platform::LogicalRect dragStartBounds;
        platform::LogicalPoint dragStartCursor;
        bool animating = false;
        placement::HeightAnimation animation;
        double scaleAtDragStart = 1.0;
        platform::LogicalPoint scaleDragStartCursor;
    };

    // Construction and visibility
    bool createSlot (Slot& slot);
    void wireContent (Slot& slot);
    void destroySlots();
    void applyVisibility();
    void feed (const PanelEvent& event);
    void deliverState();
    void sendTheme();

    // Placement
    double frameHeight (const Slot& slot) const;
    std::vector<platform::DisplayArea> displays() const;
    std::string liveDisplay() const;
    void placeInitially (Slot& slot);
    void replaceAll();
    void fitSlot (Slot& slot);
    void sizeContent (Slot& slot, double windowHeight);
    void setWindowBounds (Slot& slot, const platform::LogicalRect& bounds, bool programmatic);
    void finishAnimation (Slot& slot);
    void animationTick();
    void recordMove (Slot& slot);
    void applyScale (Slot& slot, double scale);
    void startDrag (Slot& slot);
    void dragTo (Slot& slot);
    void startScaleDrag (Slot& slot);
    void scaleDragTo (Slot& slot);
    void savePlacementNow();

    // Live's events
    void handleState (const juce::var& panel, Product product);
    void handleView (const juce::var& panel, Product product);
    void handleTheme (const juce::var& panel);
    void completeEngineFields (AlignView& view);
    juce::String filterLiveText (Product product, const juce::String& text, bool reportAsProblem);

    // Transport
    void updateTransportFollowing();
    void pollTransport();

    Owner* owner = nullptr;
    std::unique_ptr<PanelWatch> watch;
    TimedCallback animationTimer, placementSaveTimer, transportTimer;
    std::set<juce::String> unknownTexts;
    juce::File dataFolder;
    bool enabled = false;
    bool liveInFront = false;
    PanelState state;
    PanelPrefs prefs;
    juce::String liveScriptState{ "not-connected" };
    int liveScriptSlot = 0;
    std::unique_ptr<PanelPeaks> peaks;
    align::AlignProgressView progressShown;
    juce::String alignNoteShown;
    bool alignerBusy = false;
    std::array<Slot, 2> slots;
    std::unique_ptr<juce::VBlankAttachment> refreshAttachment;
    int actionCounter = 0;
    std::array<juce::String, 2> lastProblemKey;
    juce::String helpAddress, supportAddress;
    Desktop desktop;
    ContentFactory makeContent;

    int panelEvents = 0;
    juce::var lastEvent;
    bool bridgesExplanationShown = false;
    int reduceMotionReads = 0;
};
} // namespace orvantide::panel
