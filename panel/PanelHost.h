#pragma once

#include "panel/AlignCheck.h"
#include "panel/AlignProgressView.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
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
        /** One Dub of the run. */
        struct DubRow
        {
            juce::String name;
        };

        uint32_t phase = 0;
        juce::String firstText;
        juce::String secondText;
        uint32_t colour = 0xff7fa8ff;
        WaveformReference waveform;
        std::vector<DubRow> dubRows;
        int64_t time = 0;
        juce::String message;
        uint32_t count = 0;
        int32_t selectedIndex = -1;
        juce::String mode = "recorded";
    };

    /** The host of the floating KIVO and TELVA panels over Live. The main window makes it once
        (MainWindow::startPanelHost) and deletes it first when it shuts down; this outline shows
        no panel yet and keeps what it was last given. [message thread] */
    class PanelHost
    {
    public:
        PanelHost();
        ~PanelHost();

        /** Applies one panel event from Live's side. */
        void handlePanelEvent (const juce::var& panel);

        /** Shows the progress of a built-in alignment of several Dubs. */
        void setAlignProgress (const AlignProgressView& progress);

        /** The control-surface script's state word and, for "turned-off", its slot, as the KIVO
            panel shows them. */
        void setLiveScriptState (const juce::String& stateWord, int slot);

        /** Shows the explanation of the bridge plug-ins on the KIVO panel, the first time only. */
        void showBridgesExplanationOnce();

        /** Re-reads the system's reduce-motion setting and resends the panels' state. */
        void refreshReduceMotion();

        //==============================================================================
        // What the panels ask of the main window, set once by MainWindow::startPanelHost and
        // called on the message thread. Each is called only when set.

        /** Pushes a JSON text to Live's device. */
        std::function<void (const juce::String& json)> sendToLive;
        /** The main window's helper lifecycle id, stamped on every panel action. */
        std::function<juce::String()> helperLifecycleId;
        /** The panels' restart action. */
        std::function<void()> restart;
        /** Shows the main window on a page ("plugins", "troubleshooting"; any other word only
            shows the window). */
        std::function<void (const juce::String& page)> openSettingsPage;
        std::function<void()> copySupportReport;
        /** Brings the aligner's editor window to the front. */
        std::function<void()> showAlignerEditor;
        /** A plug-in window of KIVO or TELVA is open. */
        std::function<bool()> pluginWindowShowing;
        std::function<void()> stopAligning;
        std::function<EditAlignState()> editAlignState;
        std::function<void (const juce::String& pluginPath)> addAlignerByHand;
        /** The chosen aligner: its name, its id, and whether it is the built-in engine. */
        std::function<juce::String()> alignerName;
        std::function<juce::String()> alignerId;
        std::function<bool()> builtInEngineChosen;
        /** An aligned result waits for Apply, TELVA works, or the aligner's editor is visible. */
        std::function<bool()> alignBusy;
        /** Every KIVO track plays its edit (true) or its original audio (false). */
        std::function<void (bool audible)> setEditedAudible;

        /** The check a panel window consults before it acts. */
        void setInteractionCheck (std::function<bool()> check) { interactionCheck = std::move (check); }
        bool mayInteract() const { return ! interactionCheck || interactionCheck(); }

        int panelEventCount() const { return panelEvents; }
        const juce::var& lastPanelEvent() const { return lastEvent; }
        const AlignProgressView& alignProgress() const { return progressShown; }
        juce::String getLiveScriptState() const { return liveScriptState; }
        int getLiveScriptSlot() const { return liveScriptSlot; }
        bool wasBridgesExplanationShown() const { return bridgesExplanationShown; }
        int reduceMotionReadCount() const { return reduceMotionReads; }

    private:
        std::function<bool()> interactionCheck;
        int panelEvents = 0;
        juce::var lastEvent;
        AlignProgressView progressShown;
        juce::String liveScriptState { "not-connected" };
        int liveScriptSlot = 0;
        bool bridgesExplanationShown = false;
        int reduceMotionReads = 0;
    };
} // namespace orvantide::panel
