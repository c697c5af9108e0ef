/*
 * Finds the VST3 bundles that hold an ARA editor and keeps them in lists that are saved as JSON in
 * the data folder. A search walks the folders, drops what is to be skipped, probes the rest,
 * partly side by side, and merges the results under one lock; a single plug-in can also be added
 * by hand. The lock guards the data folder and the three lists but is not held while plug-ins are
 * probed, so readers need not wait for a search. Methods whose names end in "Locked" expect the
 * caller to hold it.
 */
#include "plugins/AraEditorSearch.h"

#include "platform/RealPath.h"
#include "plugins/Vst3Probe.h"
#include "records/FileReplacement.h"
#include "records/JsonValue.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace orvantide::records;

namespace orvantide::plugins
{
namespace
{
    constexpr const char* listFileName = "ara-editors.json";
    constexpr const char* inProcessMarkerName = "ara-search-in-progress.txt";
    constexpr const char* notSavedText = "The list of ARA editors could not be saved.";
    // 4,194,304 bytes; a larger file is not read at all and the lists start empty.
    constexpr juce::int64 listFileLimit = 4 * 1024 * 1024;

    // Keeps only the letters a to z and the digits, so "Pitch-Edit 2" becomes "pitchedit2". Names
    // that differ just in case, spaces or punctuation get the same key, and a name without such
    // characters gets an empty one.
    juce::String keyOf (const juce::String& text)
    {
        juce::String key;

        for (auto c : text.toLowerCase())
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                key += juce::String::charToString (c);

        return key;
    }

    // Drops only spaces, hyphens and underscores, so "Voc-Align 5" becomes "vocalign5" and other
    // characters stay.
    juce::String squeezed (const juce::String& text) { return text.toLowerCase().removeCharacters (" -_"); }

    juce::String comparable (const juce::String& path)
    {
        return path.toLowerCase().replaceCharacter ('\\', '/');
    }

    /** Equal to, inside, or holding the other path, letter case aside. */
    bool overlaps (const juce::String& a, const juce::String& b)
    {
        // Trailing slashes go first and one is added for the prefix tests, so "/p/Foo" covers
        // "/p/Foo/A.vst3" but not "/p/FooBar.vst3".
        const auto x = comparable (a).trimCharactersAtEnd ("/");
        const auto y = comparable (b).trimCharactersAtEnd ("/");
        return x == y || x.startsWith (y + "/") || y.startsWith (x + "/");
    }

    juce::String realPathOf (const juce::File& file)
    {
        return juce::String::fromUTF8 (platform::realPathOf (file.getFullPathName().toStdString()).c_str());
    }

    /** The real path of a folder; the folder itself when the system gives none and it is no link
        (a link that cannot be resolved leads nowhere the walk may go). */
    juce::File realFolderOf (const juce::File& folder)
    {
        if (const auto real = realPathOf (folder); real.isNotEmpty())
            return juce::File (real);

        return folder.isDirectory() && ! folder.isSymbolicLink() ? folder : juce::File();
    }

    /** A bundle of the walk: the path it is listed under, and the real path that tells it apart. */
    struct FoundBundle
    {
        juce::File file;
        juce::String realPath;
    };

    /** The walk of the VST3 folders: every folder is walked once and every bundle listed once, by
        their real paths, so a bundle reached again through a link gets no second verdict. A link
        to a folder is followed only to a place inside the VST3 folder being walked, and what lies
        there is listed under its path in that folder; a VST3 folder that is itself a link is
        walked where it leads, under the path it was given by. */
    class BundleWalk
    {
    public:
        // May be called for several folders in turn. The sets of walked folders and listed bundles
        // last across the calls, so a place that two given folders share is listed under the one
        // walked first.
        void walk (const juce::File& vst3Folder, int depth)
        {
            const auto real = realFolderOf (vst3Folder);

            if (real == juce::File() || ! real.isDirectory())
                return;

            // Both roots are set before the visit: the real one bounds where links may lead, the
            // given one supplies the path under which bundles are listed.
            givenRoot = vst3Folder;
            realRoot = real;
            visit (realRoot, depth);
        }

