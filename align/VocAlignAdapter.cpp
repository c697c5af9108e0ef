/*
 * Drives an alignment plug-in through an ARA host, which owns the plug-in instances, and an ARA
 * session, which holds the document, the clips and the playback graph. An integration is selected
 * first; preparing then loads the Guide and Dubs, either into the open session or into a fresh
 * one, the roles are handed over by capture or by session data, and the aligned Dubs are rendered
 * to files. A render can still be pending after its start call returns, so the operations that
 * change or render the session finish it first. The flag documentOpen and the status text tie
 * these steps together.
 */
#include "align/VocAlignAdapter.h"

using namespace orvantide::plugins;
using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    const juce::String vocAlignProId = "integration.synchroarts.vocalign-pro.vst3";
    const juce::String vocAlignStandardId = "integration.synchroarts.vocalign-standard.vst3";
    const juce::String vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";
    const juce::String syncVxId = "integration.waves.sync-vx.ara";
    const juce::String notSelectable = "Only an installed VocAlign integration can be selected.";
    const juce::String alignFirst = "Align in VocAlign first, then press Apply.";
    constexpr double editorPaceFactor = 16.0;
    constexpr int editorRenderBlock = 4096;
    // Used only when an open session is reused, where prepareToPlay needs a block size; a fresh
    // editor instance is created from the sample rate alone.
    constexpr int reusedBlockSize = 512;
    constexpr int parameterNameLength = 128;

    // Sync Vx is left out on purpose: selectIntegration accepts it under different conditions.
    bool isVocAlignId (const juce::String& id)
    {
        return id == vocAlignProId || id == vocAlignStandardId || id == vocAlign7Id;
    }

    // Keeps the "still holding" messages readable when a role has no file: an empty name gives
    // "still holding nothing".
    juce::String nameOrNothing (const juce::String& name) { return name.isEmpty() ? "nothing" : name; }

    std::vector<ara::ARAHost::DubRequest> hostRequests (const std::vector<std::pair<int, juce::File>>& dubs)
    {
        std::vector<ara::ARAHost::DubRequest> requests;

        for (const auto& [number, file] : dubs)
            requests.emplace_back (number, file);

        return requests;
    }

    // Turns the host's records into the adapter interface's own type, one for one and in the same
    // order, so a caller never handles the host's type.
    std::vector<AlignmentEngineAdapter::DubRender>
    adapterRecords (const std::vector<ara::ARAHost::DubRender>& in)
    {
        std::vector<AlignmentEngineAdapter::DubRender> out;

        for (const auto& record : in)
            out.push_back ({ record.dub, record.ok, record.message });

        return out;
    }
} // namespace

// The capture controls may be null: capture by pressing a control then reports "unavailable",
// while the other operations do not use them.
VocAlignAdapter::VocAlignAdapter (araport::IAraFactorySource& factorySource,
                                  SharedTempoMap& tempoMap,
                                  platform::CaptureAutomation* controls)
    : host (factorySource)
    , session (tempoMap,
               [this]() -> juce::AudioFormatManager&
               {
                   // Runs while the members are being initialised, so the session receives a
                   // manager that already knows the basic formats. This needs formats to be
                   // declared before session in the class, because members are built in
                   // declaration order.
                   formats.registerBasicFormats();
                   return formats;
               }())
    , captureControls (controls)
{
}

VocAlignAdapter::~VocAlignAdapter()
{
    // The plug-in is unloaded while all members still exist. Dropping lifetime afterwards makes
    // the weak pointer inside a render callback expire, so a callback that arrives later leaves
    // status and session alone.
    discard();
    lifetime.reset();
}

bool VocAlignAdapter::isVocAlign7() const
{
    return juce::String (adapterIdentity.integrationId) == vocAlign7Id;
}
bool VocAlignAdapter::isSyncVx() const { return juce::String (adapterIdentity.integrationId) == syncVxId; }
// Handed to the host with every render. It is true for VocAlign 7 and Sync Vx, and false for the
// Pro and Standard integrations.
bool VocAlignAdapter::rendersOnOwnThread() const { return isVocAlign7() || isSyncVx(); }

