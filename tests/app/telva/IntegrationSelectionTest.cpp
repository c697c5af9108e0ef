/*
 * Checks how aligner and editor choices are accepted, refused or rolled back. The fixture stands
 * in for the owner that IntegrationSelection calls back: it supplies the busy facts and the engine
 * adapter, and records each problem and event as text. Fake discovery holds the saved defaults,
 * while the bridge's runtime status shows which aligner is preferred and which is in use. A test
 * sets the facts or the adapter, makes a choice, then compares those records.
 */
#include "app/telva/IntegrationSelection.h"

#include "align/engine/BuiltInAlignAdapter.h"
#include "app/TestHooks.h"

#include "fakes/FakePluginDiscovery.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::live;

namespace
{
using orvantide::app::AlignChangeFacts;
using orvantide::app::IntegrationSelection;
namespace ids = integrationids;

// Ports come from the test hooks instead of from the defaults of the options.
LiveBridgeServer::Options unstartedPorts()
{
    const auto ports = testhooks::linkPorts();
    LiveBridgeServer::Options options;
    options.requestPort = ports.request;
    options.replyPort = ports.reply;
    return options;
}

// The selection gets this object as its owner together with the choices and the bridge, so it is
// declared last: everything it refers to is built before it and destroyed after it. A test changes
// facts or adapter between calls to alter what the owner's overrides answer.
struct IntegrationSelectionTest : public ::testing::Test, private IntegrationSelection::Owner
{
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    IntegrationChoices choices{ discovery, editorSearch };
    LiveBridgeServer bridge{ unstartedPorts() };
    orvantide::align::BuiltInAlignAdapter builtInAdapter;
    orvantide::align::AlignmentEngineAdapter* adapter = &builtInAdapter;
    AlignChangeFacts facts;
    juce::StringArray problems, events;
    IntegrationSelection selection{ *this, choices, bridge };

    AlignChangeFacts alignChangeFacts() override { return facts; }
    orvantide::align::AlignmentEngineAdapter* alignAdapter() override { return adapter; }
    void closeAlignerEditorAndResetSession() override { events.add ("reset"); }
    void
    setProductProblem (const juce::String& tag, const juce::String& text, const juce::String& detail) override
    {
        // Tag, text and detail are joined into one string, so a single comparison covers all three
        // and their order.
        problems.add (tag + ": " + text + " | " + detail);
    }
    void integrationsChanged (bool editChanged) override
    {
        events.add (editChanged ? "rebuilt+edit" : "rebuilt");
    }
    void pushAlignEngineState() override { events.add ("pushed"); }
    void rescanPlugins() override { events.add ("rescan"); }

    juce::String preferredAligner() const
    {
        // This is the aligner asked for. The status holds the one in use separately as
        // integrationId, and the two may differ.
        return juce::String (bridge.runtimeStatus().alignIntegration.preferredIntegrationId);
    }
};
} // namespace

