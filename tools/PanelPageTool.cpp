// Builds one floating-panel page from a view and prints it as JSON: the product word, status,
// step name, summary, default action and the Block tree with kinds, plain texts, labels,
// actions, arguments and enabled flags. The page is built with default preferences.
//
// Usage: orv_panel_page_tool --product align|edit [options] [view.json | -]
//   --connected               Live's device is connected
//   --settings                the settings screen is open
//   --problem <message>       the product's problem (title up to the first blank line, or its
//                             first sentence; the rest is its text)
//   --problem-action <code>   the action the problem offers ("copy-support-report" ...)
//   --look live|light|dark    the look preference
//   --ui key[,key...]         local panel state: closed, menu, names, confirm, confirm-guide,
//                             original, short (short explanations)
//   --note <text>             the panel's local note
// The view file holds the view object, or a panel event {"kind": "view", "view": {...}}.
// Without a file the view is empty. Exit codes: 0 printed, 1 unreadable view, 2 bad usage.

#include "panel/AlignPage.h"
#include "panel/AlignView.h"
#include "panel/EditPage.h"
#include "panel/EditView.h"
#include "panel/PageBuilder.h"
#include "panel/PageDump.h"
#include "panel/PanelProblems.h"
#include "panel/SharedPageParts.h"
#include "panel/ViewJsonLimits.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace
{
using namespace orvantide::panel;

struct Options
{
    juce::String product, viewPath, problem, problemAction, note;
    juce::StringArray ui;
    bool connected = false, settings = false;
    int look = 0;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        const bool hasValue = i + 1 < argc;

        if (arg == "--product" && hasValue)
            options.product = argv[++i];
        else if (arg == "--connected")
            options.connected = true;
        else if (arg == "--settings")
            options.settings = true;
        else if (arg == "--problem" && hasValue)
            options.problem = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        else if (arg == "--ui" && hasValue)
            options.ui.addTokens (juce::String (argv[++i]), ",", {});
        else if (arg == "--note" && hasValue)
            options.note = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        else if (arg == "--problem-action" && hasValue)
            options.problemAction = argv[++i];
        else if (arg == "--look" && hasValue)
        {
            const juce::String look (argv[++i]);
            options.look = look == "light" ? 1 : look == "dark" ? 2 : look == "live" ? 0 : -1;

            if (options.look < 0)
                return false;
        }
        else if (arg.startsWith ("--") || options.viewPath.isNotEmpty())
            return false;
        else
            options.viewPath = arg;
    }

    return options.product == "align" || options.product == "edit";
}

bool readViewText (const juce::String& path, juce::String& text, juce::String& problem)
{
    const ViewJsonLimits limits;

    if (path == "-")
    {
        std::string input;
        char buffer[4096];

        while (std::cin.read (buffer, sizeof (buffer)) || std::cin.gcount() > 0)
        {
            input.append (buffer, (size_t) std::cin.gcount());

            if (input.size() > limits.maxBytes)
            {
                problem =
                    "The view is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes.";
                return false;
            }
        }

        text = juce::String::fromUTF8 (input.data(), (int) input.size());
        return true;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! file.existsAsFile())
    {
        problem = "There is no view file at " + file.getFullPathName() + ".";
        return false;
    }

    if (file.getSize() > (juce::int64) limits.maxBytes)
    {
        problem = "The view is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes.";
        return false;
    }

    text = file.loadFileAsString();
    return true;
}

/** The local panel state named on the command line; false when a key is unknown. */
bool applyUiKeys (const juce::StringArray& keys, PageInput& input)
{
    for (const auto& key : keys)
    {
        auto& ui = input.uiState;

        if (key == "closed")
            ui.panelClosed = true;
        else if (key == "menu")
            ui.editorMenuOpen = true;
        else if (key == "names")
            ui.namesShown = true;
        else if (key == "confirm")
            ui.confirmStop = true;
        else if (key == "confirm-guide")
            ui.confirmStop = ui.confirmAboutGuide = true;
        else if (key == "original")
            ui.alignOriginal = true;
        else if (key == "short")
            input.prefs.shortExplanations = true;
        else
            return false;
    }

    return true;
}

/** The page of a product for its view. */
PanelPage buildPage (const Options& options, const juce::var& view, const PageInput& input)
{
    if (options.product == "align")
        return buildAlignPage (readAlignView (view), input);

    // Live's view says whether it is out of touch and whether it plays; the panel content
    // would add its own transport, which the tool does not have.
    const auto editView = readEditView (view);
    auto editInput = input;
    editInput.outOfTouchLock = editView.outOfTouch;
    editInput.playing = editView.playing;
    return buildEditPage (editView, editInput);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fputs (
            "usage: orv_panel_page_tool --product align|edit [--connected] [--settings] [--problem <message>]"
            " [--problem-action <code>] [--look live|light|dark] [--ui key,...] [--note <text>]"
            " [view.json | -]\n",
            stderr);
        return 2;
    }

    juce::var view;

    if (options.viewPath.isNotEmpty())
    {
        juce::String text, problem;

        if (! readViewText (options.viewPath, text, problem) || ! parseViewJson (text, view, problem))
        {
            std::fprintf (stderr, "%s\n", problem.toRawUTF8());
            return 1;
        }

        if (view["kind"].toString() == "view" && view.hasProperty ("view"))
        {
            const juce::var inner = view["view"];
            view = inner;
        }
    }

    PageInput input;
    input.connected = options.connected;
    input.prefs.look = options.look;
    input.theme = choosePanelTheme ({}, false, (PanelLook) options.look);
    input.uiState.settingsOpen = options.settings;
    input.problem = problemFromMessage (options.problem, options.problemAction);
    input.uiState.note = options.note;

    if (! applyUiKeys (options.ui, input))
    {
        std::fputs ("unknown --ui key\n", stderr);
        return 2;
    }

    const auto page = buildPage (options, view, input);
    std::printf ("%s\n", juce::JSON::toString (pageToJson (page)).toRawUTF8());
    return 0;
}