// Records the text both for the caller and for statusText(), and returns false so that a failing
// step can be written as one return statement.
bool VocAlignAdapter::fail (juce::String& error, const juce::String& text)
{
    error = text;
    status = text;
    return false;
}

//==============================================================================
bool VocAlignAdapter::selectIntegration (const IntegrationRecord& record, juce::String& error)
{
    error.clear();
    const auto& id = record.integrationId;
    const bool hasVersion = record.qualifiedVersion.isNotEmpty();
    // There are three ways in. A VocAlign with a version passes when it is supported or ready and
    // also compatible, or when its state is unsupportedVersion, whatever its compatibility says.
    // Sync Vx needs only a plug-in file, with no version or state.
    const bool installed =
        isVocAlignId (id) && hasVersion
        && (record.state == IntegrationState::supported || record.state == IntegrationState::ready)
        && record.compatibility == IntegrationCompatibility::compatible;
    const bool olderVersion =
        isVocAlignId (id) && hasVersion && record.state == IntegrationState::unsupportedVersion;
    const bool syncVx = id == syncVxId && record.description.fileOrIdentifier.isNotEmpty();

    // ARA support and product 0 are required on all three ways. A refusal sets only the error; the
    // current selection and the status stay as they were.
    if (! record.araCapable || record.product != 0 || ! (installed || olderVersion || syncVx))
    {
        error = notSelectable;
        return false;
    }

    host.finishPendingRender();
    const auto& file = record.description.fileOrIdentifier;

    // An open document or editor instance belongs to the plug-in file it was made from, so another
    // file is refused until the session is reset. A new id or version for the same file passes
    // this check.
    if (hasIntegration() && file != description.fileOrIdentifier
        && (documentOpen || host.editorInstance() != nullptr))
    {
        error = "Integration change rejected while the current TELVA session is active.";
        return false;
    }

    // Selecting the same integration again changes nothing. This also keeps a description that
    // resolveSyncVxType() has filled in, which the assignment below would overwrite with the
    // record's own.
    if (hasIntegration() && file == description.fileOrIdentifier
        && id.toStdString() == adapterIdentity.integrationId
        && record.qualifiedVersion.toStdString() == adapterIdentity.qualifiedVersion)
        return true;

    description = record.description;
    adapterIdentity.product = record.product;
    adapterIdentity.integrationId = id.toStdString();
    adapterIdentity.qualifiedVersion = record.qualifiedVersion.toStdString();
    adapterIdentity.state = static_cast<std::uint8_t> (record.state);
    adapterIdentity.compatibility = static_cast<std::uint8_t> (record.compatibility);
    status = "Selected " + id + " " + record.qualifiedVersion;
    return true;
}

bool VocAlignAdapter::hasSession() const { return documentOpen; }

void VocAlignAdapter::setRoleTimes (double guideSeconds, double dubSeconds)
{
    session.setRoleTimes (guideSeconds, dubSeconds);
}

//==============================================================================
juce::String VocAlignAdapter::engineState() const
{
    // canReuseForDubs() always refuses Sync Vx, so there is no "ready" state to report for it.
    if (isSyncVx())
        return "Sync Vx: a new session for every Align";

    if (host.editorInstance() == nullptr)
        return "no plug-in instance";

    if (! documentOpen)
        return "no ARA document";

    if (! session.isInstanceBound())
        return "plug-in not bound to the document";

    // The host counts only the instances added for Dubs 2 to n, and the editor instance serves Dub
    // 1: a count of 2 reads "ready for 3 Dubs".
    if (host.dubInstanceCount() > 0)
        return "ready for " + juce::String (host.dubInstanceCount() + 1) + " Dubs";

    return "ready";
}

