/*
 * Answers window and menu queries from public fields that a test may change at any point. A window
 * from findLiveWindows carries a process id, and readEditMenu and postMenuCommand look it up
 * again, so a process removed in between makes both come back without effect on the menu. Posting
 * Consolidate's id does the work before the call returns, so the next reading already shows the
 * new Undo title. All processes share the one menu, and nothing is locked, so use from several
 * threads needs outside ordering.
 */
#pragma once

#include "platform/LiveWindowAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace orvtest
{
/** A scriptable Live for the Edit menu driver: the running Live processes, one Edit menu with
    items that have titles, ids and enabled states, an Undo title that changes when Consolidate
    runs, and a Consolidate that writes a WAV file into the Set's folder. `beforeReading` runs
    before every menu reading (with the count of readings so far), so a test can change Live
    between the driver's two readings. */
class FakeLiveWindows final : public orvantide::platform::ILiveWindowAccess
{
public:
    struct Process
    {
        uint32_t id = 4242;
        std::string executableName = "Ableton Live 12 Suite.exe";
        uint64_t startTime = 133000000000000000ull;
        bool hasMenuBar = true;
        bool visible = true;
    };

    struct MenuItem
    {
        std::string title;
        uint32_t id = 0;
        bool enabled = true;
    };

    std::vector<Process> processes{ Process{} };
    bool menuBarHasEdit = true; // false: Live runs in another language
    std::vector<MenuItem> editMenu{ { "Undo Rename Clip", 101, true },
                                    { "Redo", 102, false },
                                    { "Consolidate", 140, true },
                                    { "Consolidate Time to New Scene", 141, true } };
    // Equals the default process id, so the default process is in front; a test that changes one
    // has to change the other.
    uint32_t foregroundProcess = 4242;
    bool refusePosts = false;

    /** Where Consolidate writes its file; none when empty. */
    juce::File setFolder;
    int consolidatedFrames = 4800;
    juce::File lastConsolidatedFile;

    std::function<void (int readingsSoFar)> beforeReading;
    int readings = 0;
    std::vector<uint32_t> postedCommands;

    orvantide::platform::LiveWindowSet findLiveWindows() override
    {
        orvantide::platform::LiveWindowSet set;

        for (const auto& process : processes)
        {
            // A process that fails one of these checks is left out altogether, so it does not add
            // to the number of running Lives either.
            if (! process.visible || ! process.hasMenuBar
                || ! orvantide::platform::isLiveExecutableName (process.executableName))
                continue;

            // Only the first match supplies the window, while each match adds its id, so a caller
            // can tell that several are running. The made-up handles are derived from the id (4242
            // gives 0x2092 and 0x3092); the menu bar must not be 0, which readEditMenu takes as no
            // menu.
            if (set.processIds.empty())
                set.first = { process.id, 0x1000u + process.id, 0x2000u + process.id };

            set.processIds.push_back (process.id);
        }

        return set;
    }

    orvantide::platform::EditMenuReading readEditMenu (const orvantide::platform::LiveWindow& window) override
    {
        // Runs before the menu is looked at, so its changes show in this very reading. It receives
        // 0 at the first reading and 1 at the second.
        if (beforeReading)
            beforeReading (readings);

        // Counted before the checks below, so a reading that finds no menu counts too.
        ++readings;
        orvantide::platform::EditMenuReading reading;

        if (window.menuBar == 0 || ! menuBarHasEdit || editMenu.empty()
            || findProcess (window.processId) == nullptr)
            return reading;

        reading.menuRead = true;
        // Set once the menu is known to be readable, to tell a menu without an Undo item from one
        // that could not be read.
        reading.undoState = orvantide::platform::UndoMenuState::noItem;
        bool consolidateSeen = false;
        bool undoSeen = false;

        for (const auto& item : editMenu)
        {
            // A prefix test in which the first match wins: "Consolidate Time to New Scene" also
            // begins this way and is passed over only because it comes later in the list.
            if (! consolidateSeen && item.title.rfind ("Consolidate", 0) == 0)
            {
                consolidateSeen = true;
                reading.consolidateCommandId = item.id;
                reading.consolidateEnabled = item.enabled;
                reading.consolidateTitle = item.title;
            }
            else if (! undoSeen && item.title.rfind ("Undo", 0) == 0)
            {
                undoSeen = true;
                reading.undoState = orvantide::platform::UndoMenuState::itemPresent;
                reading.undoEnabled = item.enabled;
                reading.undoTitle = item.title;
            }
        }

        return reading;
    }

    std::string processExecutableName (uint32_t processId) override
    {
        const auto* process = findProcess (processId);
        return process != nullptr ? process->executableName : std::string();
    }

    uint64_t processStartTime (uint32_t processId) override
    {
        const auto* process = findProcess (processId);
        return process != nullptr ? process->startTime : 0;
    }

    bool ownsForegroundWindow (uint32_t processId) override { return processId == foregroundProcess; }

    bool postMenuCommand (const orvantide::platform::LiveWindow& window, uint32_t commandId) override
    {
        // A refused command is not recorded, so postedCommands holds just those that were
        // accepted.
        if (refusePosts || findProcess (window.processId) == nullptr)
            return false;

        postedCommands.push_back (commandId);

        // The id is looked up at posting time, so a test may renumber the item between reading and
        // posting.
        if (commandId == consolidateId())
            runConsolidate();

        return true;
    }

    /** The Undo item's title, as a later change in Live would set it. */
    void setUndoTitle (const std::string& title, bool enabled = true)
    {
        for (auto& item : editMenu)
        {
            if (item.title.rfind ("Undo", 0) == 0)
            {
                item.title = title;
                item.enabled = enabled;
                return;
            }
        }

        // With no Undo item to rename, one is added at the top under the id the default menu uses
        // for it.
        editMenu.insert (editMenu.begin(), MenuItem{ title, 101, enabled });
    }

    // The pointer leads into editMenu and is lost once the list grows, as when setUndoTitle adds
    // an item.
    MenuItem* findItem (const std::string& prefix)
    {
        for (auto& item : editMenu)
            if (item.title.rfind (prefix, 0) == 0)
                return &item;
        return nullptr;
    }

private:
    const Process* findProcess (uint32_t processId) const
    {
        for (const auto& process : processes)
            if (process.id == processId)
                return &process;
        return nullptr;
    }

    uint32_t consolidateId()
    {
        auto* item = findItem ("Consolidate");
        return item != nullptr ? item->id : 0;
    }

    void runConsolidate()
    {
        // Done before the folder check, so a test without a folder sees Undo change while no file
        // appears.
        setUndoTitle ("Undo Consolidate\tCtrl+J");

        if (setFolder == juce::File())
            return;

        auto folder =
            setFolder.getChildFile ("Samples").getChildFile ("Processed").getChildFile ("Consolidate");
        folder.createDirectory();
        // Picks an unused name, so consolidating again leaves the earlier file in place.
        lastConsolidatedFile = folder.getNonexistentChildFile ("Clip [consolidated]", ".wav", false);

        juce::AudioBuffer<float> audio (1, consolidatedFrames);

        // A quiet sine, so the file is neither silent nor clipped: 0.05 radians a frame is about
        // 382 Hz at 48000 Hz, and the default 4800 frames last 0.1 s.
        for (int i = 0; i < consolidatedFrames; ++i)
            audio.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (lastConsolidatedFile.createOutputStream().release(), 48000.0, 1, 16, {}, 0));

        // The writer is destroyed on return, which completes and closes the WAV, so the file can
        // be read as soon as postMenuCommand returns.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, consolidatedFrames);
    }
};
} // namespace orvtest
