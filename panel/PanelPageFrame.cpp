/*
 * Sets up a page from the input, lets the product's body fill it through a PageBuilder, then
 * adjusts the spacing of whatever the body appended last.
 */
#include "panel/PanelPageFrame.h"

namespace orvantide::panel
{
PanelPage buildPanelPage (const PageInput& input,
                          const juce::String& product,
                          const juce::String& connectedStatus,
                          const juce::String& toast,
                          const PageBody& body)
{
    PanelPage page;
    page.product = product;
    page.status = input.connected ? connectedStatus : juce::String ("Not connected");
    page.connected = input.connected;
    page.root = std::make_unique<Block> (BlockKind::stack);
    page.root->gap = 16.0f;

    PageBuilder builder (input, page, toast);

    if (body)
        body (builder, *page.root);

    auto& children = page.root->children;

    if (! children.empty())
    {
        auto& last = *children.back();

        // Must run after the body, when the last child is known. An empty stack of gap 10 gets no
        // extra space.
        if (last.kind == BlockKind::stack && last.gap == 10.0f && ! last.children.empty())
            last.spaceBefore = 12.0f;
    }

    return page;
}
} // namespace orvantide::panel