// Tells whether the open instances can take new clips without being rebuilt. It is not a pure
// query: it finishes a pending render before it looks at the instances.
bool VocAlignAdapter::canReuseForDubs (double sampleRate, int furtherDubs)
{
    if (isSyncVx())
        return false;

    host.finishPendingRender();

    if (host.editorInstance() == nullptr || ! documentOpen || ! session.isInstanceBound())
        return false;

    // The number must match exactly, both in the host and among the instances bound to the
    // document. With two added instances and only one further Dub wanted, the session is rebuilt.
    if (furtherDubs != host.dubInstanceCount() || furtherDubs != session.boundDubInstanceCount())
        return false;

    if (sampleRate <= 0.0)
        return false;

    // Rates are compared as whole Hz, so 44100.0 and 44099.8 count as equal. A session without
    // audio sources has no rate to conflict with and passes.
    return ! session.hasAudioSources()
           || juce::roundToInt (session.sourceSampleRate()) == juce::roundToInt (sampleRate);
}

int VocAlignAdapter::dubCount() const { return session.hasPlaybackGraph() ? session.dubCount() : 0; }

//==============================================================================
bool VocAlignAdapter::resolveSyncVxType (juce::String& error)
{
    // A description that already has an id names one exact type, so the file need not be scanned.
    if (description.uniqueId != 0 || description.deprecatedUid != 0)
        return true;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, description.fileOrIdentifier);

    // One file can hold several plug-in types. The name is compared without spaces and without
    // regard to case, so "Sync Vx" and "SyncVx" both match, and the type must also have the ARA
    // extension and the expected maker.
    for (const auto* type : types)
        if (type->hasARAExtension && type->name.removeCharacters (" ").equalsIgnoreCase ("SyncVx")
            && type->manufacturerName.contains ("Waves"))
        {
            description = *type;
            return true;
        }

    return fail (error,
                 "Sync Vx was not found in " + juce::File (description.fileOrIdentifier).getFileName() + ".");
}

// Works in two stages, first the factory and then the document, and each is skipped when it is
// already there. It can therefore be called before every fresh build, and it creates no plug-in
// instance itself.
bool VocAlignAdapter::loadPlugin (juce::String& error)
{
    error.clear();

    if (! hasIntegration())
        return fail (error, "No qualified TELVA integration is selected.");

    if (host.hasFactory() && documentOpen)
        return true;

    if (! host.hasFactory())
    {
        // Without a factory, whatever an earlier plug-in left behind is cleared first, so that
        // documentOpen is false and the new factory gets a document of its own.
        unloadEverything();

        if (isSyncVx() && ! resolveSyncVxType (error))
            return false;

        if (! host.createFactory (description) || ! host.hasFactory())
            return fail (error,
                         "The selected integration could not create an ARA factory.\n" + host.statusText());
    }

    if (! documentOpen)
    {
        if (! session.createDocument (host.factory()))
            return fail (error, session.statusText());

        documentOpen = true;
    }

    return true;
}

// The order matters: instances are unbound from the document before they are released, and the
// document is closed before the plug-in that provides its factory is unloaded. Clearing
// documentOpen makes the next loadPlugin() create a new document.
void VocAlignAdapter::unloadEverything()
{
    host.finishPendingRender();
    session.unbindInstances();
    host.releaseInstances();
    session.closeDocument();
    documentOpen = false;
    host.unloadPlugin();
}

bool VocAlignAdapter::prepare (const juce::File& guide,
                               const juce::File& dub,
                               double sampleRate,
                               juce::String& error)
{
    return prepareDubs (guide, dub, {}, sampleRate, error);
}

