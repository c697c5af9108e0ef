// The floating panels' views as Live's side sends them: the input is a view's JSON text, read as
// the bridge reads a request's text (nesting checked, then parsed) and as the panel page tool
// reads a view file, then taken as the TELVA and as the KIVO view, built into the panel's page
// and laid out at the widths a panel takes, roomy and squeezed.

#include "FuzzInput.h"

#include "panel/AlignPage.h"
#include "panel/AlignView.h"
#include "panel/BlockLayout.h"
#include "panel/EditPage.h"
#include "panel/EditView.h"
#include "panel/PanelTheme.h"
#include "panel/ViewJsonLimits.h"
#include "shared/JsonShape.h"
#include "shared/Utf8Text.h"

using namespace orvantide;

namespace
{
/** As the bridge reads a request's text: the request's limit of 64 levels, then the parser. */
juce::var readAsTheBridgeDoes (const juce::String& text)
{
    juce::var value;

    if (shared::inspectJson (text, 64).tooDeep || juce::JSON::parse (text, value).failed())
        return {};

    return value;
}

void layOut (panel::PanelPage page)
{
    for (const float width : { 260.0f, 400.0f, 720.0f })
        for (const int density : { 0, 3 })
        {
            const panel::LayoutContext context{ density, density > 0 };
            const auto height = panel::blocklayout::layout (*page.root, 0.0f, 0.0f, width, context);
            fuzz::require (std::isfinite (height) && height >= 0.0f, "a page lays out to a finite height");
        }
}

void buildPages (const juce::var& view)
{
    panel::PageInput input;
    input.connected = true;
    input.theme = panel::choosePanelTheme ({}, false, panel::PanelLook::dark);

    layOut (panel::buildAlignPage (panel::readAlignView (view), input));

    const auto editView = panel::readEditView (view);
    input.outOfTouchLock = editView.outOfTouch;
    input.playing = editView.playing;
    layOut (panel::buildEditPage (editView, input));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto bytes = fuzz::bytesOf (data, size);
    const auto text = shared::decodeUtf8Text (bytes.data(), bytes.size());

    if (const auto view = readAsTheBridgeDoes (text); view.getDynamicObject() != nullptr)
        buildPages (view);

    juce::var parsed;
    juce::String problem;

    if (panel::parseViewJson (text, parsed, problem))
        buildPages (parsed);

    return 0;
}
