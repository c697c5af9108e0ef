#pragma once

#include "live/IScriptLink.h"
#include "live/LiveScriptLink.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace orvtest
{
/** A control-surface script whose answers a test sets, with the requests it was asked: by
    default it is not connected and answers nothing but undo boundaries. Set the answers
    before the code under test asks; the counters and requests may be read at any time. */
class FakeScriptLink : public orvantide::live::IScriptLink
{
public:
    struct BridgesRequest
    {
        juce::Array<int> tracks;
        juce::StringArray names;
        int trackCount = 0;
    };

    struct TempoRequest
    {
        double toBeat = 0.0;
        int track = -1;
        double startBeat = 0.0;
    };

    std::atomic<int> undoBoundaries{ 0 };
    juce::var bridgesAnswer;
    orvantide::live::TempoMapRead tempoAnswer;
    orvantide::live::ScriptStatus status;

    bool undoBoundary (int) override { return ++undoBoundaries > 0; }

    juce::var
    addBridges (const juce::Array<int>& tracks, const juce::StringArray& names, int trackCount, int) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        bridgesRequests.push_back ({ tracks, names, trackCount });
        return bridgesAnswer;
    }

    orvantide::live::TempoMapRead readTempoMap (double toBeat, int track, double startBeat, int) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        tempoRequests.push_back ({ toBeat, track, startBeat });
        return tempoAnswer;
    }

    orvantide::live::ScriptStatus currentStatus() const override { return status; }

    std::vector<BridgesRequest> bridgesAsked() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return bridgesRequests;
    }

    std::vector<TempoRequest> tempoAsked() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return tempoRequests;
    }

private:
    mutable std::mutex lock;
    std::vector<BridgesRequest> bridgesRequests;
    std::vector<TempoRequest> tempoRequests;
};
} // namespace orvtest
