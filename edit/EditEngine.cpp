/*
 * Builds the core before the facade that refers to it and drops them in the opposite order, so the
 * facade's reference never dangles; resetting an empty engine does nothing.
 */
#include "edit/EditEngine.h"

namespace orvantide::edit
{
EditEngine::EditEngine (records::SharedTempoMap& tempoMap, const juce::File& dataFolder)
{
    make (tempoMap, dataFolder);
}

EditEngine::~EditEngine() { reset(); }

void EditEngine::make (records::SharedTempoMap& tempoMap, const juce::File& dataFolder)
{
    reset();
    core = std::make_unique<EditEngineCore> (tempoMap, dataFolder);
    facade = std::make_unique<EditModule> (*core);
}

void EditEngine::reset()
{
    facade.reset();
    core.reset();
}
} // namespace orvantide::edit