TEST (AlignChangeBlockTest, EachStateHasItsCodeAndSentence)
{
    struct Case
    {
        AlignChangeFacts facts;
        std::uint8_t code;
        const char* text;
    };

    // The first three rows leave the later flags set, so they also fix the precedence: the first
    // flag beats the second, the second beats the third, and the third beats the gate state. Gate
    // state 9, which has no meaning of its own here, gives code 7 like an uncertain state, and 0
    // with no flag set blocks nothing and has no sentence.
    const Case cases[] = {
        { { true, true, true, 2 }, 7, "Integration change rejected while TELVA state is uncertain." },
        { { false, true, true, 2 }, 6, "Integration change rejected while TELVA recovery is pending." },
        { { false, false, true, 2 }, 2, "Integration change rejected while a third-party editor is open." },
        { { false, false, false, 1 },
          1,
          "Integration change rejected while Guide or Dub preparation is active." },
        { { false, false, false, 2 }, 3, "Integration change rejected while Align is active." },
        { { false, false, false, 3 }, 4, "Integration change rejected while Commit is active." },
        { { false, false, false, 4 }, 5, "Integration change rejected while Revert is active." },
        { { false, false, false, 9 }, 7, "Integration change rejected while TELVA state is uncertain." },
        { { false, false, false, 0 }, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto code = orvantide::app::alignChangeBlockCode (c.facts);
        EXPECT_EQ (code, c.code) << c.text;
        EXPECT_EQ (orvantide::app::alignIntegrationChangeBlocker (code), juce::String (c.text));
    }

    // No row above yields 42. An unknown code still gets a general refusal, not the empty text
    // that means free to change.
    EXPECT_EQ (orvantide::app::alignIntegrationChangeBlocker (42),
               "Integration change rejected while TELVA is busy.");
}

TEST_F (IntegrationSelectionTest, ChoosingAnAlignerWhileTelvaAlignsIsRefusedAndOnlySavesTheDefault)
{
    discovery.finishRunWith ({});
    facts.gateState = 2; // aligning

    juce::String message;
    EXPECT_FALSE (selection.selectAlignIntegration (ids::builtInEngine, message));
    EXPECT_EQ (message, "Integration change rejected while Align is active.");

    // The same choice made as a default is not refused: it is saved and published as preferred,
    // and the switch waits. That is why no problem is recorded below.
    selection.selectAlignDefault (ids::builtInEngine);
    EXPECT_EQ (discovery.productDefault (0), ids::builtInEngine) << "the default is saved";
    EXPECT_EQ (preferredAligner(), ids::builtInEngine);
    EXPECT_NE (juce::String (bridge.runtimeStatus().alignIntegration.integrationId), ids::builtInEngine)
        << "the adapter keeps its integration while TELVA aligns";
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (IntegrationSelectionTest, TheBuiltInEngineNeedsNoFinishedDiscoveryAndIsAcknowledged)
{
    juce::String message;
    EXPECT_FALSE (selection.selectAlignIntegration (ids::vocAlignPro, message));
    EXPECT_EQ (message, "Wait for plugin discovery to finish before selecting an integration.");

    // The built-in engine is accepted while discovery is still unfinished, which was the reason
    // for refusing the other aligner just above.
    EXPECT_TRUE (selection.selectAlignIntegration (ids::builtInEngine, message)) << message;
    EXPECT_EQ (juce::String (bridge.runtimeStatus().alignIntegration.integrationId), ids::builtInEngine);

    // Discovery is now finished but found nothing, so the refusal changes from waiting to choosing
    // an installed aligner.
    discovery.finishRunWith ({});
    EXPECT_FALSE (selection.selectAlignIntegration (ids::vocAlignPro, message));
    EXPECT_EQ (message, "Choose an installed VocAlign integration; untested versions remain clearly marked.");

    adapter = nullptr;
    EXPECT_FALSE (selection.selectAlignIntegration (ids::builtInEngine, message));
    EXPECT_EQ (message, "TELVA engine adapter is unavailable.");
}

TEST_F (IntegrationSelectionTest, AFailedSwitchPutsThePreviousDefaultBack)
{
    discovery.finishRunWith ({});
    // Writing the slot directly sets the previous default without running a selection.
    // productDefault (0) reads the same slot.
    discovery.defaults[0] = ids::builtInEngine;
    adapter = nullptr; // the switch is not tried without an adapter: saved only
    selection.selectAlignDefault (ids::vocAlignPro);
    EXPECT_EQ (discovery.productDefault (0), ids::vocAlignPro);

    adapter = &builtInAdapter;
    // The call above saved another aligner, so the slot is set again to give the rollback a known
    // value to return to.
    discovery.defaults[0] = ids::builtInEngine;
    selection.selectAlignDefault (ids::vocAlign7); // not installed: the switch fails
    EXPECT_EQ (discovery.productDefault (0), ids::builtInEngine);
    EXPECT_EQ (preferredAligner(), ids::builtInEngine);
    // One problem in total also shows that the saved-only choice without an adapter reported none.
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].startsWith ("TELVA-DEFAULT-ACTIVATE: Choose an installed VocAlign integration"));
}

TEST_F (IntegrationSelectionTest, EditorAndLocationChoicesAreIdleOnly)
{
    discovery.finishRunWith ({});
    facts.alignerEditorVisible = true;

    selection.selectEditEditor ("integration.celemony.melodyne.vst3");
    selection.useAutomaticPluginLocation (ids::vocAlignPro);
    EXPECT_EQ (
        problems,
        juce::StringArray ({ "KIVO-DEFAULT-BUSY: Integration change rejected while a third-party editor is "
                             "open. | KIVO editor selection is idle-only.",
                             "PLUGIN-AUTOMATIC-BUSY: Integration change rejected while a third-party editor "
                             "is open. | Automatic-location reset is idle-only." }));
    EXPECT_TRUE (discovery.automaticLocations.isEmpty());

    problems.clear();
    // Fresh facts clear the visible editor, so the same reset that was refused above now reaches
    // discovery and asks for a rescan.
    facts = {};
    selection.useAutomaticPluginLocation (ids::vocAlignPro);
    EXPECT_EQ (discovery.automaticLocations, juce::StringArray ({ ids::vocAlignPro }));
    EXPECT_TRUE (events.contains ("rescan"));

    selection.selectEditEditor ("ara.nobody.gone");
    EXPECT_EQ (
        problems,
        juce::StringArray ({ "KIVO-DEFAULT: That editor is no longer available. | That editor is no longer "
                             "available." }));
}
