/*
 * Turns an integration snapshot into the wording, tones and actions that the overview, diagnostics
 * and short status texts show. productReadiness ranks what can be wrong with a product and gives
 * back the first match; productStatus, overviewHeadline and productStatusLine build on that
 * ranking, so they name the same problem. buildOverviewModel works in layers: product rows,
 * headline, banner action and connection rows first, then either the setup checklist or the
 * remaining steps in Live overwrite parts of them. buildProblemList skips the ranking and tests
 * the conditions itself, so it can report several problems at once. The functions keep no state
 * between calls.
 */
#include "ui/OverviewStatus.h"

#include "messages/FormatMessage.h"
#include "messages/ScriptMessages.h"
#include "ui/RuntimePage.h"
#include "ui/SetupChecklist.h"

using namespace orvantide::messages;

namespace orvantide::ui
{
namespace
{
    // Tones travel through the models as plain ints, so these numbers must stay in step with the
    // code that reads them.
    enum : int
    {
        successTone = 0,
        warningTone = 1,
        errorTone = 2,
        neutralTone = 3,
        plainTone = 4
    };

    // productActionTooltip compares labels with goToPlugins and findBridge, so sharing the
    // constants keeps label and tooltip matched when the wording changes.
    const char* const goToPlugins = "Go to Plug-Ins";
    const char* const findBridge = "Find KIVO Bridge";
    const char* const bridgeNeededSentence =
        "KIVO needs the KIVO Bridge, a small plug-in that lets you hear your edits in Live.";

    bool isAlign (Product product) { return product == Product::align; }

    // The reference points into the snapshot, so it must not outlive it. An empty text means no
    // problem.
    const juce::String& problemOf (const IntegrationSnapshot& s, Product product)
    {
        return isAlign (product) ? s.alignProblem : s.editProblem;
    }

    bool supportedFor (const IntegrationSnapshot& s, Product product)
    {
        return isAlign (product) ? s.alignSupported : s.editSupported;
    }

    // Falls back to a usual plug-in name when the snapshot has none, so sentences such as "KIVO
    // can't use Melodyne" stay complete. It returns by value because the fallback has no string in
    // the snapshot to refer to.
    juce::String pluginNameFor (const IntegrationSnapshot& s, Product product)
    {
        const auto& name = isAlign (product) ? s.alignPluginName : s.editPluginName;
        if (name.isNotEmpty())
            return name;
        return isAlign (product) ? "VocAlign" : "Melodyne";
    }

    juce::String taglineOf (Product product)
    {
        return isAlign (product) ? "Lines up the timing of doubles" : "Edit pitch and timing inside Live";
    }

    int activityPageOf (Product product)
    {
        return isAlign (product) ? RuntimePage::alignActivity : RuntimePage::editActivity;
    }

    /** The product has something the banner could offer to fix (while Live is connected). */
    bool hasIssue (const IntegrationSnapshot& s, Product product)
    {
        // These are the conditions productReadiness tests once Live is connected, without the
        // ranking. A new kind of problem has to go into both, or the headline would report it
        // while no row is highlighted and the banner gets no action from a row.
        return problemOf (s, product).isNotEmpty() || ! supportedFor (s, product) || s.unfinishedCount > 0
               || (! isAlign (product) && ! s.bridgeInstalled);
    }

    ProductRowModel productRow (const IntegrationSnapshot& s, Product product)
    {
        const auto status = productStatus (s, product);
        ProductRowModel row;
        row.productWord = productWord (product);
        row.markLetter = row.productWord.substring (0, 1);
        row.tagline = taglineOf (product);
        row.statusLabel = status.statusLabel;
        row.actionLabel = status.actionLabel;
        row.actionPage = status.actionPage;
        row.actionTooltip = status.actionTooltip;
        row.ready = status.ready;
        row.needsAction = status.needsAction;
        row.actionRevealsBridge = status.revealsBridge;
        // The error tone is picked by comparing the label text, so "Plug-In problem" here and in
        // productStatus must change together; otherwise the row would drop to the warning tone. A
        // product that is waiting for Live is neither ready nor in need of action and ends up
        // neutral.
        row.tone = status.ready                              ? successTone
                   : status.statusLabel == "Plug-In problem" ? errorTone
                   : status.needsAction                      ? warningTone
                                                             : neutralTone;
        return row;
    }