// Checks the files, tries the open session, and otherwise builds new instances on a loaded plug-in
// and document. The array furtherDubs starts at Dub 2, so index 0 is reported as Dub 2.
bool VocAlignAdapter::prepareDubs (const juce::File& guide,
                                   const juce::File& dub,
                                   const juce::Array<juce::File>& furtherDubs,
                                   double sampleRate,
                                   juce::String& error)
{
    error.clear();

    if (! guide.existsAsFile() || ! dub.existsAsFile())
        return fail (error, "Guide and Dub audio files are not ready.");

    if (! furtherDubs.isEmpty())
    {
        if (! isKnownAlignEngineId (adapterIdentity.integrationId))
            return fail (error, "Only VocAlign 6 and 7 align more than one Dub at a time.");

        for (int i = 0; i < furtherDubs.size(); ++i)
            if (! furtherDubs[i].existsAsFile())
                return fail (error, "The audio file for Dub " + juce::String (i + 2) + " is not ready.");
    }

    host.finishPendingRender();

    // The reuse attempt writes into its own reason, so its failure does not reach the caller's
    // error; it only leads to a full unload and a fresh build.
    if (canReuseForDubs (sampleRate, furtherDubs.size()))
    {
        juce::String reason;

        if (reuseSession (guide, dub, furtherDubs, sampleRate, reason))
            return true;

        status = "Reusing the open VocAlign session failed (" + reason + "); a fresh one is being built.";
        unloadEverything();
    }

    host.releaseResources();
    session.clearClips();

    if (! loadPlugin (error))
        return false;

    // A rate of 0 or less is never reusable, so it always arrives here. The check comes after
    // loading, so the plug-in and the document stay open after this failure.
    if (sampleRate <= 0.0)
        return fail (error, "A valid Live sample rate is required before loading TELVA.");

    // Even when the document is kept, a fresh build never carries instances over. They are unbound
    // first because the session still refers to them.
    session.unbindInstances();
    host.releaseInstances();

    if (! host.createEditorInstance (description, sampleRate))
        return fail (error, "Could not recreate the selected TELVA integration.\n" + host.statusText());

    if (! furtherDubs.isEmpty()
        && ! host.createAddedDubInstances (description, sampleRate, furtherDubs.size()))
        return fail (error, "Could not start VocAlign for every Dub.\n" + host.statusText());

    juce::StringArray furtherPaths;

    for (const auto& file : furtherDubs)
        furtherPaths.add (file.getFullPathName());

    // The steps depend on each other: sources first, then the editor instance, then one instance
    // for each further Dub, and the playback graph last. The chain stops at the first failure, so
    // the session's status text below describes the step that failed.
    bool ok = session.loadAudioSources (guide, dub, furtherPaths)
              && session.bindEditorInstance (*host.editorInstance());

    for (int i = 0; ok && i < furtherDubs.size(); ++i)
        ok = session.bindDubInstance (*host.dubInstance (i));

    ok = ok && session.buildPlaybackGraph();

    if (! ok)
        return fail (error, session.statusText());

    status = session.statusText();
    return true;
}

// Swaps the audio sources and the playback graph under the instances that are already bound. The
// caller unloads everything when this returns false, so a half-changed session is not kept.
bool VocAlignAdapter::reuseSession (const juce::File& guide,
                                    const juce::File& dub,
                                    const juce::Array<juce::File>& furtherDubs,
                                    double sampleRate,
                                    juce::String& error)
{
    host.releaseResources();
    juce::StringArray furtherPaths;

    for (const auto& file : furtherDubs)
        furtherPaths.add (file.getFullPathName());

    if (! session.loadAudioSources (guide, dub, furtherPaths) || ! session.buildPlaybackGraph())
        return fail (error, session.statusText());

    if (! host.prepareToPlay (sampleRate, reusedBlockSize))
        return fail (error,
                     "The reused TELVA session could not be prepared at "
                         + juce::String (juce::roundToInt (sampleRate)) + " Hz.");

    // Successful calls alone are not taken as proof that the new clips are in place. Role 0 is the
    // Guide and role 1 the first Dub; each must show the expected file name and a length above
    // zero.
    const auto guideRole = session.describeRole (0);
    const auto dubRole = session.describeRole (1);

    if (guideRole.fileName != guide.getFileName() || dubRole.fileName != dub.getFileName()
        || guideRole.durationSeconds <= 0.0 || dubRole.durationSeconds <= 0.0)
        return fail (error,
                     "The reused TELVA session is still holding " + nameOrNothing (guideRole.fileName)
                         + " and " + nameOrNothing (dubRole.fileName) + " instead of the new clips.");

    for (int i = 0; i < furtherDubs.size(); ++i)
    {
        const auto role = session.describeDub (i + 2);

        if (role.fileName != furtherDubs[i].getFileName() || role.durationSeconds <= 0.0)
            return fail (error,
                         "The reused TELVA session is still holding " + nameOrNothing (role.fileName)
                             + " instead of Dub " + juce::String (i + 2) + ".");
    }

    status = session.statusText();
    return true;
}