        std::vector<FoundBundle> bundles;

    private:
        void visit (const juce::File& realFolder, int depth)
        {
            // Entered in the set before its entries are read, which stops a link that leads back
            // up from looping.
            if (! walkedFolders.insert (realFolder.getFullPathName()).second)
                return;

            // The listing itself follows no links; each folder entry is resolved below, where its
            // target can be checked first.
            for (const auto& entry : realFolder.findChildFiles (
                     juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            {
                // Tested before the folder case, so a bundle folder is listed and not walked into,
                // and a plug-in that is a single file is listed too.
                if (entry.getFileName().endsWithIgnoreCase (".vst3"))
                {
                    add (entry);
                }
                else if (depth > 0 && entry.isDirectory())
                {
                    const auto real = realFolderOf (entry);

                    // The depth falls by one per level: started with 3, the walk lists bundles up
                    // to three folders below the VST3 folder.
                    if (real != juce::File() && (real == realRoot || real.isAChildOf (realRoot)))
                        visit (real, depth - 1);
                }
            }
        }

        void add (const juce::File& entry)
        {
            auto real = realPathOf (entry);

            if (real.isEmpty()) // a link that leads nowhere: itself
                real = entry.getFullPathName();

            // Turns the path back into the given one: if /home/u/.vst3 leads to /data/vst3, then
            // /data/vst3/A/X.vst3 is listed as /home/u/.vst3/A/X.vst3.
            if (listedBundles.insert (real).second)
                bundles.push_back ({ givenRoot.getChildFile (entry.getRelativePathFrom (realRoot)), real });
        }

        juce::File givenRoot, realRoot;
        std::set<juce::String> walkedFolders, listedBundles;
    };

    // The member names must match those recordFrom reads, or the saved entries are dropped on the
    // next load. The returned var takes over the object and frees it.
    juce::var recordObject (const AraEditorRecord& record)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", record.id);
        object->setProperty ("name", record.name);
        object->setProperty ("vendor", record.vendor);
        object->setProperty ("version", record.version);
        object->setProperty ("path", record.path);
        object->setProperty ("araClass", record.araClass);
        object->setProperty ("manual", record.manual);
        return juce::var (object);
    }

    // A missing member and one that is not a string both read as empty, which leaves recordFrom to
    // decide whether the entry can do without it.
    juce::String memberText (const JsonValue& object, const char* key)
    {
        const auto* value = object.member (key);
        return value != nullptr && value->kind == JsonValue::Kind::string
                   ? juce::String::fromUTF8 (value->text.c_str())
                   : juce::String();
    }

    std::optional<AraEditorRecord> recordFrom (const JsonValue& object)
    {
        if (object.kind != JsonValue::Kind::object)
            return std::nullopt;

        AraEditorRecord record;
        record.id = memberText (object, "id");
        record.name = memberText (object, "name");
        record.vendor = memberText (object, "vendor");
        record.version = memberText (object, "version");
        record.path = memberText (object, "path");
        record.araClass = memberText (object, "araClass");
        const auto* manual = object.member ("manual");
        record.manual = manual != nullptr && manual->kind == JsonValue::Kind::boolean && manual->boolean;

        // These three are required; an entry without a name, vendor or version is still kept.
        if (record.id.isEmpty() || record.path.isEmpty() || record.araClass.isEmpty())
            return std::nullopt;

        return record;
    }

    bool hasId (const std::vector<AraEditorRecord>& records, const juce::String& id)
    {
        return std::any_of (
            records.begin(), records.end(), [&id] (const AraEditorRecord& r) { return r.id == id; });
    }

    // True only on a JUCE thread that was asked to stop; on a thread JUCE did not start the answer
    // is false, so a search there runs to its end.
    bool threadAskedToEnd() { return juce::Thread::currentThreadShouldExit(); }

