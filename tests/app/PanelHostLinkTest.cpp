// The floating panels driven from Live's side: a device that holds the lease sends panel events to
// the main window's bridge, and the panels' own report comes back to the device as a push.

#include "LinkedWindowFixture.h"
#include "WindowTestSupport.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "panel/PageDump.h"
#include "panel/PanelContent.h"
#include "panel/PanelSettingsFiles.h"
#include "support/JsonBuilders.h"
#include "support/PanelPointer.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
using orvantide::panel::Product;
using orvtest::object;

bool isPanelHostPush (const juce::var& message) { return message["cmd"].toString() == "panelHost"; }

struct PanelHostLink : public orvtest::LinkedWindowFixture
{
    PanelHostLink()
        : LinkedWindowFixture ("panel-device", "p", 10s)
    {
    }

    /** Live's side hears the program's pushes on the reply port. */
    orvsim::UdpEndpoint replyPort{ ports.reply };

    /** The next "panelHost" push, while the message loop runs. */
    std::optional<juce::var> nextPanelHostPush (std::chrono::milliseconds limit)
    {
        std::optional<juce::var> pushed;
        orvtest::runMessageLoopUntil (
            [&] { return (pushed = replyPort.waitFor (isPanelHostPush, 0ms)).has_value(); }, limit);
        return pushed;
    }

    /** Takes the "panelHost" pushes in the order they came until one says whether the TELVA
        panel is open as expected. */
    std::optional<juce::var> panelHostPushWithTelvaOpen (bool open, std::chrono::milliseconds limit)
    {
        std::optional<juce::var> found;
        orvtest::runMessageLoopUntil (
            [&]
            {
                while (auto pushed = replyPort.waitFor (isPanelHostPush, 0ms))
                    if ((bool) (*pushed)["open"]["align"] == open)
                    {
                        found = pushed;
                        return true;
                    }
                return false;
            },
            limit);
        return found;
    }

    juce::var openTelva()
    {
        return send ("panelEvent",
                     object ({ { "panel", object ({ { "kind", "open" }, { "product", "align" } }) } }));
    }

    /** Live's side sends the TELVA view. */
    juce::var sendTelvaView (const char* viewJson)
    {
        return send ("panelEvent",
                     object ({ { "panel",
                                 object ({ { "kind", "view" },
                                           { "product", "align" },
                                           { "view", juce::JSON::parse (viewJson) } }) } }));
    }

    /** The next push of a command, while the message loop runs. */
    std::optional<juce::var> nextPush (const char* command, std::chrono::milliseconds limit)
    {
        std::optional<juce::var> pushed;
        const auto matches = [command] (const juce::var& m) { return m["cmd"].toString() == command; };
        orvtest::runMessageLoopUntil ([&] { return (pushed = replyPort.waitFor (matches, 0ms)).has_value(); },
                                      limit);
        return pushed;
    }

    /** Clicks the middle of the first region of the panel with this id and argument. */
    static bool
    clickRegion (orvantide::panel::PanelContent& panel, const juce::String& id, const juce::String& arg)
    {
        for (const auto& region : panel.pointerRegions())
            if (region.id == id && region.arg == arg)
            {
                orvtest::clickAt (panel, region.area().getCentre());
                return true;
            }

        return false;
    }
};

struct PanelsSwitchedOff : public PanelHostLink
{
    void SetUp() override
    {
        ASSERT_TRUE (home.settingsFolder().createDirectory());
        ASSERT_TRUE (home.settingsFolder()
                         .getChildFile (orvantide::panel::settingsfiles::enabledFileName)
                         .replaceWithText (R"({"enabled": false})"));
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};

struct PanelsOn : public PanelHostLink
{
    void SetUp() override
    {
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};

/** TELVA's workflow is a fake: the test says when an Apply runs. */
struct PanelsOnWithFakeWorkflows : public PanelHostLink
{
    orvtest::FakeLiveWorkflows* fake = nullptr;