//==============================================================================
bool VocAlignAdapter::prepareEditor (double sampleRate, int blockSize, juce::String& error)
{
    error.clear();
    host.finishPendingRender();

    if (host.editorInstance() == nullptr)
        return fail (error, "No active TELVA engine instance is available.");

    host.releaseResources();

    // The graph is built only when it is missing, so an existing one keeps its state when the
    // editor is prepared again.
    if (! session.hasPlaybackGraph() && ! session.buildPlaybackGraph())
        return fail (error, session.statusText());

    // With a rate of 0 or less the host is not asked at all, and the failure below reports the
    // host's latest status or, if that is empty, the general text.
    if (sampleRate > 0.0 && host.prepareToPlay (sampleRate, blockSize))
    {
        status = host.statusText();
        return true;
    }

    return fail (error,
                 host.statusText().isNotEmpty()
                     ? host.statusText()
                     : juce::String ("TELVA could not prepare the selected integration."));
}

// Renders with the editor instance, the one that serves Dub 1. The playback resources are released
// before the render, and on success the status also lists which audio the plug-in read.
bool VocAlignAdapter::renderFirstDub (const juce::File& target, int bitDepth, juce::String& error)
{
    error.clear();
    host.finishPendingRender();

    if (! session.hasPlaybackGraph() || host.editorInstance() == nullptr)
        return fail (error, alignFirst);

    host.releaseResources();

    if (! host.renderWithEditorInstance (
            session, target, bitDepth, rendersOnOwnThread(), editorPaceFactor, editorRenderBlock))
        return fail (error, host.statusText());

    status = host.statusText() + "\nARA audio reads:\n" + session.audioReadReport();
    return true;
}

bool VocAlignAdapter::renderDub (int dubNumber, const juce::File& target, int bitDepth, juce::String& error)
{
    // Dub 1 belongs to the editor instance and takes its own path. Numbers from 2 upwards go to
    // the host by number and must not exceed the session's Dub count.
    if (dubNumber <= 1)
        return renderFirstDub (target, bitDepth, error);

    error.clear();
    host.finishPendingRender();

    if (! session.hasPlaybackGraph() || session.dubCount() < dubNumber)
        return fail (error, alignFirst);

    host.releaseResources();

    if (! host.renderDub (session, dubNumber, target, bitDepth, rendersOnOwnThread()))
        return fail (error, host.statusText());

    status = host.statusText() + "\nARA audio reads:\n" + session.audioReadReport();
    return true;
}

// Waits for the result, unlike startRenderingDubs(). An empty list means that nothing was started:
// the engine is not a known one, there is no playback graph, or fewer than two Dubs were given.
// Otherwise each record carries its own success and message.
std::vector<AlignmentEngineAdapter::DubRender>
VocAlignAdapter::renderDubsTogether (const std::vector<std::pair<int, juce::File>>& dubs, int bitDepth)
{
    host.finishPendingRender();

    if (! isKnownAlignEngineId (adapterIdentity.integrationId) || dubs.size() < 2
        || ! session.hasPlaybackGraph())
        return {};

    host.releaseResources();
    const auto records =
        adapterRecords (host.renderDubs (session, hostRequests (dubs), bitDepth, rendersOnOwnThread()));
    status = "Rendered " + juce::String (static_cast<int> (dubs.size())) + " Dubs together.";
    return records;
}