    void takeBannerAction (OverviewModel& model, const ProductRowModel& row)
    {
        // A row without a label has nothing to click, so the banner's action fields stay as they
        // were. This happens when KIVO lacks its Bridge and the Bridge file wasn't found: the
        // headline still explains the problem, but no button text is copied.
        if (row.actionLabel.isEmpty())
            return;

        model.actionLabel = row.actionLabel;
        model.actionTooltip = row.actionTooltip;
        model.actionPage = row.actionPage;
        model.actionRevealsBridge = row.actionRevealsBridge;
    }

    // deviceConnected is tested before liveOpen, so a connected device shows Live as "Connected"
    // whatever liveOpen says. If Live is open without the device, the error tone sits on the
    // device row; if Live is closed, it sits on the Live row and the device turns neutral.
    void setConnectionRows (OverviewModel& model, const IntegrationSnapshot& s)
    {
        if (s.deviceConnected)
        {
            model.liveState = "Connected";
            model.liveTone = successTone;
            model.deviceState = "Up to date";
            model.deviceTone = successTone;
        }
        else if (s.liveOpen)
        {
            model.liveState = "Open";
            model.liveTone = successTone;
            model.deviceState = "Not loaded";
            model.deviceTone = errorTone;
        }
        else
        {
            model.liveState = "Not open";
            model.liveTone = errorTone;
            model.deviceState = "Not found";
            model.deviceTone = neutralTone;
        }

        model.bridgeState = s.bridgeInstalled ? "Installed" : "Not installed";
        model.bridgeTone = s.bridgeInstalled ? successTone : warningTone;
    }

    // Reads the status labels from the model's product rows, so those must be filled in first.
    juce::String summaryText (const OverviewModel& model, const IntegrationSnapshot& s)
    {
        const juce::String live = s.deviceConnected ? "connected"
                                  : s.liveOpen      ? "open, device not loaded"
                                                    : "not open";
        return "Ableton Live: " + live + "\nTELVA: " + model.alignProduct.statusLabel
               + "\nKIVO: " + model.editProduct.statusLabel
               + "\nKIVO Bridge: " + (s.bridgeInstalled ? "installed" : "not installed");
    }

    /** Replaces the banner with the checklist's next step while setup is unfinished. */
    void applySetupChecklist (OverviewModel& model, const IntegrationSnapshot& s, const LinkAddresses& links)
    {
        model.setupSteps = buildSetupSteps (s, links);

        // Done steps are counted wherever they stand, while firstOpen keeps the earliest open one.
        // With done, open, done, open the count is 2 and firstOpen is 1, giving "2 of 4 steps
        // done" and the second step as the next one.
        int doneCount = 0;
        int firstOpen = -1;

        for (size_t i = 0; i < model.setupSteps.size(); ++i)
        {
            if (model.setupSteps[i].done)
                ++doneCount;
            else if (firstOpen < 0)
                firstOpen = (int) i;
        }

        // With no open step, setupIncomplete is left alone and the normal headline stands, even
        // though setupDone is still false. buildOverviewModel then goes on to the steps for Live.
        if (firstOpen < 0)
            return;

        const auto& next = model.setupSteps[(size_t) firstOpen];
        model.setupIncomplete = true;
        model.headline = "Set up Orvantide: " + juce::String (doneCount) + " of "
                         + juce::String ((int) model.setupSteps.size()) + " steps done.";
        // The full stop is added here, so step titles must come without one.
        model.detail = "Next: " + next.title + ".";
        model.headlineOutcome = 1;
        model.bannerTone = warningTone;
        model.actionLabel = next.actionLabel;
        model.actionTooltip = next.actionTooltip;
        // An index is given just when the step has an action; -1 tells the reader that the banner
        // has no step to run.
        model.nextStepIndex = next.actionLabel.isNotEmpty() ? firstOpen : -1;
    }

    juce::String scriptMessageFor (const IntegrationSnapshot& s)
    {
        // Both full-slot states get a message of their own and return early, so the "Until then"
        // sentence below is not added to it.
        if (s.scriptSlotState == "slots-full" || s.scriptSlotState == "slots-full-by-hand")
            return formatMessage ("script-slots-full-overview");

        const auto message = scriptSlotMessage (s.scriptSlotState);
        // An empty message means the script slot needs nothing from the user. Returning here keeps
        // the "Until then" sentence from standing alone and from being taken for a remaining step
        // by applyLiveSteps.
        if (message.isEmpty())
            return {};

        return message + " Until then, you add Bridges yourself, and clips across a tempo change won't open.";
    }

