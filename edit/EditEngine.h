#pragma once

#include "edit/EditEngineCore.h"
#include "edit/EditModule.h"
#include "records/SharedTempoMap.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::edit
{
/** The KIVO edit engine as its owner holds it: the engine's pieces (EditEngineCore) and the
    facade over them (EditModule), made together and gone together, the facade first. -> and *
    reach the facade; none is held until make(). [message thread] */
class EditEngine
{
public:
    EditEngine() = default;
    EditEngine (records::SharedTempoMap& tempoMap, const juce::File& dataFolder);
    ~EditEngine();

    /** A new engine in place of the one held, which goes first. The tempo map outlives the
        engine; the data folder as EditEngineCore takes it. */
    void make (records::SharedTempoMap& tempoMap, const juce::File& dataFolder);

    /** Lets the engine go: the facade, then the pieces. */
    void reset();

    EditModule* operator->() const { return facade.get(); }
    EditModule& operator*() const { return *facade; }
    EditModule* get() const { return facade.get(); }

    /** The engine's pieces, for the assembly that hands them to their users. */
    EditEngineCore& pieces() const { return *core; }

private:
    std::unique_ptr<EditEngineCore> core;
    std::unique_ptr<EditModule> facade;

    JUCE_DECLARE_NON_COPYABLE (EditEngine)
};
} // namespace orvantide::edit