// Accepts a single Dub as well. When one of the checks here fails, it returns false and done is
// never called.
bool VocAlignAdapter::startRenderingDubs (const std::vector<std::pair<int, juce::File>>& dubs,
                                          int bitDepth,
                                          std::function<void (std::vector<DubRender>)> done)
{
    host.finishPendingRender();

    if (! isKnownAlignEngineId (adapterIdentity.integrationId) || dubs.empty() || ! session.hasPlaybackGraph()
        || host.editorInstance() == nullptr)
        return false;

    host.releaseResources();
    const auto listed = static_cast<int> (dubs.size());
    // The callback may outlive this adapter. It keeps only a weak pointer to lifetime, which
    // expires in the destructor.
    std::weak_ptr<bool> alive = lifetime;

    return host.startDubsTogether (
        session,
        hostRequests (dubs),
        bitDepth,
        rendersOnOwnThread(),
        [this, alive, listed, done = std::move (done)] (std::vector<ara::ARAHost::DubRender> hostRecords)
        {
            auto records = adapterRecords (hostRecords);

            // Members may be touched only while the adapter exists; done is called in either case,
            // with the converted records.
            if (alive.lock() != nullptr)
            {
                // The report of audio reads covers the whole session, so it is added only when one
                // Dub was rendered and it can be matched to that Dub.
                if (listed == 1 && ! records.empty())
                {
                    records.front().text += "\nARA audio reads:\n" + session.audioReadReport();
                    status = records.front().text;
                }
                else
                {
                    status = "Rendered " + juce::String (listed) + " Dubs together.";
                }
            }

            if (done != nullptr)
                done (std::move (records));
        });
}

//==============================================================================
bool VocAlignAdapter::selectGuideAndDubs()
{
    host.finishPendingRender();
    const auto selected = session.selectGuideAndDubs();
    status = session.statusText();
    return selected;
}

bool VocAlignAdapter::pulseCaptureParameter (CaptureLane lane)
{
    auto* instance = host.editorInstance();

    if (instance == nullptr)
        return false;

    bool pulsed = false;

    for (auto* parameter : instance->getParameters())
    {
        const auto name = parameter->getName (parameterNameLength).toLowerCase();

        if (! name.contains ("capture"))
            continue;

        // A name that contains "dub" always counts for the Dub lane: "Capture Guide" and "Capture
        // Lead" match the Guide, while "Capture Guide Dub" matches only the Dub. Several
        // parameters can match, and each is pulsed.
        const bool matches = lane == CaptureLane::guide ? (name.contains ("guide") || name.contains ("lead"))
                                                              && ! name.contains ("dub")
                                                        : name.contains ("dub");

        if (! matches)
            continue;

        // Going to 0 first gives the plug-in a change to 1 even if the parameter already stood at
        // 1. It is left at 1.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (0.0f);
        parameter->setValueNotifyingHost (1.0f);
        parameter->endChangeGesture();
        pulsed = true;
    }

    return pulsed;
}

// Selects in the ARA editor view what the next capture should take, then pulses the Capture
// parameter even if the selection failed. With several Dubs, VocAlign 7 gets the one numbered Dub
// and the other engines get all of them. The returned text is for reporting and does not signal
// success.
juce::String VocAlignAdapter::selectCaptureTargetForDub (CaptureLane lane, int dubNumber)
{
    host.finishPendingRender();
    juce::String text;
    const bool dubLane = lane == CaptureLane::dub;

    if (session.hasEditorView() && dubLane && session.dubCount() > 1 && isVocAlign7())
        text = session.selectDubForCapture (dubNumber) ? "selected Dub " + juce::String (dubNumber)
                                                       : session.statusText();
    else if (session.hasEditorView() && dubLane && session.dubCount() > 1)
        text = session.selectAllDubsForCapture() ? "selected " + juce::String (session.dubCount()) + " Dubs"
                                                 : session.statusText();
    else if (session.hasEditorView())
        text = session.selectForCapture (dubLane ? 1 : 0)
                   ? juce::String ("selected ") + (dubLane ? "Dub" : "Guide")
                   : session.statusText();
    else
        text = "no ARA editor view";

    text += pulseCaptureParameter (lane) ? "; Capture parameter pulsed" : "; no Capture parameter";
    status = text;
    return text;
}