    void SetUp() override
    {
        orvtest::FakeLiveWorkflows::standIn (standIns, fake);
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};

/** Sync Vx is installed and chosen as the TELVA default, so the program aligns in it. */
struct PanelsWithSyncVx : public PanelHostLink
{
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;

    void SetUp() override
    {
        discovery.finishRunWith (
            { orvtest::installedIntegration (orvantide::app::integrationids::syncVx,
                                             0,
                                             orvantide::plugins::IntegrationState::supported,
                                             "Sync Vx") });
        discovery.defaults[0] = orvantide::app::integrationids::syncVx;
        useFakeDiscovery (discovery, editorSearch);
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
        device->startRenewing (200ms, 1000);
    }

    /** The TELVA panel once it shows the screen of the view Live's side sent. */
    orvantide::panel::PanelContent* showTelva (const char* viewJson, orvantide::panel::AlignScreen screen)
    {
        auto* host = panelHost();
        auto* telva = dynamic_cast<orvantide::panel::PanelContent*> (host->content (Product::align));
        const auto reply = sendTelvaView (viewJson);

        if (telva == nullptr || ! (bool) reply["ok"]
            || ! orvtest::runMessageLoopUntil ([&] { return telva->alignView().screen == screen; }, 5s))
            return nullptr;

        return telva;
    }
};

/** The page's Blocks as text: every label and plain text in it. */
juce::String pageText (const orvantide::panel::PanelContent& panel)
{
    return juce::JSON::toString (orvantide::panel::pageToJson (panel.page()), true);
}
} // namespace

TEST_F (PanelsOn, LiveOpensTheTelvaPanelAndHearsItIsOpen)
{
    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->isEnabled());
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains ("Native panels: on."));

    ASSERT_TRUE ((bool) openTelva()["ok"]);

    // The device's lease makes the panels read Live as connected, which they may report first.
    ASSERT_TRUE (replyPort.isOpen());
    const auto pushed = panelHostPushWithTelvaOpen (true, 5s);
    ASSERT_TRUE (pushed.has_value());
    EXPECT_TRUE ((bool) (*pushed)["enabled"]);
    EXPECT_FALSE ((bool) (*pushed)["open"]["edit"]);
    EXPECT_TRUE ((bool) (*pushed)["open"]["align"]);
    EXPECT_TRUE ((bool) (*pushed)["push"]);

    auto* telva = host->window (Product::align);
    ASSERT_NE (telva, nullptr);
    EXPECT_NE (telva->nativeHandle(), nullptr) << "the TELVA panel is a top-level window of its own";

    // Live is not in front here, so the panel stays hidden; it is not shown on this shared test
    // desktop, where other tests click at their own windows. Its content is kept as a picture.
    EXPECT_FALSE (telva->isVisible());
    EXPECT_TRUE (orvtest::keepSnapshot (
        host->content (Product::align)->component(), "panel-host", "telva-panel-open.png"));
}

TEST_F (PanelsSwitchedOff, TheSettingsFileKeepsThePanelsOffAndQuiet)
{
    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    EXPECT_FALSE (host->isEnabled());
    EXPECT_EQ (host->window (Product::align), nullptr);
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "Native panels: off (native-panels.json says enabled false)."));

    ASSERT_TRUE ((bool) openTelva()["ok"]);
    ASSERT_TRUE (replyPort.isOpen());
    EXPECT_FALSE (nextPanelHostPush (1500ms).has_value());
}

TEST_F (PanelsOnWithFakeWorkflows, ALostDeviceIsToldToThePanelsOnlyOnceTheChangeInLiveSettled)
{
    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    window->refreshPanelsWhenIdle (true);
    ASSERT_EQ (host->getState().connection, orvantide::panel::connected);

    juce::String token, error;
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::committing, "op-panels", token, error))
        << error;

    // The retry asks the lease again a second later: the device still holds it, so the retry
    // stops there. A timer of the retry's interval started after it ticks after it.
    window->refreshPanelsWhenIdle (false);
    ASSERT_TRUE (orvtest::runTimerTicks (1000ms, 1));
    EXPECT_EQ (host->getState().connection, orvantide::panel::connected)
        << "while TELVA applies, the panels keep showing the device";

    // Once the Apply ended, the disconnection reaches the panels.
    fake->operationGate().end (token);
    window->refreshPanelsWhenIdle (false);
    EXPECT_EQ (host->getState().connection, orvantide::panel::connectionLost);
}