    /** What is left to do in Live once the device is connected and nothing else needs the user. */
    void applyLiveSteps (OverviewModel& model, const IntegrationSnapshot& s)
    {
        const auto scriptMessage = scriptMessageFor (s);

        // The cases exclude each other, so one step is shown at a time. A version mismatch hides a
        // script message until the mismatch is gone.
        if (s.deviceVersionMismatch)
        {
            model.headline = "One step left in Live.";
            model.detail =
                "If a device in Live says Version mismatch, drag Orvantide from the User Library onto "
                "the Master track, delete the old one, then save the Set.";
            model.headlineOutcome = 1;
            model.bannerTone = warningTone;
            // Replaces the "Up to date" that setConnectionRows wrote for a connected device, so
            // this function has to run after it.
            model.deviceState = "Another version";
            model.deviceTone = warningTone;
        }
        else if (scriptMessage.isNotEmpty())
        {
            model.headline = "One step left in Live.";
            model.detail = scriptMessage;
            model.headlineOutcome = 1;
            model.bannerTone = warningTone;

            for (auto* row : { &model.alignProduct, &model.editProduct })
            {
                // The label and tone change but ready stays true. Readers must therefore not take
                // ready to mean that the label says "Ready"; buildDiagnosticsModel passes on both
                // values.
                if (row->ready)
                {
                    row->statusLabel = "One step left";
                    row->tone = warningTone;
                }
            }
        }
        else if (s.scriptInTwoSlots)
        {
            // Changes just the detail text: the headline stays "Everything is ready." with its
            // success tone, because nothing here keeps the products from working.
            model.detail = twoSlotsText (true);
        }
    }

    ProblemEntryModel pluginsEntry (const juce::String& title, const juce::String& detail, int tone)
    {
        ProblemEntryModel entry;
        entry.title = title;
        entry.detail = detail;
        entry.tone = tone;
        entry.actionLabel = goToPlugins;
        entry.actionPage = RuntimePage::plugins;
        entry.actionTooltip = "Opens the list of plug-ins Orvantide found.";
        return entry;
    }

