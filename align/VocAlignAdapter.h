#pragma once

#include "align/AlignerSessionData.h"
#include "align/AlignmentEngineAdapter.h"
#include "ara/ARAHost.h"
#include "ara/ARASession.h"
#include "platform/CaptureAutomation.h"

#include <memory>

namespace orvantide::align
{
/** The aligner adapter for the ARA aligner plug-ins of other makers (VocAlign 6 Standard and
    Pro, VocAlign 7, Sync Vx): it holds the TELVA ARA host and the document of the Guide and
    the Dubs, loads the plug-in on first use, reuses the session when it can, renders the
    aligned Dubs, selects and presses the Capture lanes and sets the roles through the
    plug-in's session data. Every operation that touches the plug-in first completes a pending
    Dub render. [message thread] */
class VocAlignAdapter final : public AlignmentEngineAdapter
{
public:
    /** captureAutomation may be null: Capture is then never pressed. */
    VocAlignAdapter (araport::IAraFactorySource& factorySource,
                     records::SharedTempoMap& tempoMap,
                     platform::CaptureAutomation* captureAutomation);
    ~VocAlignAdapter() override;

    const AdapterIdentity& identity() const override { return adapterIdentity; }
    bool hasIntegration() const override { return ! adapterIdentity.integrationId.empty(); }
    juce::String pluginIdentifier() const override { return description.fileOrIdentifier; }
    bool selectIntegration (const plugins::IntegrationRecord& record, juce::String& error) override;
    bool hasSession() const override;
    void setRoleTimes (double guideSeconds, double dubSeconds) override;
    bool prepareDubs (const juce::File& guide,
                      const juce::File& dub,
                      const juce::Array<juce::File>& furtherDubs,
                      double sampleRate,
                      juce::String& error) override;
    bool
    prepare (const juce::File& guide, const juce::File& dub, double sampleRate, juce::String& error) override;
    bool canReuseForDubs (double sampleRate, int furtherDubs) override;
    bool canReuse (double sampleRate) override { return canReuseForDubs (sampleRate, 0); }
    juce::String engineState() const override;
    int dubCount() const override;
    std::vector<DubRender> renderDubsTogether (const std::vector<std::pair<int, juce::File>>& dubs,
                                               int bitDepth) override;
    bool startRenderingDubs (const std::vector<std::pair<int, juce::File>>& dubs,
                             int bitDepth,
                             std::function<void (std::vector<DubRender>)> done) override;
    bool renderDub (int dubNumber, const juce::File& target, int bitDepth, juce::String& error) override;
    bool hasPluginInstance() const override { return host.editorInstance() != nullptr; }
    bool hasPlaybackRegions() const override { return session.hasPlaybackGraph(); }
    bool hasEditorView() const override { return session.hasEditorView(); }
    juce::AudioPluginInstance* pluginInstance() const override { return host.editorInstance(); }
    double sessionSampleRate() const override { return session.sourceSampleRate(); }
    int renderBitDepth() const override { return session.renderBitDepth(); }
    bool prepareEditor (double sampleRate, int blockSize, juce::String& error) override;
    bool selectGuideAndDubs() override;
    juce::String selectCaptureTargetForDub (CaptureLane lane, int dubNumber) override;
    juce::String selectCaptureTarget (CaptureLane lane) override
    {
        return selectCaptureTargetForDub (lane, 1);
    }
    CaptureResult pressCaptureForDub (CaptureLane lane, void* editorWindow, int dubNumber) override;
    CaptureResult pressCapture (CaptureLane lane, void* editorWindow) override
    {
        return pressCaptureForDub (lane, editorWindow, 1);
    }
    bool isVocAlign7() const override;
    juce::String engineNote() const override { return {}; }
    bool assignRolesBySessionData (void* editorWindow, juce::String& text) override;
    juce::String settingsText() const override;
    bool renderFirstDub (const juce::File& target, int bitDepth, juce::String& error) override;
    void releaseAudio() override;
    void clearClips() override;
    void releaseClips() override;
    void resetSession() override;
    void discard() override;
    juce::String statusText() const override;

    /** The shutdown step of the main window: the same as discard. */
    void closeDocumentAndPlugin() { discard(); }

private:
    bool isSyncVx() const;
    bool rendersOnOwnThread() const;
    bool loadPlugin (juce::String& error);
    bool resolveSyncVxType (juce::String& error);
    bool reuseSession (const juce::File& guide,
                       const juce::File& dub,
                       const juce::Array<juce::File>& furtherDubs,
                       double sampleRate,
                       juce::String& error);
    bool fail (juce::String& error, const juce::String& text);
    bool pulseCaptureParameter (CaptureLane lane);
    std::vector<SessionTrackRow> trackRows() const;
    bool assignVocAlign7Roles (juce::String& text);
    bool assignSyncVxRoles (juce::String& text);
    void unloadEverything();

    AdapterIdentity adapterIdentity;
    juce::PluginDescription description;
    juce::AudioFormatManager formats;
    ara::ARAHost host;
    ara::ARASession session;
    platform::CaptureAutomation* captureControls = nullptr;
    juce::String status;
    bool documentOpen = false;
    std::shared_ptr<bool> lifetime = std::make_shared<bool> (true);
};
} // namespace orvantide::align