namespace
{
const char* const guideAndDubs = R"({"screen": "dubs", "engine": "VocAlign 7",
    "guide": {"track": "Lead Vox", "part": "Verse 1", "duration": "0:32", "clips": 1},
    "dubs": [{"track": "Double L", "duration": "0:31"}, {"track": "Double R", "duration": "0:32"},
             {"track": "Harmony", "duration": "0:30", "ticked": false}]})";

/** A view of each TELVA screen, Guide and Dubs first. */
const std::pair<const char*, const char*> telvaScreens[] = {
    { "guide-and-dubs", guideAndDubs },
    { "empty", R"({"screen": "empty"})" },
    { "finding", R"({"screen": "finding", "guide": {"track": "Lead Vox", "part": "Verse 1"}})" },
    { "aligning", R"({"screen": "aligning", "engine": "VocAlign 7", "guide": {"track": "Lead Vox"},
                      "dubs": [{"track": "Double L"}, {"track": "Double R"}]})" },
    { "aligned", R"({"screen": "aligned", "engine": "VocAlign 7", "guide": {"track": "Lead Vox"},
                     "dubs": [{"track": "Double L"}, {"track": "Double R"}]})" },
    { "applying", R"({"screen": "applying", "dubs": [{"track": "Double L"}, {"track": "Double R"}]})" },
    { "applied", R"({"screen": "applied", "dubs": [{"track": "Double L"}, {"track": "Double R"}]})" },
    { "reverted", R"({"screen": "reverted", "dubs": [{"track": "Double L"}]})" },
};
} // namespace

TEST_F (PanelsOn, TheTelvaPanelShowsLivesViewAndItsClicksReachLive)
{
    using orvantide::panel::PanelContent;
    device->startRenewing (200ms, 1000); // the test takes longer than one lease
    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return host->getState().connection == 1; }, 5s))
        << "the device holds the lease, so the panels read Live as connected";
    ASSERT_TRUE ((bool) openTelva()["ok"]);
    ASSERT_TRUE ((bool) sendTelvaView (guideAndDubs)["ok"]);

    auto* telva = dynamic_cast<PanelContent*> (host->content (Product::align));
    ASSERT_NE (telva, nullptr);
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return telva->alignView().screen == orvantide::panel::AlignScreen::dubs; }, 5s));
    ASSERT_TRUE (panelHostPushWithTelvaOpen (true, 5s).has_value());

    // The close region at (398, 9), 28 units square.
    orvtest::clickAt (*telva, { 398.0f + 14.0f, 9.0f + 14.0f });
    const auto closed = panelHostPushWithTelvaOpen (false, 5s);
    ASSERT_TRUE (closed.has_value());
    EXPECT_FALSE ((bool) (*closed)["open"]["edit"]);
    EXPECT_FALSE ((bool) (*closed)["open"]["align"]);
    EXPECT_FALSE (host->isPanelVisible (Product::align));

    // The dark look, chosen in the panel's settings: the gear, the look's drop-down, "Dark".
    ASSERT_TRUE ((bool) openTelva()["ok"]);
    orvtest::clickAt (*telva, { 364.0f + 14.0f, 9.0f + 14.0f });
    ASSERT_TRUE (telva->uiState().settingsOpen);
    ASSERT_TRUE (clickRegion (*telva, "settingsMenu", "look"));
    ASSERT_TRUE (clickRegion (*telva, "pref", "look:dark"));
    const auto preferences =
        home.settingsFolder().getChildFile (orvantide::panel::settingsfiles::preferencesFileName);
    EXPECT_TRUE (preferences.loadFileAsString().contains ("\"look\": \"dark\""))
        << preferences.loadFileAsString();
    EXPECT_EQ (telva->theme(), orvantide::panel::darkPanelPalette());

    // Back on the list, a press on the second Dub's row ticks it off and tells Live.
    orvtest::clickAt (*telva, { 364.0f + 14.0f, 9.0f + 14.0f });
    ASSERT_FALSE (telva->uiState().settingsOpen);
    ASSERT_TRUE (clickRegion (*telva, "alignTickDub", "1"));
    const auto action = nextPush ("panelAction", 5s);
    ASSERT_TRUE (action.has_value());
    EXPECT_EQ ((*action)["action"].toString(), "alignTickDub");
    EXPECT_EQ ((*action)["arg"].toString(), "1");
    EXPECT_TRUE ((bool) (*action)["push"]);

    // Every TELVA screen in the three looks, kept as pictures. They are taken on a clock of the
    // test's own, moved past the page's fade (and the done mark's drawing on the applied screen)
    // in place of waiting for it.
    auto seconds = std::make_shared<double> (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    telva->clock = [seconds] { return *seconds; };

    for (const auto* look : { "live", "light", "dark" })
    {
        telva->localClick ("pref", juce::String ("look:") + look);

        for (const auto& [name, view] : telvaScreens)
        {
            const auto before = host->panelEventCount();
            const auto reply = sendTelvaView (view);
            ASSERT_TRUE ((bool) reply["ok"]) << name << " " << juce::JSON::toString (reply, true);
            ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return host->panelEventCount() > before; }, 5s));
            telva->setSize (440, telva->preferredHeight());
            *seconds += juce::String (name) == "applied" ? 0.8 : 0.3;
            EXPECT_TRUE (orvtest::keepSnapshot (
                *telva, "panel-content", juce::String ("telva-") + name + "-" + look + ".png"));
        }
    }
}

