#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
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

    /** The built-in aligner's result for the panels' check view. */
    struct AlignCheck
    {
        struct Row
        {
            juce::String clipName;
            WaveformReference dubFile;
            WaveformReference resultFile;
            bool alignedWithoutProblem = false;
            int32_t count = 0;
            std::vector<int64_t> anchors;
        };

        WaveformReference waveform;
        std::vector<Row> rows;
    };

    /** The progress of a built-in alignment of several Dubs, as the TELVA panel shows it. */
    struct AlignProgressView
    {
        juce::StringArray dubLabels;
        /** Per Dub: 0 waiting, 1 running, 2 finished, 3 failed. */
        std::vector<int> states;
        /** The seconds the first finished Dub took; 0 until one finished. */
        double paceSeconds = 0.0;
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

        int panelEventCount() const { return panelEvents; }
        const juce::var& lastPanelEvent() const { return lastEvent; }
        const AlignProgressView& alignProgress() const { return progressShown; }
        juce::String getLiveScriptState() const { return liveScriptState; }
        int getLiveScriptSlot() const { return liveScriptSlot; }
        bool wasBridgesExplanationShown() const { return bridgesExplanationShown; }

    private:
        int panelEvents = 0;
        juce::var lastEvent;
        AlignProgressView progressShown;
        juce::String liveScriptState { "not-connected" };
        int liveScriptSlot = 0;
        bool bridgesExplanationShown = false;
    };
}
