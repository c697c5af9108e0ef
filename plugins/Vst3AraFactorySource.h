#pragma once

#include "ara/port/AraFactory.h"

namespace orvantide::plugins
{
/** Creates ARA factories from VST3 modules: loads the module into this process, finds the
    class of category "ARA Main Factory Class" whose name is the description's name, and asks
    it for its factory. The answer arrives before createAraFactoryAsync returns.

    The plug-in's code runs in this process. [scan thread] */
class Vst3AraFactorySource final : public araport::IAraFactorySource
{
public:
    void createAraFactoryAsync (const juce::PluginDescription& description,
                                std::function<void (araport::AraFactoryResult)> callback) override;
};
} // namespace orvantide::plugins
