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
        };

        /** Set once before the panels open; the owner outlives the host. */
        void setOwner (Owner& ownerToUse) { owner = &ownerToUse; }
        Owner* getOwner() const { return owner; }

        /** The owner's interaction check; true while there is no owner. */
        bool mayInteract() const { return owner == nullptr || owner->interactionCheck(); }

        int panelEventCount() const { return panelEvents; }
        const juce::var& lastPanelEvent() const { return lastEvent; }
        const AlignProgressView& alignProgress() const { return progressShown; }
        juce::String getLiveScriptState() const { return liveScriptState; }
        int getLiveScriptSlot() const { return liveScriptSlot; }
        bool wasBridgesExplanationShown() const { return bridgesExplanationShown; }
        int reduceMotionReadCount() const { return reduceMotionReads; }

    private:
        Owner* owner = nullptr;
        int panelEvents = 0;
        juce::var lastEvent;
        AlignProgressView progressShown;
        juce::String liveScriptState { "not-connected" };
        int liveScriptSlot = 0;
        bool bridgesExplanationShown = false;
        int reduceMotionReads = 0;
    };
} // namespace orvantide::panel