    // Paths are compared exactly, letter case included, and keep the order in which they came.
    void addOnce (std::vector<juce::String>& paths, const juce::String& path)
    {
        if (std::find (paths.begin(), paths.end(), path) == paths.end())
            paths.push_back (path);
    }
} // namespace

AraEditorSearch::AraEditorSearch()
    : AraEditorSearch (std::make_shared<orvantide::plugins::ProbeProgramInspector>())
{
}

AraEditorSearch::AraEditorSearch (std::shared_ptr<orvantide::plugins::IModuleInspector> inspectorIn)
    : inspector (std::move (inspectorIn))
{
}

AraEditorSearch::~AraEditorSearch() = default;

// Either text is enough: a plug-in counts as an aligner when its name or its ARA class holds one
// of the words, however it is spaced or hyphenated.
bool AraEditorSearch::isAlignerName (const juce::String& name, const juce::String& araClass)
{
    for (const auto& text : { squeezed (name), squeezed (araClass) })
        if (text.contains ("syncvx") || text.contains ("vocalign") || text.contains ("revoice"))
            return true;

    return false;
}

AraEditorRecord AraEditorSearch::makeRecord (const ProbeResult& result, const juce::String& path, bool manual)
{
    AraEditorRecord record;
    record.name = result.name.isNotEmpty() ? result.name : juce::File (path).getFileNameWithoutExtension();
    record.vendor = result.vendor;
    record.version = result.version;
    record.araClass = result.araClass;
    record.path = path;
    record.manual = manual;
    // Made of vendor and name alone, so a moved or updated plug-in keeps its id: "Acme Audio" and
    // "Pitch 2" give "ara.acmeaudio.pitch2". Two bundles with the same vendor and name therefore
    // count as one editor.
    record.id = "ara." + keyOf (record.vendor) + "." + keyOf (record.name);
    return record;
}

// Without a data folder this is the empty File, for which nothing is loaded and saveLocked reports
// failure.
juce::File AraEditorSearch::fileLocked() const
{
    return dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile (listFileName);
}

void AraEditorSearch::setDataFolder (const juce::File& folder)
{
    const juce::ScopedLock guard (lock);
    dataFolder = folder;
    // Cleared before the file is looked at, so nothing of the former folder stays when the new one
    // has no readable list.
    editorList.clear();
    alignerList.clear();
    crashed.clear();

    const auto file = fileLocked();

    if (! file.existsAsFile() || file.getSize() > listFileLimit)
        return;

    const auto document = JsonValue::parseDocument (file.loadFileAsString().toStdString());

    if (! document || document->kind != JsonValue::Kind::object)
        return;

    // Entries are sorted anew by name and class: one saved as an editor that isAlignerName
    // recognises goes to the aligners.
    if (const auto* list = document->member ("editors");
        list != nullptr && list->kind == JsonValue::Kind::array)
        for (const auto& element : list->elements)
            if (auto record = recordFrom (element))
                (isAlignerName (record->name, record->araClass) ? alignerList : editorList)
                    .push_back (*record);

    // Read after the editors, so an aligner already moved over from there is not listed twice.
    if (const auto* list = document->member ("alignment");
        list != nullptr && list->kind == JsonValue::Kind::array)
        for (const auto& element : list->elements)
            if (auto record = recordFrom (element); record && ! hasId (alignerList, record->id))
                alignerList.push_back (*record);

    if (const auto* list = document->member ("crashed");
        list != nullptr && list->kind == JsonValue::Kind::array)
        for (const auto& element : list->elements)
            if (element.kind == JsonValue::Kind::string && ! element.text.empty())
                addOnce (crashed, juce::String::fromUTF8 (element.text.c_str()));
}

bool AraEditorSearch::saveLocked() const
{
    const auto file = fileLocked();

    if (file == juce::File())
        return false;

    juce::Array<juce::var> editorsArray, crashedArray, alignersArray;

    for (const auto& record : editorList)
        editorsArray.add (recordObject (record));

    for (const auto& path : crashed)
        crashedArray.add (path);

    for (const auto& record : alignerList)
        alignersArray.add (recordObject (record));

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("editors", editorsArray);
    root->setProperty ("crashed", crashedArray);
    root->setProperty ("alignment", alignersArray);

    // Line ends are first brought to a single form; replacing "\n" straight away would turn an
    // existing "\r\n" into "\r\r\n".
    const auto text =
        juce::JSON::toString (juce::var (root), false).replace ("\r\n", "\n").replace ("\n", "\r\n");

    // The folder is made only when there is something to save.
    if (! dataFolder.isDirectory() && ! dataFolder.createDirectory().wasOk())
        return false;

    return replaceFileText (file, text);
}

// Hands out a copy made under the lock, so the caller can go through it while a search replaces
// the list.
std::vector<AraEditorRecord> AraEditorSearch::editors() const
{
    const juce::ScopedLock guard (lock);
    return editorList;
}

std::vector<AraEditorRecord> AraEditorSearch::alignerEntries() const
{
    const juce::ScopedLock guard (lock);
    return alignerList;
}

std::vector<juce::String> AraEditorSearch::crashedPaths() const
{
    const juce::ScopedLock guard (lock);
    return crashed;
}

std::optional<AraEditorRecord> AraEditorSearch::findEditor (const juce::String& id) const
{
    const juce::ScopedLock guard (lock);

    for (const auto& record : editorList)
        if (record.id == id)
            return record;

    return std::nullopt;
}

// True only when an entry was removed and the file was written. An unknown id leaves the file
// alone; after a failed save the entry is gone from memory all the same.
bool AraEditorSearch::removeEditor (const juce::String& id)
{
    const juce::ScopedLock guard (lock);
    const auto before = editorList.size();
    editorList.erase (std::remove_if (editorList.begin(),
                                      editorList.end(),
                                      [&id] (const AraEditorRecord& r) { return r.id == id; }),
                      editorList.end());
    return editorList.size() != before && saveLocked();
}

// Asks in order of cost and risk: the bundle's own description first, which runs none of its code,
// then the inspector. Having no inspector is reported apart from a failed probe, since it says
// nothing against the plug-in. Either flag may be null, and a flag is written only on the path
// that concerns it.
std::optional<ProbeResult>
AraEditorSearch::probeCandidate (const juce::String& path, bool* failed, bool* notInspected)
{
    auto moduleInfo = ModuleInfoStatus::none;

    if (auto info = readModuleInfo (path, &moduleInfo))
        return info;

    // A bundle whose own description is hostile (a FIFO, a huge or a deeply nested file) is no
    // plug-in to load.
    if (moduleInfo == ModuleInfoStatus::refused)
        return std::nullopt;

    if (! inspector->canInspect())
    {
        if (notInspected != nullptr)
            *notInspected = true;

        return std::nullopt;
    }

    // The inspector needs a variable to write to even when the caller did not ask for the flag.
    bool probeFailed = false;
    auto result = inspector->probe (path, probeFailed);

    if (failed != nullptr)
        *failed = probeFailed;

    return result;
}

AraEditorSearch::Outcome AraEditorSearch::search (const std::vector<juce::File>& folders,
                                                  const std::vector<juce::String>& skipPaths,
                                                  const Progress& progress)
{
    Outcome outcome;
    std::vector<juce::String> knownCrashed;

    {
        // A marker left by an in-process probe of an earlier version names a plug-in that
        // brought the program down.
        const juce::ScopedLock guard (lock);

        if (dataFolder != juce::File())
        {
            const auto marker = dataFolder.getChildFile (inProcessMarkerName);

            if (marker.existsAsFile())
            {
                if (const auto path = marker.loadFileAsString().trim(); path.isNotEmpty())
                    addOnce (crashed, path);

                marker.deleteFile();
                // Written at once, so the entry lasts even if this search is cut short and saves
                // nothing more.
                saveLocked();
            }
        }

        // A copy, so that the choice of candidates below needs no lock.
        knownCrashed = crashed;
    }

    BundleWalk walk;

    // The order of the folders matters: a bundle reachable from two of them gets the path of the
    // first.
    for (const auto& folder : folders)
        walk.walk (folder, 3);

    auto& bundles = walk.bundles;
    // Folder listings come in no set order. Sorting makes the results repeatable and settles which
    // of two bundles with the same id is kept.
    std::sort (bundles.begin(),
               bundles.end(),
               [] (const FoundBundle& a, const FoundBundle& b)
               { return a.file.getFullPathName().compareIgnoreCase (b.file.getFullPathName()) < 0; });

    // A skipped path is matched by its real path too: discovery may have found the bundle through
    // another folder that leads to the same place.
    std::vector<std::pair<juce::String, juce::String>> skipped;

    for (const auto& path : skipPaths)
        if (path.isNotEmpty())
            skipped.emplace_back (
                path, juce::File::isAbsolutePath (path) ? realPathOf (juce::File (path)) : juce::String());

    std::vector<juce::String> candidates;

    for (const auto& bundle : bundles)
    {
        const auto path = bundle.file.getFullPathName();
        const auto isSkipped = [&bundle, &path] (const std::pair<juce::String, juce::String>& skip)
        {
            return overlaps (path, skip.first)
                   || (skip.second.isNotEmpty() && overlaps (bundle.realPath, skip.second));
        };

        if (std::any_of (skipped.begin(), skipped.end(), isSkipped)
            || bundle.file.getFileName().startsWithIgnoreCase ("Orvantide"))
            continue;

        // A plug-in whose probe failed before is reported as skipped and not tried again.
        if (std::find (knownCrashed.begin(), knownCrashed.end(), path) != knownCrashed.end())
            outcome.skipped.push_back (path);
        else
            candidates.push_back (path);
    }

    // Counts only the bundles that will be probed, so progress can reach this number.
    outcome.candidates = static_cast<int> (candidates.size());

    if (progress)
        progress (0, outcome.candidates);

    // One per candidate. Each job writes to its own slot only and the vector is not resized once
    // jobs run, so the slots need no lock.
    struct Slot
    {
        std::optional<ProbeResult> result;
        bool failed = false;
        bool notInspected = false;
    };

    std::vector<Slot> slots (candidates.size());
    std::atomic<int> done{ 0 };

    const auto probeOne = [&] (std::size_t index)
    {
        auto& slot = slots[index];
        slot.result = probeCandidate (candidates[index], &slot.failed, &slot.notInspected);
        // The count comes from the atomic step itself, so no two jobs report the same one. The
        // callback runs on the pool's threads, possibly at the same time and out of order.
        const auto count = ++done;

        if (progress)
            progress (count, outcome.candidates);
    };

    // Without an inspector only descriptions are read, and with one candidate there is nothing to
    // share out; both run on the calling thread.
    if (inspector->canInspect() && candidates.size() > 1)
    {
        // Each probe is a child process of its own, so they may run side by side.
        juce::ThreadPool pool (juce::jmax (1, juce::SystemStats::getNumCpus()));

        for (std::size_t index = 0; index < candidates.size(); ++index)
            pool.addJob ([&probeOne, index] { probeOne (index); });

        // When the program quits meanwhile, the jobs are asked to end: each kills its probe.
        while (pool.getNumJobs() > 0)
        {
            if (threadAskedToEnd())
                pool.removeAllJobs (true, 2000);
            else
                juce::Thread::sleep (50);
        }
    }
    else
    {
        for (std::size_t index = 0; index < candidates.size() && ! threadAskedToEnd(); ++index)
            probeOne (index);
    }

    // A search cut short by the end of the program changes neither the lists nor the file: the
    // probes it stopped say nothing of their plug-ins.
    if (threadAskedToEnd())
        return outcome;

    std::vector<AraEditorRecord> newEditors, newAligners;

    // Goes by candidate order and not by the order in which probes ended, so the outcome does not
    // depend on timing.
    for (std::size_t index = 0; index < candidates.size(); ++index)
    {
        const auto& slot = slots[index];

        if (slot.notInspected)
        {
            outcome.skipped.push_back (candidates[index]);
            outcome.notInspectedReason =
                orvantide::plugins::inspectionFailureText (orvantide::plugins::InspectionEnd::noProbeProgram);
        }
        else if (slot.failed)
        {
            outcome.crashed.push_back (candidates[index]);
            // Held for this one entry only. The candidate joins the lasting list, so the next
            // search leaves it out.
            const juce::ScopedLock guard (lock);
            addOnce (crashed, candidates[index]);
        }
        else if (slot.result && slot.result->araClass.isNotEmpty())
        {
            auto record = makeRecord (*slot.result, candidates[index], false);
            auto& list = isAlignerName (record.name, record.araClass) ? newAligners : newEditors;

            // The first bundle in sorted order keeps the id; a later one with the same vendor and
            // name is dropped.
            if (! hasId (list, record.id))
                list.push_back (std::move (record));
        }
    }

    // Held from here to the end, so no reader sees one new list beside an old one and the file
    // matches both.
    const juce::ScopedLock guard (lock);
    std::vector<AraEditorRecord> merged;

    // Read only now, so an editor added or removed by hand during the search is respected.
    // Hand-added entries go first and win over a found one with the same id; other old entries
    // stay only if they were found again.
    for (const auto& record : editorList)
        if (record.manual)
            merged.push_back (record);

    for (auto& record : newEditors)
        if (! hasId (merged, record.id))
            merged.push_back (record);

    editorList = std::move (merged);
    alignerList = std::move (newAligners);
    // Counts what the search found, including an editor whose id a hand-added entry already holds.
    outcome.editorsFound = static_cast<int> (newEditors.size());

    // The new lists stay in use for this run even when they could not be written.
    if (! saveLocked())
        outcome.error = notSavedText;

    return outcome;
}

bool AraEditorSearch::addEditorByHand (const juce::String& path,
                                       juce::String& message,
                                       AraEditorRecord* added)
{
    message.clear();
    // A relative path becomes the empty File and is refused below with the same message as a path
    // that does not exist.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (file == juce::File() || ! file.exists() || ! file.getFileExtension().equalsIgnoreCase (".vst3"))
    {
        message = "Choose a .vst3 plug-in.";
        return false;
    }

    bool notInspected = false;
    // Passes no failure flag: a plug-in that fails here gets a message but is not put on the
    // crashed list, so a later search may still try it.
    const auto result = probeCandidate (file.getFullPathName(), nullptr, &notInspected);

    if (! result)
    {
        message = notInspected ? orvantide::plugins::inspectionFailureText (
                      orvantide::plugins::InspectionEnd::noProbeProgram)
                               : juce::String ("This plug-in could not be read.");
        return false;
    }

    if (result->araClass.isEmpty())
    {
        message = "This plug-in isn't an editor KIVO can open.";
        return false;
    }

    if (isAlignerName (result->name, result->araClass))
    {
        message = result->name + " lines up timing; it isn't an editor, so KIVO can't open it.";
        return false;
    }

    // Marked as added by hand, which is what keeps it through later searches.
    const auto record = makeRecord (*result, file.getFullPathName(), true);
    const juce::ScopedLock guard (lock);
    // An entry with the same id gives way, so adding a plug-in again updates its path and turns a
    // found entry into a hand-added one.
    editorList.erase (std::remove_if (editorList.begin(),
                                      editorList.end(),
                                      [&record] (const AraEditorRecord& r) { return r.id == record.id; }),
                      editorList.end());
    editorList.push_back (record);

    // Filled before the save, so the caller gets the record even when writing fails and the result
    // is false.
    if (added != nullptr)
        *added = record;

    if (! saveLocked())
    {
        message = notSavedText;
        return false;
    }

    return true;
}
} // namespace orvantide::plugins
