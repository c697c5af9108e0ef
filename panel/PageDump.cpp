/*
 * Copies a finished page into a tree of JSON objects. pageToJson writes the header fields and the
 * default action, then hands the root and, when there is one, the overlay to blockToJson, which
 * calls itself for children. The put helpers leave a key out when its value is empty or false, so
 * a reader has to take a missing key as the default; keys set directly appear even when their
 * value is empty. The page is only read, and no state is kept between calls.
 */
#include "panel/PageDump.h"

namespace orvantide::panel
{
namespace
{
    // Writes the plain text of a rich text, so styling inside it does not show in the dump and two
    // texts that differ only in markup look the same.
    void putText (juce::DynamicObject& out, const char* key, const PanelText& text)
    {
        if (! text.isEmpty())
            out.setProperty (key, text.plainText());
    }

    void putString (juce::DynamicObject& out, const char* key, const juce::String& value)
    {
        if (value.isNotEmpty())
            out.setProperty (key, value);
    }

    // False is written as an absent key, never as false. Flags whose false value matters to a
    // reader, such as enabled, are set directly instead.
    void putFlag (juce::DynamicObject& out, const char* key, bool value)
    {
        if (value)
            out.setProperty (key, true);
    }

    // The kinds whose action, arg and enabled state are dumped. A new clickable kind has to be
    // added here, otherwise blockToJson leaves out its action without any sign.
    bool isActionable (BlockKind kind)
    {
        return kind == BlockKind::button || kind == BlockKind::tickRow || kind == BlockKind::option
               || kind == BlockKind::menuRow || kind == BlockKind::compareSwitch;
    }