CaptureResult VocAlignAdapter::pressCaptureForDub (CaptureLane lane, void* editorWindow, int dubNumber)
{
    host.finishPendingRender();
    CaptureResult result;
    const auto dialogOpen = [this]
    { return captureControls != nullptr && captureControls->isPluginDialogOpen(); };

    // Nothing is pressed while a dialog is open. The same check is repeated after the press,
    // because the press itself can open one.
    if (dialogOpen())
    {
        result.outcome = CaptureOutcome::dialog;
        result.text = "VocAlign is waiting for a File Import or sample-rate dialog.";
        return result;
    }

    const bool dubLane = lane == CaptureLane::dub;
    // Lane 0 is the Guide and 1 the first Dub. Only VocAlign 7 has further lanes: Dub 3 gives lane
    // 3 there and lane 1 in any other engine.
    const int laneNumber = ! dubLane ? 0 : (isVocAlign7() && dubNumber >= 2 ? dubNumber : 1);
    juce::String note;
    const bool pressed =
        captureControls != nullptr
        && captureControls->pressPluginCaptureControl (editorWindow, laneNumber, isVocAlign7(), note);

    if (note.isNotEmpty())
        result.text << (result.text.isEmpty() ? "" : "\n") << note;

    if (dialogOpen())
    {
        result.outcome = CaptureOutcome::dialog;

        if (result.text.isEmpty())
            result.text = "VocAlign opened a blocking import or sample-rate dialog.";

        return result;
    }

    // "Assigned" here means that the control was pressed; the plug-in's roles are not read back as
    // they are in assignRolesBySessionData().
    result.outcome = pressed ? CaptureOutcome::assigned : CaptureOutcome::unavailable;
    status = pressed ? juce::String ("Assigned ") + (dubLane ? "Dub" : "Guide")
                           + " into the selected TELVA integration."
                     : result.text;
    return result;
}

//==============================================================================
std::vector<SessionTrackRow> VocAlignAdapter::trackRows() const
{
    std::vector<SessionTrackRow> rows;

    for (const auto& row : session.listTracks())
        rows.push_back ({ row.modificationId, row.role, row.startSeconds, row.durationSeconds });

    return rows;
}

// Sets the roles by writing the plug-in's stored session data instead of pressing its controls, so
// the window argument is not used. VocAlign 7 and Sync Vx each have their own format; other
// engines return false.
bool VocAlignAdapter::assignRolesBySessionData (void*, juce::String& text)
{
    text.clear();
    host.finishPendingRender();

    if (isSyncVx())
        return assignSyncVxRoles (text);

    if (! isVocAlign7())
    {
        text = "not VocAlign 7";
        return false;
    }

    return assignVocAlign7Roles (text);
}

