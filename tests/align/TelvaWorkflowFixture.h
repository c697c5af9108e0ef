#pragma once

// The TELVA workflow with a host of the test's own: the host records what the workflow files and
// shows, the fixture makes takes, clips and lists, and the built-in run's fixture holds a
// prepared Guide and Dub with the gate taken for aligning.

#include "align/TelvaWorkflow.h"
#include "support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace orvtest::telva
{
using namespace orvantide::live;
using namespace orvantide::plugins;
using namespace orvantide::records;
using namespace orvantide::align;
using namespace std::chrono_literals;

/** A mono 16-bit WAV of a 220 Hz tone at the rate, for the given seconds. */
inline juce::File writeTone (const juce::File& file, double rate, double seconds, float level = 0.5f)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    const auto frames = (int) std::llround (rate * seconds);
    juce::AudioBuffer<float> buffer (1, frames);

    for (int i = 0; i < frames; ++i)
        buffer.setSample (
            0, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

inline std::int64_t lengthOf (const juce::File& file) { return readAudioFileInfo (file).lengthInSamples; }

inline orvantide::bridge::LiveClip
clipOf (const juce::String& name, const juce::File& file, int track, double startBeats, double lengthBeats)
{
    orvantide::bridge::LiveClip clip;
    clip.name = name;
    clip.track = name + " track";
    clip.filePath = file.getFullPathName();
    clip.trackIndex = track;
    clip.startBeats = startBeats;
    clip.lengthBeats = lengthBeats;
    clip.lifecycleId = "life-1";
    clip.clipId = name;
    return clip;
}

/** The program around the workflow: it records what the workflow files and shows. */
struct FakeHost : public TelvaReports,
                  public AlignerControl,
                  public AlignerCaptureSteps,
                  public ReplacementAwait,
                  public TelvaLifecycle
{
    std::optional<IntegrationRecord> chosen = makeBuiltInIntegration();
    BuiltInAlignAdapter pluginStandIn;
    /** The aligner plug-in's adapter when a test gives one. */
    AlignmentEngineAdapter* plugin = nullptr;
    bool alignerBusy = false, captureGaveUp = false, assignmentsRefused = false;
    bool shuttingDown = false, editorVisible = false;
    int preRendersStarted = 0, preRendersEnded = 0;
    juce::StringArray problems, statuses, captureLines, importLines;
    juce::String runtimeLog;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    void appendRuntimeLog (const juce::String& text) override { runtimeLog << text; }
    void appendCaptureLog (const juce::String& text) override { captureLines.add (text); }
    void appendClipImportLog (const juce::String& text) override { importLines.add (text); }
    void setStatus (orvantide::messages::StatusLevel, const juce::String& text) override
    {
        statuses.add (text);
    }
    void setProductProblem (const juce::String& tag, const juce::String& text, const juce::String&) override
    {
        problems.add (tag + ": " + text);
    }
    void setEngineProblem (const juce::String&, const juce::String&) override {}
    std::optional<IntegrationRecord> chosenAligner() override { return chosen; }
    AlignmentEngineAdapter& pluginAdapter() override { return plugin != nullptr ? *plugin : pluginStandIn; }
    bool isAlignerBusy() override { return alignerBusy; }
    bool captureFailed() override { return captureGaveUp; }
    bool trackAssignmentsRefused() override { return assignmentsRefused; }
    void preRenderStarted() override { ++preRendersStarted; }
    void preRenderEnded (std::function<void()> then) override
    {
        ++preRendersEnded;
        then();
    }
    bool isAlignerEditorVisible() override { return editorVisible; }
    void hideAlignerEditor() override {}
    void closeAlignerEditor() override {}
    bool openPluginEditor() override { return false; }
    void stopAwaitingReplacement() override {}
    void awaitReplacement (const juce::String&) override {}
    void refreshAlignViews (const orvantide::bridge::LiveSession&) override {}
    void refreshAlignIdleStatus() override {}
    void hideAlignerEditorLater() override {}
    void maybeQuitAfterClose() override {}
    void showAlignProgress (const AlignProgressView&) override {}
    bool isShuttingDown() override { return shuttingDown; }
    std::shared_ptr<std::atomic<bool>> aliveToken() override { return alive; }
};

/** The folder a test works in: a fresh one, or, in a child case (support/ChildCase.h), the
    folder of the parent test, which the parent keeps and removes. */
class TestFolder
{
public:
    TestFolder()
    {
        if (givenPath().empty())
            temporary.emplace();
    }

    /** The parent's folder, set by a child case before it makes its fixture. */
    static std::string& givenPath()
    {
        static std::string path;
        return path;
    }

    const std::string& path() const { return temporary.has_value() ? temporary->path() : givenPath(); }

private:
    std::optional<orvtest::TemporaryFolder> temporary;
};

class TelvaWorkflowTest : public ::testing::Test
{
protected:
    TestFolder folder;
    juce::File audio = juce::File (folder.path()).getChildFile ("audio");
    SessionStore store{ juce::File (folder.path()).getChildFile ("root") };
    AlignOperationGate gate;
    SharedTempoMap tempoMap;
    AudioAnalysisCache analysis;
    LiveBridgeServer bridge;
    FakeHost host;
    /** TELVA's run state, as the program gives it to the workflow. */
    AlignRun run;
    /** Outside the data root: the tests look at what the workflow leaves there. */
    SetMemory setMemory{ juce::File (folder.path()).getChildFile ("dub-tracks.json") };
    BuiltInAlignAdapter::EngineCall engineCall;
    std::unique_ptr<TelvaWorkflow> workflow;
    std::atomic<int> preparationsStarted{ 0 };
    /** The body of the preparation job, when a test runs it (else a job only counts). */
    std::function<void (const orvantide::bridge::CommandRequest&,
                        const orvantide::bridge::LiveSession&,
                        const juce::String&)>
        preparationJob;

    TelvaWorkflow& telva()
    {
        if (workflow == nullptr)
            workflow = std::make_unique<TelvaWorkflow> (
                TelvaWorkflow::Services{ host,
                                         host,
                                         host,
                                         host,
                                         host,
                                         run,
                                         setMemory,
                                         gate,
                                         store,
                                         tempoMap,
                                         analysis,
                                         bridge,
                                         [this] (const orvantide::bridge::CommandRequest& request,
                                                 const orvantide::bridge::LiveSession& list,
                                                 const juce::String& text)
                                         {
                                             ++preparationsStarted;

                                             if (preparationJob)
                                                 preparationJob (request, list, text);
                                         } },
                engineCall);
        return *workflow;
    }

    juce::File take (const juce::String& name, double rate = 48000.0, double seconds = 1.0)
    {
        return writeTone (audio.getChildFile (name), rate, seconds);
    }

    orvantide::bridge::LiveSession listOf (const orvantide::bridge::LiveClip& guide,
                                           std::vector<orvantide::bridge::LiveClip> dubs,
                                           double liveRate = 48000.0)
    {
        orvantide::bridge::LiveSession list;
        list.sessionId = "s1";
        list.sampleRate = liveRate;
        list.hasGuide = true;
        list.guide = guide;

        for (size_t i = 0; i < dubs.size(); ++i)
        {
            if (i == 0)
            {
                list.hasDub = true;
                list.dub = dubs[0];
            }
            else
            {
                list.extraDubs.push_back (dubs[i]);
            }
        }

        return list;
    }

    /** The list change as Live's side sends it; the answer when one came at once. */
    std::optional<std::pair<bool, juce::String>> change (const juce::String& command,
                                                         const orvantide::bridge::LiveSession& candidate,
                                                         int clipsInRequest = 1)
    {
        orvantide::bridge::CommandRequest request;
        request.id = "r" + juce::String (++requests);
        request.cmd = command;
        request.sessionId = candidate.sessionId;
        request.clips.resize ((size_t) clipsInRequest);

        std::optional<std::pair<bool, juce::String>> answer;
        telva().handleLiveSessionUpdate (
            request,
            candidate,
            [&answer] (const orvantide::bridge::LiveSession&, bool ok, const juce::String& text)
            { answer = std::make_pair (ok, text); });
        return answer;
    }

    int requests = 0;
};

class TelvaBuiltInRunTest : public TelvaWorkflowTest
{
protected:
    /** A prepared Guide and Dub, the built-in engine chosen, and the gate held for aligning as
        the Align command holds it. */
    orvantide::bridge::LiveSession prepareAndTakeGate (double seconds = 1.0)
    {
        const auto list = listOf (clipOf ("Lead", take ("guide.wav", 8000.0, seconds), 0, 0.0, 4.0),
                                  { clipOf ("Double", take ("dub.wav", 8000.0, seconds), 1, 0.0, 4.0) },
                                  8000.0);
        juce::String error;
        EXPECT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
        EXPECT_TRUE (telva().createAlignAdapter (makeBuiltInIntegration()));
        telva().alignAdapter()->selectIntegration (makeBuiltInIntegration(), error);
        juce::String token;
        EXPECT_TRUE (gate.begin (AlignOperationGate::aligning, "align-1", operationId, error));
        return list;
    }

    std::shared_ptr<AlignJob> align (const orvantide::bridge::LiveSession& list)
    {
        auto job = std::make_shared<AlignJob>();
        telva().startAligning (list, operationId, job);
        EXPECT_TRUE (orvtest::runMessageLoopUntil ([job] { return job->done.wait (0); }, 30s));
        return job;
    }

    juce::String operationId;
};
} // namespace orvtest::telva
