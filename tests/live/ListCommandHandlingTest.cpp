// The TELVA list commands as the bridge server serves them: checks, the hand-off of the changed
// list to the main window for preparation, and the wait for finishPreparation.

#include "live/LiveBridgeServer.h"

#include "sim/SimLease.h"
#include "support/JsonBuilders.h"
#include "support/LiveClipBuilder.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <future>

using namespace orvantide::live;

using namespace std::chrono_literals;

namespace
{
constexpr const char* runId = "helper-0123456789abcdef0123456789abcdef";
// The reply when no matching finishPreparation arrives before the preparation timeout runs out.
const juce::String notConfirmed =
    "TELVA could not confirm the prepared audio. Set the clip again, then retry.";

using orvtest::object;

/** The device's clip on track index 0 with the given file path (empty: a clip without a file). */
juce::var
clip (const juce::String& name, bool arrangement = true, const juce::String& path = "/audio/take.wav")
{
    auto clip = orvtest::deviceClip (name, 0, arrangement);
    clip.getDynamicObject()->setProperty ("filePath", path);
    return clip;
}

// Copies of what the session handler was given, so that a test can look at them, or hand the list
// back late, after the request has ended.
struct Handed
{
    orvantide::bridge::CommandRequest request;
    orvantide::bridge::LiveSession list;
};

// The server is not started here; requests go straight into handleDatagram. A list command blocks
// its thread until its preparation is finished, stopped or timed out, so serve has to run it
// beside the message loop.
class ListCommandHandling : public ::testing::Test
{
protected:
    ListCommandHandling()
    {
        LiveBridgeServer::Options options;
        options.requestPort = 0;
        options.replyPort = 0;
        // Short, so that a preparation nobody finishes is given up well inside the ten seconds
        // that serve allows for a reply.
        options.preparationTimeoutMs = 400;
        server = std::make_unique<LiveBridgeServer> (options);
        server->resetRuntimeStatus (runId);
        // The reports arrive through the message loop, so reported is complete only after the
        // posted messages have run, as serve sees to before it returns.
        server->setErrorHandler ([this] (const juce::String& text, auto) { reported.add (text); });
        server->setSessionHandler (
            [this] (const orvantide::bridge::CommandRequest& request,
                    const orvantide::bridge::LiveSession& list)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                handed.push_back ({ request, list });

                // Without a prepare callback nothing finishes the preparation, and the command
                // waits until its timeout.
                if (prepare)
                    prepare (request, list);
            });
    }

    ~ListCommandHandling() override
    {
        // The stop ends any wait first. The messages still queued are then run while reported,
        // handed and prepare exist: the handlers use them, and they are destroyed before the
        // server.
        server->stop();
        EXPECT_TRUE (orvtest::runPostedMessages());
    }

    /** Serves one request on a thread of its own, as the bridge's request thread does, while
        the test thread runs the message loop for the posted preparation. */
    juce::var serve (const std::string& command, const juce::var& extra, const std::string& id = "r1")
    {
        // Calling handleDatagram on the test thread would block the very message loop that the
        // preparation is posted to, and the wait could end only by its timeout. The text is copied
        // into the thread's own lambda.
        auto reply =
            std::async (std::launch::async,
                        [this, text = orvsim::deviceRequestText (command, id, runId, "device-1", extra)]
                        { return server->handleDatagram (juce::String::fromUTF8 (text.c_str())).json; });

        EXPECT_TRUE (orvtest::runMessageLoopUntil (
            [&] { return reply.wait_for (0ms) == std::future_status::ready; }, 10s));
        // Reports may still be queued when the reply is ready; running them here lets a test read
        // reported right after serve.
        EXPECT_TRUE (orvtest::runPostedMessages());
        return juce::JSON::parse (reply.get());
    }

    /** Makes every preparation succeed with the list as handed and the text. */
    void prepareWith (bool ok, const juce::String& text)
    {
        // Finishes within the session handler's own call and repeats the request's id, command and
        // session, which have to match the waiting command. With ok false the same list is handed
        // over as a failure.
        prepare = [this, ok, text] (const orvantide::bridge::CommandRequest& request,
                                    const orvantide::bridge::LiveSession& list)
        { server->finishPreparation (request.id, request.cmd, request.sessionId, list, ok, text); };
    }

    std::unique_ptr<LiveBridgeServer> server;
    juce::StringArray reported;
    std::vector<Handed> handed;
    std::function<void (const orvantide::bridge::CommandRequest&, const orvantide::bridge::LiveSession&)>
        prepare;
};
} // namespace