bool VocAlignAdapter::assignVocAlign7Roles (juce::String& text)
{
    const auto rows = trackRows();

    if (rows.size() < 2)
    {
        text = "no Guide and Dub in the session";
        return false;
    }

    // The rows include the Guide, so three rows mean two Dubs.
    const auto dubs = juce::String (static_cast<int> (rows.size()) - 1);
    juce::MemoryBlock stored;

    // Data that already matches is not written again. If the plug-in returns no data, or data that
    // does not match, the code goes on to write a new session from the rows.
    if (session.storeSessionData (stored) && readVocAlign7Session (stored).holdsTracks (rows))
    {
        text = "VocAlign already holds the Guide and " + dubs + " Dub(s)";
        return true;
    }

    if (! session.restoreSessionData (writeVocAlign7Session (rows)))
    {
        text = "VocAlign did not take the session data: " + session.statusText();
        return false;
    }

    // Accepting the data does not prove that the roles were taken, so they are read back and
    // compared with the same rows.
    juce::MemoryBlock after;

    if (! session.storeSessionData (after))
    {
        text = "VocAlign did not return its session data to check it";
        return false;
    }

    const auto read = readVocAlign7Session (after);

    if (read.holdsTracks (rows))
    {
        text = "VocAlign holds the Guide and " + dubs + " Dub(s)";
        return true;
    }

    text = "VocAlign holds " + juce::String (read.dubModificationIds.size()) + " of " + dubs
           + " Dub(s) after the session data" + (read.parsed ? "" : " (unreadable)");
    return false;
}

// Edits a copy of the plug-in's own stored data, whereas the VocAlign 7 path writes new data from
// the track rows. Without stored data there is nothing to edit, so that failure ends the attempt.
bool VocAlignAdapter::assignSyncVxRoles (juce::String& text)
{
    juce::MemoryBlock stored;

    if (! session.storeSessionData (stored))
    {
        text = "Sync Vx did not return its session data: " + session.statusText();
        return false;
    }

    if (syncVxGuideIsReference (stored))
    {
        text = "Sync Vx already has the Guide as its reference";
        return true;
    }

    const auto copy = setSyncVxGuideReference (stored);

    // An empty copy means that the reference could not be set in this data; nothing is then sent
    // to the plug-in.
    if (copy.isEmpty())
    {
        text = "Sync Vx's session data was not as expected ("
               + juce::String (static_cast<juce::int64> (stored.getSize())) + " bytes)";
        return false;
    }

    if (! session.restoreSessionData (copy))
    {
        text = "Sync Vx did not take the session data: " + session.statusText();
        return false;
    }

    juce::MemoryBlock after;

    if (session.storeSessionData (after) && syncVxGuideIsReference (after))
    {
        text = "Sync Vx has the Guide as its reference and the Dub following it";
        return true;
    }

    text = "Sync Vx does not hold the roles after the session data";
    return false;
}

// Lists parameter names only, without values, one to a line. The separator indents every line but
// the first, so the caller places the first one.
juce::String VocAlignAdapter::settingsText() const
{
    auto* instance = host.editorInstance();

    if (instance == nullptr)
        return {};

    juce::StringArray names;

    for (auto* parameter : instance->getParameters())
        names.add (parameter->getName (parameterNameLength));

    return names.joinIntoString ("\n  ");
}

//==============================================================================
void VocAlignAdapter::releaseAudio()
{
    host.finishPendingRender();
    host.releaseResources();
}

void VocAlignAdapter::clearClips()
{
    releaseAudio();
    session.clearClips();
    status = session.statusText();
}

void VocAlignAdapter::releaseClips()
{
    releaseAudio();
    session.releaseClips();
    status = session.statusText();
}

// Unloads the plug-in but keeps the selected integration, so the next prepare can load it again
// without a new selection.
void VocAlignAdapter::resetSession()
{
    releaseAudio();
    unloadEverything();
    status = "TELVA engine session reset.";
}

// Also forgets the selection. The status is cleared last because resetSession() sets one.
void VocAlignAdapter::discard()
{
    resetSession();
    description = {};
    adapterIdentity = {};
    status.clear();
}

// The adapter's own text comes first, then the session's, then the host's, so an empty status lets
// the lower layers speak.
juce::String VocAlignAdapter::statusText() const
{
    if (status.isNotEmpty())
        return status;

    if (session.statusText().isNotEmpty())
        return session.statusText();

    return host.statusText();
}
} // namespace orvantide::align
