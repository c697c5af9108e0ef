// The smaller KIVO actions through the main window, as Live's device sends them: the editor
// list and the Set's editor, and the session status, answered over the bridge.

#include "LinkedWindowFixture.h"
#include "app/SessionEditorChoice.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using orvtest::object;

namespace
{
struct EditSessionActionsLink : public orvtest::LinkedWindowFixture
{
    EditSessionActionsLink()
        : LinkedWindowFixture ("kivo-actions-device", "k", 10s)
    {
    }

    void SetUp() override
    {
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};
} // namespace

TEST_F (EditSessionActionsLink, TheEditorListAndTheSetsEditorAreAnsweredFromTheWindow)
{
    const auto list = send ("editEditors");
    EXPECT_TRUE ((bool) list["ok"]) << juce::JSON::toString (list);
    EXPECT_TRUE (list.hasProperty ("editors")) << juce::JSON::toString (list);

    // An editor this computer does not have: the Set goes back to the default editor.
    const auto unknown = send ("editSelectEditor", object ({ { "integrationId", "ara.not.here" } }));
    EXPECT_FALSE ((bool) unknown["ok"]);
    EXPECT_EQ (unknown["error"].toString(), orvantide::app::SessionEditorChoice::notReadyText);

    // Blanks are the default editor.
    const auto blank = send ("editSelectEditor", object ({ { "integrationId", "  " } }));
    EXPECT_TRUE ((bool) blank["ok"]) << juce::JSON::toString (blank);
}

TEST_F (EditSessionActionsLink, TheSessionStatusWithoutClipsSaysWhatToDoAndTheBridgeState)
{
    const auto status = send ("editSessionStatus");
    EXPECT_FALSE ((bool) status["ok"]);
    EXPECT_EQ (status["error"].toString(), "Choose clips on the KIVO panel first.");
    EXPECT_EQ (status["state"].toString(), "dry");
    EXPECT_FALSE (status.hasProperty ("editTracks"));
}