TEST_F (PanelsWithSyncVx, TheTelvaPanelNamesTheAlignerInUseNotLivesWord)
{
    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return host->getState().connection == 1; }, 5s));
    ASSERT_TRUE ((bool) openTelva()["ok"]);

    // Live's side still says "VocAlign"; the panel names the program's aligner.
    auto* telva = showTelva (R"({"screen": "dubs", "engine": "VocAlign",
        "guide": {"track": "Lead Vox", "part": "Verse 1"},
        "dubs": [{"track": "Double L"}, {"track": "Double R"}]})",
                             orvantide::panel::AlignScreen::dubs);
    ASSERT_NE (telva, nullptr);
    EXPECT_EQ (telva->alignView().engine, "Sync Vx");
    EXPECT_TRUE (pageText (*telva).contains ("Align 2 Dubs in Sync Vx")) << pageText (*telva);
    EXPECT_FALSE (pageText (*telva).contains ("VocAlign"));
    telva->setSize (440, telva->preferredHeight());
    orvtest::runMessageLoopUntil ([&] { return ! telva->isAnimating(); }, 2s); // past the page's fade
    EXPECT_TRUE (orvtest::keepSnapshot (*telva, "panel-content", "telva-dubs-sync-vx.png"));

    // The aligning screen's bars keep moving: its picture is taken on a clock of the test's own,
    // moved past the page's fade.
    auto seconds = std::make_shared<double> (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    telva->clock = [seconds] { return *seconds; };
    telva = showTelva (R"({"screen": "aligning", "engine": "VocAlign", "guide": {"track": "Lead Vox"},
        "dubs": [{"track": "Double L"}, {"track": "Double R"}]})",
                       orvantide::panel::AlignScreen::aligning);
    ASSERT_NE (telva, nullptr);
    const auto lining = pageText (*telva);
    EXPECT_TRUE (lining.contains ("Sync is lining up 2 Dubs to the Guide")) << lining;
    EXPECT_TRUE (lining.contains ("Show Sync")) << lining;
    telva->setSize (440, telva->preferredHeight());
    *seconds += 0.3;
    EXPECT_TRUE (orvtest::keepSnapshot (*telva, "panel-content", "telva-aligning-sync-vx.png"));
}
