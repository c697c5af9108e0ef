#pragma once

#include "ara/EditAraHost.h"
#include "edit/opening/ClipWarpTimeMap.h"
#include "live/BridgeRecords.h"
#include "plugins/IntegrationRecord.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvantide::edit
{
class EditModule;
class SessionOpening;

/** What the KIVO openings (ClipOpening for one clip, ClipsOpening for several) ask of the
    program around them. Every function may be empty (and is, unless given); the one-clip
    opening uses neither the held-clip check nor the several-clip notes. */
struct ClipOpeningServices
{
    EditModule& engine;
    /** The engine's openings, which the steps on the message thread drive. */
    SessionOpening& openings;
    /** The engine's ARA host, for the editor's name, its verdict on a clip and its log lines. */
    const ara::EditAraHost& host;
    const records::SessionStore& store;
    records::SharedTempoMap& tempoMap;

    /** The KIVO editor the user chose, if any. [request thread] */
    std::function<std::optional<plugins::IntegrationRecord>()> chosenEditor{};

    /** Plug-in discovery has finished its run. [request thread] */
    std::function<bool()> discoveryFinished{};

    /** A line for the runtime log. [any thread] */
    std::function<void (const juce::String&)> log{};

    /** When the clip is a take of the open TELVA session (of that session id): true with the
        user text. [request thread] */
    std::function<bool (const juce::String&, const bridge::LiveClip&, juce::String&)> clipIsAlignTake{};

    /** When a clip at that place (track index, start and length in beats) has unfinished
        changes: true with the user text. [request thread] */
    std::function<bool (int, double, double, juce::String&)> heldClip{};

    /** Before the engine opens a session: the clip history service is dropped. [message thread] */
    std::function<void()> sessionOpening{};

    /** A session was finished: the quit warning about unapplied edits is cleared. [message thread] */
    std::function<void()> sessionFinished{};

    /** A session with a warped clip opened or got one: the panels' note on split clips,
        once. [message thread] */
    std::function<void()> warpedClipOpened{};

    /** A warped clip's warp markers with the weak, crowded ones left out (the source is the
        clip's audio file); without it the markers stay as Live sent them. [request thread] */
    std::function<std::vector<std::pair<double, double>> (const ClipWarpWindow&, const juce::File&)>
        thinBeatPoints{};

    /** A file-lane session (TELVA inside KIVO) opened: its run starts. [message thread] */
    std::function<void()> alignSessionOpened{};

    /** Writes the line to the runtime log, when there is one. [any thread] */
    void writeLog (const juce::String& line) const
    {
        if (log != nullptr)
            log (line);
    }

    /** The editor the user chose; without one, false with the user's text, which says whether
        discovery is still searching. [request thread] */
    bool chooseEditor (plugins::IntegrationRecord& editor, juce::String& error) const;

    /** The folder of an opening's session: sessions/edit/<session id>-<lifecycle id>-<request
        id>, never a name an open KIVO record holds. */
    juce::File sessionFolderFor (const juce::String& sessionId,
                                 const juce::String& lifecycleId,
                                 const juce::String& requestId) const;
};
} // namespace orvantide::edit
