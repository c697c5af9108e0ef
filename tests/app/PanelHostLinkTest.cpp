// The floating panels driven from Live's side: a device that holds the lease sends panel events to
// the main window's bridge, and the panels' own report comes back to the device as a push.

#include "LinkedWindowFixture.h"
#include "panel/PanelSettingsFiles.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
using orvantide::panel::Product;
using orvtest::object;

bool isPanelHostPush (const juce::var& message) { return message["cmd"].toString() == "panelHost"; }

void keepSnapshot (juce::Component& component, const char* name)
{
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-host");
    folder.createDirectory();
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    juce::FileOutputStream stream (folder.getChildFile (name));
    if (stream.openedOk())
    {
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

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

    juce::var openTelva()
    {
        return send ("panelEvent",
                     object ({ { "panel", object ({ { "kind", "open" }, { "product", "align" } }) } }));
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
} // namespace

TEST_F (PanelsOn, LiveOpensTheTelvaPanelAndHearsItIsOpen)
{
    auto* host = window->getPanelHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->isEnabled());
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains ("Native panels: on."));

    ASSERT_TRUE ((bool) openTelva()["ok"]);

    ASSERT_TRUE (replyPort.isOpen());
    // The device's connection made the panel host send its state once already; the push that
    // follows the opening says the TELVA panel is open.
    auto pushed = nextPanelHostPush (5s);
    for (int more = 0; more < 3 && pushed.has_value() && ! (bool) (*pushed)["open"]["align"]; ++more)
        pushed = nextPanelHostPush (5s);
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
    keepSnapshot (host->content (Product::align)->component(), "telva-panel-open.png");
}

TEST_F (PanelsSwitchedOff, TheSettingsFileKeepsThePanelsOffAndQuiet)
{
    auto* host = window->getPanelHost();
    ASSERT_NE (host, nullptr);
    EXPECT_FALSE (host->isEnabled());
    EXPECT_EQ (host->window (Product::align), nullptr);
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "Native panels: off (native-panels.json says enabled false)."));

    ASSERT_TRUE ((bool) openTelva()["ok"]);
    ASSERT_TRUE (replyPort.isOpen());
    EXPECT_FALSE (nextPanelHostPush (1500ms).has_value());
}

TEST_F (PanelsOn, ALostDeviceIsToldToThePanelsOnlyOnceTheChangeInLiveSettled)
{
    auto* host = window->getPanelHost();
    ASSERT_NE (host, nullptr);
    window->refreshPanelsWhenIdle (true);
    ASSERT_EQ (host->getState().connection, orvantide::panel::connected);

    juce::String token, error;
    ASSERT_TRUE (window->getAlignGate().begin (AlignOperationGate::committing, "op-panels", token, error))
        << error;

    window->refreshPanelsWhenIdle (false);
    orvtest::runMessageLoopFor (1200ms);
    EXPECT_EQ (host->getState().connection, orvantide::panel::connected)
        << "while TELVA applies, the panels keep showing the device";

    // Once the Apply ended, the disconnection reaches the panels.
    window->getAlignGate().end (token);
    window->refreshPanelsWhenIdle (false);
    EXPECT_EQ (host->getState().connection, orvantide::panel::connectionLost);
}
