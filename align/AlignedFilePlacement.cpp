/*
 * Chooses where aligned and reverted audio is stored and puts a checked file there.
 * applyAlignedRender fills a target its caller picked, from a waiting pre-render or by rendering
 * now, and exportAlignedAudio is one such caller. placeRevertedAudio asks commitAudioFolder for a
 * folder and firstFreeFile for a name, then notes the file with claims before copying. Failures do
 * not throw: they come back as false with an error text, as an empty path, or as the program's own
 * folder.
 */
#include "align/AlignedFilePlacement.h"

#include "align/AlignRenderLog.h"
#include "align/ClipSource.h"
#include "align/engine/EngineFile.h"
#include "platform/FileLinks.h"
#include "platform/NewFile.h"
#include "platform/NewFolder.h"
#include "records/AudioFileHelpers.h"
#include "records/FileReplacement.h"
#include "records/WorkingCopy.h"
#include "shared/TestStopPoint.h"

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    // All four facts must be positive, so a file with a proper header but no samples is refused as
    // well.
    bool infoComplete (const AudioFileInfo& info)
    {
        return info.sampleRate > 0.0 && info.channels > 0 && info.lengthInSamples > 0 && info.bitDepth > 0;
    }
} // namespace

AlignedFilePlacement::AlignedFilePlacement (TelvaReports& reportsToUse,
                                            const SessionStore& storeToUse,
                                            DubPreRenders& preRendersToUse,
                                            AlignFileClaims& claimsToUse)
    : reports (reportsToUse)
    , store (storeToUse)
    , preRenders (preRendersToUse)
    , claims (claimsToUse)
{
}

// Returns the Live Project's Samples/Imported folder, created if needed, or ownFolder as soon as
// one condition fails. Each outcome writes one line to the runtime log, so the log tells why audio
// went where it did.
juce::File AlignedFilePlacement::commitAudioFolder (const juce::String& projectPath,
                                                    const juce::File& ownFolder)
{
    const auto keep = [this, &ownFolder] (const juce::String& line)
    {
        reports.appendRuntimeLog ("\nTELVA" + line);
        return ownFolder;
    };

    // The Set must be a saved Set inside a real Live Project folder, reached through no link
    // another user made, and outside the program's own storage.
    const auto set = ClipSource::canonicalFile (projectPath);

    if (set == juce::File() || ! set.existsAsFile())
        return keep (": committed audio stays in Orvantide storage. The Set is not saved.");

    const auto project = set.getParentDirectory();

    if (! project.getChildFile ("Ableton Project Info").isDirectory()
        || platform::pathHasForeignLink (set.getFullPathName().toStdString()))
        return keep (
            ": committed audio stays in Orvantide storage. The Set is not in a Live Project folder.");

    // Live keeps an unsaved Set's project in a folder named "... Temp Project".
    const auto projectName = project.getFileName().toLowerCase();

    // The ending alone has 12 characters, so a length of 13 demands something before it: "Song
    // Temp Project" (17) is refused, a folder named just "Temp Project" (12) is not. The name was
    // lowercased, so case does not matter.
    if ((projectName.length() >= 13 && projectName.endsWith ("temp project")) || project == store.root()
        || project.isAChildOf (store.root()))
        return keep (": committed audio stays in Orvantide storage. The Set is in a temporary place.");

    // Both folders are tested for links before anything is created, so that no folder is made
    // through one. The media folder is tested again afterwards, because only then is it certain to
    // exist and its whole path can be examined.
    const auto samples = project.getChildFile ("Samples");
    const auto media = samples.getChildFile ("Imported");

    // New files are written there only when no link stands for one of its folders.
    if (samples.isSymbolicLink() || media.isSymbolicLink()
        || ! platform::createFoldersWritableByOwnerOnly (media.getFullPathName().toStdString())
        || media.isSymbolicLink() || platform::pathHasForeignLink (media.getFullPathName().toStdString()))
        return keep (
            ": could not create the project's media folder; committed audio stays in Orvantide storage.");

    // A folder that was there before may still refuse writes by this user.
    if (! media.hasWriteAccess())
        return keep (
            ": the project's media folder is not writable; committed audio stays in Orvantide storage.");

    reports.appendRuntimeLog (
        "\nTELVA: committed audio goes to the Live Project's media folder. The Set is saved in "
        "its project.");
    return media;
}

