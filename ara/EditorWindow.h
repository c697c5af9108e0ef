#pragma once

#include "ara/EditorHolder.h"
#include "platform/SpaceKeyWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace orvantide::ara
{
class EditorWindowOwner;

/** The KIVO editor window: the plug-in's editor under its bar, titled after the plug-in. It
    remembers where the user had it when it goes, unless it is minimised or goes within 3 s of
    opening. The Space key plays or stops as the bar's play button does, and never reaches the
    plug-in's editor. [message thread] */
class EditorWindow final : public juce::DocumentWindow
{
public:
    /** The millisecond counter the window times its opening by; juce::Time's when empty. */
    using Clock = std::function<std::uint32_t()>;

    EditorWindow (const juce::String& title,
                  EditorWindowOwner& owner,
                  std::unique_ptr<juce::AudioProcessorEditor> editor,
                  const juce::File& positionsFile,
                  const juce::String& pluginName,
                  Clock clock = {});
    ~EditorWindow() override;

    EditorHolder& holder() const { return *holderComponent; }

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr std::uint32_t rememberAfterMs = 3000;

private:
    EditorWindowOwner& owner;
    EditorHolder* holderComponent = nullptr;
    const juce::File positionsFile;
    const juce::String pluginName;
    const Clock clock;
    const std::uint32_t createdMs;
    std::unique_ptr<platform::SpaceKeyWatcher> spaceKeys;
};
} // namespace orvantide::ara