    // Unlike productReadiness, this doesn't ask whether Live is connected, so plug-in problems are
    // listed while Live is closed too.
    void
    addProductProblems (std::vector<ProblemEntryModel>& list, const IntegrationSnapshot& s, Product product)
    {
        const auto word = productWord (product);

        // A plug-in problem hides the "needs a supported plug-in" entry, so one plug-in fault
        // isn't reported twice. The problem text is placed mid-sentence with a full stop added, so
        // it should come without one.
        if (problemOf (s, product).isNotEmpty())
            list.push_back (pluginsEntry (word + " can't use " + pluginNameFor (s, product) + ": "
                                              + problemOf (s, product) + ".",
                                          "Reinstall it, or choose its location in Plug-Ins.",
                                          errorTone));
        else if (! supportedFor (s, product))
            list.push_back (pluginsEntry (word + " needs a supported plug-in.",
                                          "Install one, then search for plug-ins again.",
                                          warningTone));

        // A separate test rather than another else, so KIVO can add two entries: one for its
        // plug-in and one for the missing Bridge.
        if (! isAlign (product) && ! s.bridgeInstalled)
        {
            ProblemEntryModel entry;
            entry.title = bridgeNeededSentence;
            entry.detail = "Install it, then restart Live.";
            entry.tone = warningTone;
            entry.actionTooltip = "Shows the KIVO Bridge plug-in file, so you can install it.";
            entry.actionLabel = s.bridgeFileFound ? "Show KIVO Bridge in Explorer" : "";
            entry.actionPage = RuntimePage::troubleshooting;
            entry.revealsBridge = s.bridgeFileFound;
            list.push_back (entry);
        }
    }
} // namespace

juce::String productWord (Product product) { return isAlign (product) ? "TELVA" : "KIVO"; }

// The order of the tests is the order of importance, and the first match hides the rest. With Live
// connected, no supported editor, no Bridge and one unfinished change, KIVO reports needsPlugin,
// while TELVA with a working plug-in reports unfinishedChange, since the unfinished count is
// shared by both products.
ProductReadiness productReadiness (const IntegrationSnapshot& s, Product product)
{
    if (! s.deviceConnected)
        return ProductReadiness::liveNotConnected;
    if (problemOf (s, product).isNotEmpty())
        return ProductReadiness::pluginProblem;
    if (! supportedFor (s, product))
        return ProductReadiness::needsPlugin;
    if (! isAlign (product) && ! s.bridgeInstalled)
        return ProductReadiness::needsBridge;
    if (s.unfinishedCount > 0)
        return ProductReadiness::unfinishedChange;
    return ProductReadiness::ready;
}

// Matches on the label text itself, so a reworded label in productStatus needs the same change
// here or it loses its tooltip. An empty or unknown label gives an empty tooltip.
juce::String productActionTooltip (const juce::String& actionLabel, Product product)
{
    if (actionLabel == "Show details")
        return "Shows what " + productWord (product) + " is doing in your Live Set.";
    if (actionLabel == goToPlugins)
        return "Opens the list of plug-ins Orvantide found.";
    if (actionLabel == "Go to Troubleshooting")
        return "Shows what went wrong and how to fix it.";
    if (actionLabel == findBridge)
        return "Shows the KIVO Bridge plug-in file, so you can install it.";
    return {};
}

ProductStatus productStatus (const IntegrationSnapshot& s, Product product)
{
    ProductStatus status;

    switch (productReadiness (s, product))
    {
        case ProductReadiness::ready:
            status.statusLabel = "Ready";
            status.actionLabel = "Show details";
            status.actionPage = activityPageOf (product);
            status.ready = true;
            break;
        // needsAction stays unset here: the missing connection concerns both products and is
        // reported by the headline and the connection rows, so the row doesn't warn as well.
        case ProductReadiness::liveNotConnected:
            status.statusLabel = s.liveOpen ? "Device not loaded" : "Live not open";
            status.actionLabel = "Show details";
            status.actionPage = activityPageOf (product);
            break;
        case ProductReadiness::needsPlugin:
        case ProductReadiness::pluginProblem:
            // Both plug-in states share the same action, so readiness is asked again to choose the
            // label.
            status.statusLabel = productReadiness (s, product) == ProductReadiness::needsPlugin
                                     ? "Needs a Plug-In"
                                     : "Plug-In problem";
            status.actionLabel = goToPlugins;
            status.actionPage = RuntimePage::plugins;
            status.needsAction = true;
            break;
        case ProductReadiness::needsBridge:
            status.statusLabel = "Needs KIVO Bridge";
            // Label and revealsBridge depend on the same flag, so a button that reveals the file
            // is offered just when there is a file to reveal. needsAction is set either way, which
            // keeps the warning tone.
            status.actionLabel = s.bridgeFileFound ? findBridge : "";
            status.needsAction = true;
            status.revealsBridge = s.bridgeFileFound;
            break;
        case ProductReadiness::unfinishedChange:
            status.statusLabel = "Needs attention";
            status.actionLabel = "Go to Troubleshooting";
            status.actionPage = RuntimePage::troubleshooting;
            status.needsAction = true;
            break;
    }

    // Must come after the switch, since the tooltip is looked up from the label chosen there.
    status.actionTooltip = productActionTooltip (status.actionLabel, product);
    return status;
}

// Returns a sentence with outcome 1 when something is left to do and 2 when both products are
// ready. buildOverviewModel derives the banner tone from that number.
OverviewHeadline overviewHeadline (const IntegrationSnapshot& s)
{
    if (! s.deviceConnected)
        return { s.liveOpen ? "Add the Orvantide device to your Master track in Live."
                            : "Open Ableton Live to start.",
                 1 };

    // TELVA comes first, so its problem wins when both products have one. buildOverviewModel
    // highlights rows in the same order; changing one order alone would pair the headline of one
    // product with the action of the other.
    for (const auto product : { Product::align, Product::edit })
    {
        const auto word = productWord (product);

        switch (productReadiness (s, product))
        {
            case ProductReadiness::needsPlugin:
                return { word + " needs a supported plug-in. See Plug-Ins.", 1 };
            case ProductReadiness::pluginProblem:
                return { word + " can't use " + pluginNameFor (s, product) + ". See Plug-Ins.", 1 };
            case ProductReadiness::needsBridge:
                // The constant is a plain C string, so it is wrapped in a juce::String before the
                // second literal can be joined to it.
                return { juce::String (bridgeNeededSentence) + " Install it, then restart Live.", 1 };
            case ProductReadiness::unfinishedChange:
                return { "A change to a clip didn't finish. Your audio is safe. See Troubleshooting.", 1 };
            // liveNotConnected can't occur after the early return above; it is listed because the
            // switch has no default case.
            case ProductReadiness::liveNotConnected:
            case ProductReadiness::ready:
                break;
        }
    }

    return { "Everything is ready.", 2 };
}

OverviewModel buildOverviewModel (const IntegrationSnapshot& s, const LinkAddresses& links)
{
    OverviewModel model;
    model.alignProduct = productRow (s, Product::align);
    model.editProduct = productRow (s, Product::edit);

    // At most one row is highlighted, and none while Live is disconnected. One unfinished change
    // counts as an issue for both products, yet just TELVA is highlighted, and its action goes to
    // the banner.
    const auto alignIssue = s.deviceConnected && hasIssue (s, Product::align);
    model.alignProduct.highlighted = alignIssue;
    model.editProduct.highlighted = s.deviceConnected && ! alignIssue && hasIssue (s, Product::edit);

    const auto headline = overviewHeadline (s);
    model.headline = headline.text;
    model.headlineOutcome = headline.outcome;
    // The connection is tested before outcome 1, because a missing connection also yields outcome
    // 1 and would otherwise show as a warning instead of an error.
    model.bannerTone = headline.outcome == 2   ? successTone
                       : ! s.deviceConnected   ? errorTone
                       : headline.outcome == 1 ? warningTone
                                               : plainTone;
    if (headline.outcome == 2)
        model.detail = "Open TELVA or KIVO from their panels in Live.";

    if (model.alignProduct.highlighted)
        takeBannerAction (model, model.alignProduct);
    else if (model.editProduct.highlighted)
        takeBannerAction (model, model.editProduct);

    setConnectionRows (model, s);
    // Taken before the checklist and the Live steps run, so the summary keeps the plain product
    // status, for example "Ready" where the row may later say "One step left".
    model.summary = summaryText (model, s);

    if (! s.setupDone)
        applySetupChecklist (model, s, links);

    // The checklist owns the banner while a step is open, so the Live actions below must not
    // overwrite its headline or button.
    if (! model.setupIncomplete)
    {
        if (! s.deviceConnected && ! s.liveOpen && s.liveLaunchable)
        {
            model.actionLabel = "Open Live";
            model.actionTooltip = "Starts Ableton Live.";
            model.actionStartsLive = true;
            model.actionRevealsBridge = false;
        }
        else if (s.deviceConnected && model.bannerTone != warningTone)
        {
            applyLiveSteps (model, s);
        }
    }

    return model;
}

// Entries appear in a fixed order: connection, TELVA, KIVO, unfinished changes. With Live closed,
// no supported editor and no Bridge, the list holds the connection entry and two for KIVO. An
// empty list means no problem was found.
std::vector<ProblemEntryModel> buildProblemList (const IntegrationSnapshot& s)
{
    std::vector<ProblemEntryModel> list;

    if (! s.deviceConnected)
    {
        ProblemEntryModel entry;
        entry.title = s.liveOpen ? "The Orvantide device isn't loaded in Live." : "Ableton Live is not open.";
        entry.detail = s.liveOpen ? "Add it to your Master track to use TELVA and KIVO."
                                  : "Open Live to use TELVA and KIVO.";
        entry.tone = errorTone;
        list.push_back (entry);
    }

    addProductProblems (list, s, Product::align);
    addProductProblems (list, s, Product::edit);

    // The count belongs to the snapshot and not to a product, so it gets one shared entry here
    // instead of one from addProductProblems for each product.
    if (s.unfinishedCount > 0)
    {
        const auto one = s.unfinishedCount == 1;
        ProblemEntryModel entry;
        entry.title = one ? juce::String ("A change to a clip didn't finish. Your audio is safe.")
                          : "Changes to " + juce::String (s.unfinishedCount)
                                + " clips didn't finish. Your audio is safe.";
        entry.detail = one ? "Check the clip in Live, then clear the unfinished change here."
                           : "Check the clips in Live, then clear the unfinished changes here.";
        entry.tone = warningTone;
        entry.actionTooltip =
            "Use this after you have checked the clip in Live. It removes the warning. Your audio "
            "files are kept.";
        entry.actionLabel = "Clear unfinished changes";
        entry.actionPage = RuntimePage::troubleshooting;
        list.push_back (entry);
    }

    for (auto& entry : list)
        entry.clearsUnfinished = entry.actionPage == RuntimePage::troubleshooting && ! entry.revealsBridge;

    return list;
}

// Takes the product states from a full overview model so both views use the same words, including
// "One step left" when applyLiveSteps has changed the rows.
DiagnosticsModel buildDiagnosticsModel (const IntegrationSnapshot& s, bool deviceClaimed)
{
    DiagnosticsModel model;
    model.problems = buildProblemList (s);

    const auto overview = buildOverviewModel (s);
    model.liveState = s.deviceConnected ? "Connected" : s.liveOpen ? "Open" : "Not open";
    model.liveConnected = s.deviceConnected;

    // A connection alone isn't enough: deviceClaimed must be true as well. A connected but
    // unclaimed device matches neither of the first two labels and shows "Not found".
    model.deviceReady = s.deviceConnected && deviceClaimed;
    model.deviceState = model.deviceReady                   ? "Up to date"
                        : s.liveOpen && ! s.deviceConnected ? "Not loaded"
                                                            : "Not found";

    model.alignState = overview.alignProduct.statusLabel;
    model.alignReady = overview.alignProduct.ready;
    model.alignTone = overview.alignProduct.tone;
    model.editState = overview.editProduct.statusLabel;
    model.editReady = overview.editProduct.ready;
    model.editTone = overview.editProduct.tone;
    return model;
}

// A shorter counterpart of overviewHeadline that tests the products in the same order. It looks at
// the connection and product readiness alone, so open setup steps or a version mismatch don't
// change the line.
juce::String productStatusLine (const IntegrationSnapshot& s)
{
    if (! s.deviceConnected)
        return s.liveOpen ? "Add the Orvantide device in Live." : "Open Ableton Live to start.";

    for (const auto product : { Product::align, Product::edit })
    {
        const auto word = productWord (product);

        switch (productReadiness (s, product))
        {
            case ProductReadiness::needsPlugin:
                return word + " needs a supported plug-in. See Plug-Ins.";
            case ProductReadiness::pluginProblem:
                return word + " has a plug-in problem. See Plug-Ins.";
            case ProductReadiness::needsBridge:
                return "KIVO needs the KIVO Bridge plug-in.";
            case ProductReadiness::unfinishedChange:
                return "A change to a clip didn't finish. See Troubleshooting.";
            case ProductReadiness::liveNotConnected:
            case ProductReadiness::ready:
                break;
        }
    }

    return "Orvantide is ready";
}

// The first match wins, so a Live that is too old hides the later steps for both products. For
// KIVO, an outdated Bridge is tested before bridgeOnTrack: a Bridge that is on a track but
// outdated still gives "Update the KIVO Bridge". An empty text means there is no step to offer.
juce::String nextStepActionLabel (const IntegrationSnapshot& s, Product product)
{
    if (s.liveTooOld)
        return "Update Live to 12.3";

    if (! supportedFor (s, product))
        return isAlign (product) ? "Install VocAlign" : "Install an editor";

    if (isAlign (product))
        return {};

    if (s.bridgeOutdated)
        return "Update the KIVO Bridge";

    // Nothing is left for the user when a Bridge is on a track already or the script can add one.
    if (s.bridgeOnTrack || s.scriptCanAddBridge)
        return {};

    return "Add KIVO Bridge to a track";
}

// The text is for the gap between the device connecting and the panel's session being ready;
// without a device or with a ready session it is empty.
juce::String panelWaitingText (bool deviceConnected, bool sessionReady, Product product)
{
    if (deviceConnected && ! sessionReady)
        return "Waiting for the " + productWord (product) + " panel";
    return {};
}
} // namespace orvantide::ui