// Numbers start at 2: with "take.wav" and "take (2).wav" present the result is "take (3).wav". The
// extension must bring its own dot. Nothing is created, so the name is free only as of this look.
juce::File AlignedFilePlacement::firstFreeFile (const juce::File& folder,
                                                const juce::String& stem,
                                                const juce::String& extension)
{
    auto file = folder.getChildFile (stem + extension);

    // The link test is separate because exists() can follow a link and report a dangling one as
    // absent.
    for (int number = 2; file.exists() || file.isSymbolicLink(); ++number)
        file = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);

    return file;
}

// Leaves a verified render of one Dub at target, or returns false with errorOut set for the user.
// The target is deleted first in any case, so a caller must not pass a file it still needs.
// forExport changes only the wording of the errors.
bool AlignedFilePlacement::applyAlignedRender (AlignmentEngineAdapter* aligner,
                                               const juce::File& target,
                                               juce::String& errorOut,
                                               int dubNumber,
                                               bool forExport)
{
    if (aligner == nullptr || ! aligner->hasPlaybackRegions() || ! aligner->hasPluginInstance())
    {
        errorOut = "Align in VocAlign first, then press Apply.";
        return false;
    }

    // The move and the copy below refuse to replace a file, so an older one here would make both
    // fail.
    target.deleteFile();

    if (auto taken = preRenders.take (dubNumber))
    {
        // Moved where nothing is; across volumes the move becomes a copy into a new file.
        const auto from = taken->file.getFullPathName().toStdString();
        const auto to = target.getFullPathName().toStdString();
        // The copy is tried only when the move did not succeed.
        const auto placed = engine::move_file_without_replacing (from, to) == engine::MoveOutcome::moved
                            || engine::copy_to_new_file (from, to) == engine::CopyOutcome::copied;
        // After a move nothing is left to delete; after a copy this removes the source. It also
        // runs when both failed, so the pre-render does not stay behind.
        taken->file.deleteFile();

        if (! placed)
        {
            errorOut = forExport ? "The aligned render could not be moved into place. Export cancelled."
                                 : "The aligned render could not be moved into place. Apply cancelled.";
            return false;
        }

        reports.appendRuntimeLog ("\n" + taken->note);
        AlignRenderLog::append (store.root(),
                                taken->note
                                    + (aligner->dubCount() > 1 ? "\n(rendered together with the other Dubs)"
                                                               : "\n(rendered before the checks)"));
    }
    else
    {
        // Dub numbers count from 1, and anything up to 1 means the first Dub, which has its own
        // render call.
        const auto bits = aligner->renderBitDepth();
        const auto rendered = dubNumber <= 1 ? aligner->renderFirstDub (target, bits, errorOut)
                                             : aligner->renderDub (dubNumber, target, bits, errorOut);

        if (! rendered)
            return false;

        // Only the first Dub logs the status text: three Dubs rendered this way leave one entry,
        // not three.
        if (dubNumber <= 1)
        {
            reports.appendRuntimeLog ("\n" + aligner->statusText());
            AlignRenderLog::append (store.root(), aligner->statusText());
        }
    }

    // Read back from the disk, so pre-rendered and fresh files pass the same test. An incomplete
    // file gets the same message as a wrong rate.
    const auto info = readAudioFileInfo (target);

    if (! infoComplete (info) || ! sampleRatesMatch (info.sampleRate, aligner->sessionSampleRate()))
    {
        // Removed so that a refused render is not found later under the target's name.
        target.deleteFile();
        errorOut =
            forExport
                ? "Aligned output sample rate does not match the source. Export cancelled."
                : "Aligned output sample rate does not match the source. Apply cancelled. Nothing in Live "
                  "was changed.";
        return false;
    }

    return true;
}

