/*
 * Turns the callbacks and the store handed to an opening into two answers: which editor to use,
 * and which folder the session gets.
 */
#include "edit/opening/ClipOpeningServices.h"

#include "messages/FormatMessage.h"
#include "records/EditRecoveryStore.h"

namespace orvantide::edit
{
bool ClipOpeningServices::chooseEditor (plugins::IntegrationRecord& editor, juce::String& error) const
{
    const auto chosen = chosenEditor != nullptr ? chosenEditor() : std::nullopt;

    if (! chosen.has_value())
    {
        // An absent discoveryFinished counts as not finished, so the user then gets the searching
        // text and not the one for no editor.
        const bool finished = discoveryFinished != nullptr && discoveryFinished();
        error = messages::formatMessage (finished ? "edit-no-editor" : "edit-editors-searching");
        return false;
    }

    editor = *chosen;
    return true;
}

juce::File ClipOpeningServices::sessionFolderFor (const juce::String& sessionId,
                                                  const juce::String& lifecycleId,
                                                  const juce::String& requestId) const
{
    return records::EditRecoveryStore::folderNoOpenItemNames (
        store.editSessionsFolder(), store.editSessionFolder (sessionId, lifecycleId, requestId));
}
} // namespace orvantide::edit