    juce::var itemToJson (const MenuItem& item)
    {
        // The object is reference counted: the var made from this pointer on return takes hold of
        // it and frees it with the last copy, so there is no delete here.
        auto* out = new juce::DynamicObject();
        putString (*out, "label", item.label);
        putText (*out, "richText", item.richText);
        putString (*out, "detail", item.detail);
        putString (*out, "action", item.action);
        putString (*out, "arg", item.arg);
        putFlag (*out, "checked", item.checked);
        putFlag (*out, "separatorBefore", item.separatorBefore);
        putFlag (*out, "dimmed", item.dimmed);
        putFlag (*out, "heading", item.heading);
        putString (*out, "note", item.note);
        return out;
    }
} // namespace

juce::var blockToJson (const Block& block)
{
    auto* out = new juce::DynamicObject();
    out->setProperty ("kind", blockKindName (block.kind));

    putText (*out, "text", block.text);
    putText (*out, "title", block.title);
    putText (*out, "detail", block.detail);
    putText (*out, "line2", block.line2);
    putText (*out, "line3", block.line3);
    putText (*out, "badgeText", block.badgeText);
    putText (*out, "tagText", block.tagText);
    putString (*out, "label", block.label);

    // enabled is written for both values, so a disabled button can be told from a Block that
    // cannot be pressed at all.
    if (isActionable (block.kind))
    {
        putString (*out, "action", block.action);
        putString (*out, "arg", block.arg);
        out->setProperty ("enabled", block.enabled);
    }

    if (block.kind == BlockKind::button)
        out->setProperty ("style", block.style);

    // These kinds show their unchecked state too. An unticked option gives checked false, while a
    // plain text has no such key.
    if (block.kind == BlockKind::option || block.kind == BlockKind::tickRow
        || block.kind == BlockKind::compareSwitch)
        out->setProperty ("checked", block.checked);

    putFlag (*out, "radio", block.radio);
    putFlag (*out, "locked", block.locked);
    putString (*out, "whyNot", block.whyNot);
    putString (*out, "link", block.link);
    putString (*out, "linkAction", block.linkAction);
    putString (*out, "linkArg", block.linkArg);
    putString (*out, "closeAction", block.closeAction);
    putString (*out, "closeArg", block.closeArg);
    putString (*out, "chip", block.chip);
    putString (*out, "chipAction", block.chipAction);

    if (block.badge != 0)
        out->setProperty ("badge", block.badge);

    putString (*out, "badgeAction", block.badgeAction);
    putString (*out, "badgeArg", block.badgeArg);
    putString (*out, "hoverId", block.hoverId);

    if (block.kind == BlockKind::menuRow)
    {
        out->setProperty ("menuLabel", block.menuLabel);
        out->setProperty ("menuValue", block.menuValue);
        putString (*out, "menuNote", block.menuNote);
        putFlag (*out, "menuOpen", block.menuOpen);
    }

    if (block.kind == BlockKind::stepTracker)
    {
        out->setProperty ("steps", juce::var (block.steps));
        out->setProperty ("currentStep", block.currentStep);
        putFlag (*out, "allDone", block.allDone);
        putFlag (*out, "framed", block.currentFramed);
    }

    if (block.kind == BlockKind::waveform)
    {
        // The two counts can differ, because PageBuilder::makeWaveform takes the waves only when
        // there is one per clip. A strip for 3 clips with 2 waves on offer holds none of them.
        out->setProperty ("waveCount", block.waveCount);
        out->setProperty ("waves", (int) block.waves.size());

        // Only the first wave's file is named. The test is needed because front() on an empty
        // vector is undefined.
        if (! block.waves.empty())
            out->setProperty ("file", block.waves.front().file);

        if (! block.marks.empty())
            out->setProperty ("marks", (int) block.marks.size());
    }

    if (block.kind == BlockKind::progressBar)
    {
        out->setProperty ("fraction", block.fraction);
        out->setProperty ("startDelay", block.startDelay);
        out->setProperty ("timeConstant", block.timeConstant);

        // A negative phaseStart counts as not set and is left out; 0.0 is a real value and is
        // written.
        if (block.phaseStart >= 0.0)
            out->setProperty ("phaseStart", block.phaseStart);
    }

    if (block.tagTone != 0)
        out->setProperty ("tagTone", block.tagTone);

    putString (*out, "tooltip", block.tooltip);

    putFlag (*out, "explanation", block.explanation);
    putFlag (*out, "hideFromLevel2", block.hideFromLevel2);
    putFlag (*out, "hideFromLevel3", block.hideFromLevel3);

    if (block.minLevel != 0)
        out->setProperty ("minLevel", block.minLevel);

    // 99 counts as no upper limit: the layout's levels run from 0 to 3, so it lies beyond them
    // all. A maxLevel of 2 would be written.
    if (block.maxLevel != 99)
        out->setProperty ("maxLevel", block.maxLevel);

    if (! block.items.empty())
    {
        juce::Array<juce::var> items;

        for (const auto& item : block.items)
            items.add (itemToJson (item));

        out->setProperty ("items", items);
    }

    if (! block.children.empty())
    {
        juce::Array<juce::var> children;

        // Depth first and in page order, so the JSON nests as the Blocks do. The pointer is
        // followed without a test, so children must not hold null.
        for (const auto& child : block.children)
            children.add (blockToJson (*child));

        out->setProperty ("children", children);
    }

    return out;
}

juce::var pageToJson (const PanelPage& page)
{
    auto* out = new juce::DynamicObject();
    out->setProperty ("product", page.product);
    out->setProperty ("status", page.status);
    out->setProperty ("connected", page.connected);
    out->setProperty ("needsYou", page.needsYou);
    out->setProperty ("stepName", page.stepName);
    out->setProperty ("summary", page.summary);

    // Written even when the page has no default action; its three values are then empty strings.
    // The outer object takes a reference to it through setProperty.
    auto* defaultAction = new juce::DynamicObject();
    defaultAction->setProperty ("label", page.defaultLabel);
    defaultAction->setProperty ("action", page.defaultAction);
    defaultAction->setProperty ("arg", page.defaultArg);
    out->setProperty ("default", defaultAction);

    out->setProperty ("busy", page.busy);
    // A page without a root still gets the key, with a null value, whereas a page without an
    // overlay has no overlay key.
    out->setProperty ("root", page.root != nullptr ? blockToJson (*page.root) : juce::var());

    if (page.overlay != nullptr)
        out->setProperty ("overlay", blockToJson (*page.overlay));

    return out;
}
} // namespace orvantide::panel
