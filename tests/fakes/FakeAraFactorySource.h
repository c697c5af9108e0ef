#pragma once

#include "ara/port/AraFactory.h"

#include <optional>
#include <vector>

namespace orvtest
{
/** Hands out a planted ARA factory description, or none with an error text, and records what
    it was asked for. With answerLate set it keeps the callback and answers only when told. */
class FakeAraFactorySource final : public orvantide::araport::IAraFactorySource
{
public:
    /** Plants a factory with these texts (kept alive by this object). */
    void plantFactory (juce::String name, juce::String manufacturer, juce::String version)
    {
        texts = { name.toStdString(), manufacturer.toStdString(), version.toStdString() };
        description = orvantide::araport::FactoryDescription{ sizeof (orvantide::araport::FactoryDescription),
                                                              3,
                                                              3,
                                                              "org.orvantide.fake",
                                                              texts[0].c_str(),
                                                              texts[1].c_str(),
                                                              "",
                                                              texts[2].c_str() };
    }

    void plantFailure (juce::String errorText)
    {
        description.reset();
        error = std::move (errorText);
    }

    void createAraFactoryAsync (const juce::PluginDescription& requested,
                                std::function<void (orvantide::araport::AraFactoryResult)> callback) override
    {
        requests.push_back (requested);

        if (answerLate)
            pendingCallback = std::move (callback);
        else
            callback (makeResult());
    }

    void answerNow()
    {
        if (pendingCallback)
            std::exchange (pendingCallback, nullptr) (makeResult());
    }

    bool answerLate = false;
    std::vector<juce::PluginDescription> requests;

private:
    orvantide::araport::AraFactoryResult makeResult() const
    {
        if (! description)
            return { {}, error };

        // Shares nothing it must free: the texts belong to this object.
        return { orvantide::araport::AraFactoryWrapper (
                     std::shared_ptr<const orvantide::araport::FactoryDescription> (&*description,
                                                                                    [] (auto*) {})),
                 {} };
    }

    std::vector<std::string> texts;
    std::optional<orvantide::araport::FactoryDescription> description;
    juce::String error;
    std::function<void (orvantide::araport::AraFactoryResult)> pendingCallback;
};
} // namespace orvtest