TEST_F (ListCommandHandling, RefusalsAnswerAtOnceAndAreReported)
{
    // Puts a Guide without a Dub into session s1, so that the cases below have a list to be
    // refused against and to get back unchanged.
    prepareWith (true, "Guide set. Now set a dub.");
    ASSERT_TRUE (
        (bool) serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", clip ("Guide") } }))["ok"]);
    // This empties the texts but not the server's own count, so the later comparison with the
    // number of cases also shows that the successful setGuide added no report.
    reported.clear();

    struct Case
    {
        std::string command;
        juce::var extra;
        juce::String error;
    };

    // The cases go through missing session, empty name, wrong view, empty path, no clips, one bad
    // clip of two, no first Dub, another session and a Dub number past the list. In setDubs, clip
    // B is not an Arrangement clip, and that refuses the whole batch although A is good.
    const Case cases[] = {
        { "setDub", object ({ { "clip", clip ("Dub") } }), "sessionId is required." },
        { "setDub", object ({ { "sessionId", "s1" }, { "clip", clip ("") } }), "clip.name is required." },
        { "setDub",
          object ({ { "sessionId", "s1" }, { "clip", clip ("Dub", false) } }),
          "Arrangement View only. Select an Arrangement audio clip." },
        { "addDub",
          object ({ { "sessionId", "s1" }, { "clip", clip ("Dub", true, "") } }),
          "clip.filePath is required. Use an audio clip that exists on disk." },
        { "addDubs",
          object ({ { "sessionId", "s1" }, { "clips", juce::Array<juce::var>() } }),
          "Tick at least one clip, then add the Dubs." },
        { "setDubs",
          object ({ { "sessionId", "s1" },
                    { "clips", juce::Array<juce::var>{ clip ("A"), clip ("B", false) } } }),
          "Arrangement View only. Select an Arrangement audio clip." },
        { "addDub",
          object ({ { "sessionId", "s1" }, { "clip", clip ("Dub") } }),
          "Set the Guide first, then add the Dubs." },
        { "clearGuide",
          object ({ { "sessionId", "s2" } }),
          "This TELVA list is out of date. Set the Guide again before clearing a clip." },
        { "clearDub",
          object ({ { "sessionId", "s1" }, { "dubNumber", 3 } }),
          "This TELVA list is out of date. Set the Guide again before clearing a clip." },
    };

    for (const auto& c : cases)
    {
        const auto reply = serve (c.command, c.extra);
        EXPECT_FALSE ((bool) reply["ok"]) << c.command;
        EXPECT_EQ (reply["error"].toString(), c.error) << c.command;
        EXPECT_EQ (reply["session"]["guide"]["name"].toString(), "Guide") << "the unchanged list is reported";
    }

    // Every refusal is counted; those that come while one is on its way are folded into it.
    EXPECT_EQ (server->reportCount(), std::size (cases));
    EXPECT_GE (reported.size(), 1);
    // The one entry is the setGuide from the start of the test.
    EXPECT_EQ (handed.size(), 1u) << "no refused command reaches the preparation";
    EXPECT_EQ (server->currentSession().guide.name, "Guide");
}

TEST_F (ListCommandHandling, PrepareCheckRefusesWithItsTextOrTheBusyText)
{
    // Refuses both clips but writes a text only for "Held"; the empty text of the other is
    // replaced by the server's busy text.
    server->setPrepareHandler (
        [] (const orvantide::bridge::CommandRequest& request, juce::String& text)
        {
            if (request.clip.name == "Held")
                text = "This clip is already in KIVO. Stop editing it, or pick another clip.";
            return false;
        });

    EXPECT_EQ (
        serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", clip ("Held") } }))["error"].toString(),
        "This clip is already in KIVO. Stop editing it, or pick another clip.");
    EXPECT_EQ (serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", clip ("Other") } }))["error"]
                   .toString(),
               "TELVA is busy. Wait for the current operation to finish.");
    EXPECT_TRUE (handed.empty());
}

TEST_F (ListCommandHandling, PreparedListBecomesCurrentAndItsHintTravelsInErrorWithOk)
{
    prepareWith (true, "Guide set. Now set a dub.");
    auto guide = clip ("Guide");
    guide.getDynamicObject()->setProperty ("lifecycleId", "life-1");
    const auto reply =
        serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", guide }, { "sampleRate", 48000 } }));

    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "ready");
    EXPECT_EQ (reply["error"].toString(), "Guide set. Now set a dub.");
    EXPECT_EQ (reply["sessionId"].toString(), "s1");
    EXPECT_EQ (reply["session"]["guide"]["name"].toString(), "Guide");
    // The hint travels in the error field, so a reader has to go by ok, not by whether error is
    // empty.
    EXPECT_TRUE (reported.isEmpty()) << "a success hint is no error to show";
    EXPECT_TRUE (server->lastErrorText().isEmpty());

    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (handed[0].list.guide.name, "Guide");
    // The request's sample rate is already in the list when the preparation gets it, before that
    // list becomes current.
    EXPECT_EQ (handed[0].list.sampleRate, 48000.0);
    EXPECT_EQ (handed[0].request.id, "r1");

    const auto current = server->currentSession();
    EXPECT_TRUE (current.hasGuide);
    EXPECT_EQ (current.guide.lifecycleId, "life-1");
    EXPECT_EQ (current.sessionId, "s1");

    // The next command works on the list that became current.
    ASSERT_TRUE (
        (bool) serve ("setDub", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub 1") } }), "r2")["ok"]);
    ASSERT_TRUE (
        (bool) serve ("addDub", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub 2") } }), "r3")["ok"]);
    // The count takes in Dub 1 and Dub 2 but not the Guide, so three clips give 2.
    EXPECT_EQ (server->currentSession().clipRangeCount(), 2);
}

TEST_F (ListCommandHandling, FailedPreparationKeepsWhatSurvived)
{
    // Plays a preparation that lost the Dub: it reports failure, yet the list it hands back has to
    // become the current one.
    prepare =
        [this] (const orvantide::bridge::CommandRequest& request, const orvantide::bridge::LiveSession& list)
    {
        auto survived = list;
        survived.hasDub = false;
        survived.dub = {};
        server->finishPreparation (request.id,
                                   request.cmd,
                                   request.sessionId,
                                   survived,
                                   false,
                                   "Close the VocAlign editor before setting a new Guide or Dub.");
    };

    const auto reply = serve ("setDub", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub") } }));
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "error");
    EXPECT_EQ (reply["error"].toString(), "Close the VocAlign editor before setting a new Guide or Dub.");
    EXPECT_EQ (server->lastErrorText(), "Close the VocAlign editor before setting a new Guide or Dub.");
    // A failed preparation is told in the reply and in lastErrorText, but not passed to the error
    // handler.
    EXPECT_TRUE (reported.isEmpty());
    // No list was held before this command, so session s1 can only have come from the survived
    // list.
    EXPECT_EQ (server->currentSession().sessionId, "s1");
    EXPECT_FALSE (server->currentSession().hasDub);
}

TEST_F (ListCommandHandling, OnePreparationAtATimeAndAMismatchedFinishIsIgnored)
{
    // Declared outside the callback because the destructor of a future from std::async waits for
    // its thread; inside, it would hold up the message thread.
    std::future<juce::String> second;
    prepare = [this, &second] (const orvantide::bridge::CommandRequest& request,
                               const orvantide::bridge::LiveSession& list)
    {
        // A second command while the first waits is refused at once.
        const auto text = orvsim::deviceRequestText (
            "setDub", "r2", runId, "device-1", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub") } }));
        second = std::async (std::launch::async,
                             [this, text]
                             { return server->handleDatagram (juce::String::fromUTF8 (text.c_str())).json; });

        // The right id under another command name is not this preparation's outcome.
        server->finishPreparation (
            request.id, "setDub", request.sessionId, list, true, "Guide set. Now set a dub.");
    };

    const auto reply = serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", clip ("Guide") } }));
    ASSERT_TRUE (second.valid());
    EXPECT_EQ (juce::JSON::parse (second.get())["error"].toString(),
               "TELVA is busy preparing the selected clip. Wait, then try again.");

    EXPECT_FALSE ((bool) reply["ok"]);
    // Neither the second command nor the mismatched finish ends the first wait, so it is the 400
    // ms timeout that answers.
    EXPECT_EQ (reply["state"].toString(), "error");
    EXPECT_EQ (reply["error"].toString(), notConfirmed);
    EXPECT_TRUE (reported.contains (notConfirmed));
    EXPECT_FALSE (server->currentSession().hasGuide);

    // A finish after the wait gave up changes nothing.
    server->finishPreparation ("r1", "setGuide", "s1", handed[0].list, true, "late");
    EXPECT_FALSE (server->currentSession().hasGuide);
}

TEST_F (ListCommandHandling, StopWakesAWaitingCommand)
{
    // Runs on the message thread while the request thread waits for its outcome, so the reply
    // depends on stop waking that wait.
    prepare = [this] (const orvantide::bridge::CommandRequest&, const orvantide::bridge::LiveSession&)
    { server->stop(); };
    const auto started = juce::Time::getMillisecondCounter();
    const auto reply = serve ("setGuide", object ({ { "sessionId", "s1" }, { "clip", clip ("Guide") } }));

    // This text tells a wake by stop from a timeout, which would answer with notConfirmed.
    EXPECT_EQ (reply["error"].toString(), "TELVA is shutting down.");
    EXPECT_EQ (reply["state"].toString(), "error");
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
}

TEST_F (ListCommandHandling, ClearGuideAndDubKeepsTheRest)
{
    prepareWith (true, {});
    serve ("setGuide",
           object ({ { "sessionId", "s1" }, { "clip", clip ("Guide") }, { "sampleRate", 44100 } }),
           "r1");
    serve ("setDub", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub 1") } }), "r2");
    serve ("addDub", object ({ { "sessionId", "s1" }, { "clip", clip ("Dub 2") } }), "r3");

    // Called on the server itself instead of being served as a request. Dub 2 stays in extraDubs
    // although the first Dub is gone, and the session and its rate stay too.
    server->clearGuideAndDub();
    const auto list = server->currentSession();
    EXPECT_FALSE (list.hasGuide);
    EXPECT_FALSE (list.hasDub);
    EXPECT_EQ (list.guide.name, "");
    EXPECT_EQ (list.sessionId, "s1");
    EXPECT_EQ (list.sampleRate, 44100.0);
    ASSERT_EQ (list.extraDubs.size(), 1u);
}
