#pragma once

#include "ara/port/AraFactory.h"
#include "ara/port/AraTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvantide::ara::edit_ara
{
class EditDocument;
class EditModelUpdateController;

/** The state of the wait for the plug-in's analysis, kept by the edit engine; reset before
    each open. */
struct AnalysisWait
{
    std::uint32_t startMs = 0;
    std::int32_t polls = 0;
    /** -1 until a poll sees the analysis complete, then the polls made since. */
    std::int32_t stablePolls = -1;
    bool everIncomplete = false;
};

/** Waits for the plug-in's analysis of a session's sources: polled by the edit engine, it lets
    the plug-in deliver its model updates each time and trusts a complete analysis only once
    it stayed complete for stablePolls polls. [message thread] */
class AnalysisWatch
{
public:
    /** Polls before a seen-complete analysis is trusted. */
    static constexpr int stablePolls = 15;

    /** Watches the sources of the open session's document; without one (nullptr) there is
        nothing to wait for. The factory lists the content types to wait for. */
    AnalysisWatch (EditDocument* document,
                   const araport::AraFactoryWrapper& factory,
                   std::vector<araport::AudioSourceRef> sources);

    /** One step of the wait (about every 20 ms); true when it is over. */
    bool poll (AnalysisWait& wait);

    /** Whether the plug-in reports every analysable content of every source as analysed. */
    bool isComplete() const;

    /** The outcome of the wait, in one sentence. */
    static juce::String report (const AnalysisWait& wait,
                                std::uint32_t limitMs,
                                const EditModelUpdateController* updates,
                                const juce::String& pluginName);

private:
    EditDocument* const document;
    const araport::AraFactoryWrapper& factory;
    const std::vector<araport::AudioSourceRef> sources;
};
} // namespace orvantide::ara::edit_ara