// Makes a fresh copy of the protected original for Live and returns its path. An empty string
// means no copy was placed, and the original is then used directly. The order matters: pick a
// name, note it, copy, verify, then restrict who may write.
juce::String AlignedFilePlacement::placeRevertedAudio (const RecoveryRecord& record,
                                                       const juce::String& projectPath)
{
    const juce::File prepared (record.preparedPath);

    if (record.preparedPath.isEmpty() || ! prepared.existsAsFile())
        return {};

    const auto folder = commitAudioFolder (projectPath, prepared.getParentDirectory());
    // The stem is exact to the second, so a second revert within the same second gets " (2)" from
    // firstFreeFile.
    const auto stem = "reverted-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto copy = firstFreeFile (folder, stem, prepared.getFileExtension());

    // The copy must not land on its own source, nor on the file the record lists as active.
    if (copy == prepared || copy.getFullPathName() == record.activePath)
        return {};

    // Noted before the file exists, so that a run ending midway leaves a trace a later sweep can
    // follow. Without the note no copy is made.
    if (! claims.note (copy))
    {
        reports.appendRuntimeLog (
            "\nTELVA: could not place the reverted audio; using the protected original directly.");
        return {};
    }

    shared::stopHereIfAsked ("revert-copy-before");

    // Through a temporary file too: the name Live is given never holds part of a copy.
    if (! copyFileReplacing (prepared, copy, "revert-copy"))
    {
        // The note stays here; AlignFileClaims::removeUnrecorded later clears it along with any
        // temporary the copy left.
        reports.appendRuntimeLog (
            "\nTELVA: could not place the reverted audio; using the protected original directly.");
        return {};
    }

    // Compares the copy with the facts recorded for the prepared file, not with that file as it is
    // now. A mismatch deletes the copy and, once it is gone, its note.
    if (! AudioFileFacts::matches (copy, record.prepared))
    {
        claims.drop (copy);
        reports.appendRuntimeLog (
            "\nTELVA: the reverted copy did not verify; using the protected original directly.");
        return {};
    }

    // Live plays it: writable by the user alone, whatever the umask let through.
    platform::keepWritableByOwnerOnly (copy.getFullPathName().toStdString());
    shared::stopHereIfAsked ("revert-copy-made");

    // The note is still in place at this point; it must be released once Live is given this path.
    return copy.getFullPathName();
}

// Exports the first Dub only, to the store's one aligned file, replacing an earlier export. A
// missing aligner needs no test before the render, since applyAlignedRender turns it into an error
// text.
bool AlignedFilePlacement::exportAlignedAudio (AlignmentEngineAdapter* aligner)
{
    reports.setStatus (StatusLevel::activity, "Exporting aligned audio...");
    const auto target = store.alignedFile();
    juce::String error;

    if (! target.getParentDirectory().createDirectory().wasOk())
        error = "TELVA cannot save the exported audio. Check free disk space, then try again.";

    // The error text doubles as the flag: if the folder could not be created, the render is
    // skipped and that text is reported below.
    if (error.isEmpty() && applyAlignedRender (aligner, target, error, 1, true))
    {
        reports.appendRuntimeLog ("\n\n--- Export ---\n"
                                  + (aligner != nullptr ? aligner->statusText() : juce::String())
                                  + "\nExported to " + target.getFullPathName());
        reports.refreshAlignIdleStatus();
        return true;
    }

    reports.appendRuntimeLog ("\n\nExport failed.\n" + error);
    reports.setProductProblem (
        "EXPORT",
        "TELVA could not export the aligned audio. Match in VocAlign, then try Export again.",
        error);
    return false;
}
} // namespace orvantide::align
