#pragma once

#include "plugins/IntegrationRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvantide::align
{
/** Which role's Capture control a capture operation means. */
enum class CaptureLane : std::uint8_t
{
    guide = 0,
    dub = 1
};

/** What became of a press on an aligner plug-in's Capture control. */
enum class CaptureOutcome : std::uint8_t
{
    assigned = 0,    // the Capture control was pressed
    unavailable = 1, // it was not pressed
    dialog = 2       // a blocking dialog of the plug-in is open
};

struct CaptureResult
{
    CaptureOutcome outcome = CaptureOutcome::unavailable;
    juce::String text; // may hold several lines
};

/** Who an adapter is: the integration it drives and how discovery graded it. */
struct AdapterIdentity
{
    std::uint8_t product = 0; // 0 TELVA
    std::string integrationId;
    std::string qualifiedVersion;
    std::uint8_t state = 0;         // an plugins::IntegrationState value
    std::uint8_t compatibility = 0; // an plugins::IntegrationCompatibility value; 1 compatible
    std::array<bool, 3> capabilityFlags{};
};

/** True for the five integration ids the TELVA engines answer to (exact, case-sensitive). */
bool isKnownAlignEngineId (const juce::String& integrationId);

/** True for the integration ids whose aligner lines up several Dubs in one run: each of the
    engines TELVA answers to. */
bool takesSeveralDubs (const juce::String& integrationId);

/** The one interface through which the main window drives a TELVA aligner: the built-in engine
    or an ARA aligner plug-in. Every operation is called on the message thread; operations that
    mean nothing for an aligner answer in a fixed "not supported" way. Text out-parameters are
    cleared at the start of an operation. [message thread]
*/
class AlignmentEngineAdapter
{
public:
    /** The result of rendering one Dub; dubNumber is 1-based. */
    struct DubRender
    {
        int dubNumber = 0;
        bool ok = false;
        juce::String text;
    };

    virtual ~AlignmentEngineAdapter() = default;

    virtual const AdapterIdentity& identity() const = 0;
    virtual bool hasIntegration() const = 0;
    virtual juce::String pluginIdentifier() const = 0;
    virtual bool selectIntegration (const plugins::IntegrationRecord& record, juce::String& error) = 0;
    virtual bool hasSession() const = 0;
    virtual void setRoleTimes (double guideSeconds, double dubSeconds) = 0;

    /** Takes the Guide, the first Dub and the further Dubs for a new alignment. */
    virtual bool prepareDubs (const juce::File& guide,
                              const juce::File& dub,
                              const juce::Array<juce::File>& furtherDubs,
                              double sampleRate,
                              juce::String& error) = 0;
    virtual bool
    prepare (const juce::File& guide, const juce::File& dub, double sampleRate, juce::String& error) = 0;

    virtual bool canReuseForDubs (double sampleRate, int furtherDubs) = 0;
    virtual bool canReuse (double sampleRate) = 0;
    virtual juce::String engineState() const = 0;
    virtual int dubCount() const = 0;

    /** Renders several Dubs at once and waits; each pair is a Dub number and its target file. */
    virtual std::vector<DubRender> renderDubsTogether (const std::vector<std::pair<int, juce::File>>& dubs,
                                                       int bitDepth) = 0;

    /** Starts rendering the listed Dubs; done is called once, later, on the message thread. */
    virtual bool startRenderingDubs (const std::vector<std::pair<int, juce::File>>& dubs,
                                     int bitDepth,
                                     std::function<void (std::vector<DubRender>)> done) = 0;

    virtual bool renderDub (int dubNumber, const juce::File& target, int bitDepth, juce::String& error) = 0;
    virtual bool hasPluginInstance() const = 0;
    virtual bool hasPlaybackRegions() const = 0;
    virtual bool hasEditorView() const = 0;
    virtual juce::AudioPluginInstance* pluginInstance() const = 0;
    virtual double sessionSampleRate() const = 0;
    virtual int renderBitDepth() const = 0;
    virtual bool prepareEditor (double sampleRate, int blockSize, juce::String& error) = 0;
    virtual bool selectGuideAndDubs() = 0;
    virtual juce::String selectCaptureTargetForDub (CaptureLane lane, int dubNumber) = 0;
    virtual juce::String selectCaptureTarget (CaptureLane lane) = 0;
    virtual CaptureResult pressCaptureForDub (CaptureLane lane, void* editorWindow, int dubNumber) = 0;
    virtual CaptureResult pressCapture (CaptureLane lane, void* editorWindow) = 0;
    virtual bool isVocAlign7() const = 0;
    virtual juce::String engineNote() const = 0;
    virtual bool assignRolesBySessionData (void* editorWindow, juce::String& text) = 0;
    virtual juce::String settingsText() const = 0;
    virtual bool renderFirstDub (const juce::File& target, int bitDepth, juce::String& error) = 0;
    virtual void releaseAudio() = 0;
    virtual void clearClips() = 0;
    virtual void releaseClips() = 0;
    virtual void resetSession() = 0;
    virtual void discard() = 0;
    virtual juce::String statusText() const = 0;
};
} // namespace orvantide::align
