#pragma once

#include "edit/EditModule.h"

#include <memory>

namespace orvtest
{
/** A KIVO edit engine for a test: its pieces and the facade over them, made together and gone
    together (the facade first, as the program lets them go). Reads like the owning pointer the
    tests held before: -> and * reach the facade, reset ends both. */
class EditEngineUnderTest
{
public:
    EditEngineUnderTest() = default;

    EditEngineUnderTest (orvantide::records::SharedTempoMap& tempoMap, const juce::File& dataFolder)
    {
        makeAnew (tempoMap, dataFolder);
    }

    /** A new engine in place of the one held (which goes first). */
    void makeAnew (orvantide::records::SharedTempoMap& tempoMap, const juce::File& dataFolder)
    {
        reset();
        core = std::make_unique<orvantide::edit::EditEngineCore> (tempoMap, dataFolder);
        facade = std::make_unique<orvantide::edit::EditModule> (*core);
    }

    ~EditEngineUnderTest() { reset(); }

    orvantide::edit::EditModule* operator->() const { return facade.get(); }
    orvantide::edit::EditModule& operator*() const { return *facade; }
    orvantide::edit::EditModule* get() const { return facade.get(); }

    /** The engine's pieces, as the program's assembly hands them out. */
    orvantide::edit::EditEngineCore& pieces() const { return *core; }

    void reset()
    {
        facade.reset();
        core.reset();
    }

private:
    std::unique_ptr<orvantide::edit::EditEngineCore> core;
    std::unique_ptr<orvantide::edit::EditModule> facade;
};
} // namespace orvtest
