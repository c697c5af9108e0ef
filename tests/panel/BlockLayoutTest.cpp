/*
 * Checks layout, hit regions and painting of blocks against numbers worked out by hand. The tree
 * tests build blocks with make or button, run blocklayout::layout on them, and then read the
 * returned height, the blocks themselves, the regions or the painted pixels, so layout has to come
 * before regions and paint. One test sends a point through a scaled component, and the DrawKitTest
 * cases call the text and progress helpers without laying anything out.
 */
#include "panel/BlockLayout.h"
#include "panel/PageBuilder.h"
#include "panel/PanelContent.h"
#include "panel/PanelDrawKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
using namespace orvantide::panel;

// The three bytes are the UTF-8 form of one character, so dropLastCharacters (1) in the shortening
// test takes off the whole ellipsis.
const juce::String ellipsis = juce::String::fromUTF8 ("\xE2\x80\xA6");

// With the default line height, a text that stays on one line adds 19 units, which is the 19 in
// several expected heights below. A case that needs other numbers passes them, such as 20 and 27
// for a heading.
PanelText text (const juce::String& markup, float size = 14.0f, float lineHeight = 19.0f)
{
    return panelMarkupParse (textStyle (size, lineHeight, 0, 0xffffffff), markup);
}

// Runs fill on the new block before handing it over, so a case can set fields inline. The check is
// needed because calling an empty std::function throws.
std::unique_ptr<Block> make (BlockKind kind, std::function<void (Block&)> fill = {})
{
    auto block = std::make_unique<Block> (kind);
    if (fill)
        fill (*block);
    return block;
}

// The lambda copies the action pointer and not its characters, which is enough because make runs
// it before this function returns.
std::unique_ptr<Block> button (ButtonStyle style, const char* action, bool enabled = true)
{
    return make (BlockKind::button,
                 [=] (Block& b)
                 {
                     b.style = (int) style;
                     b.label = "Go";
                     b.action = action;
                     b.enabled = enabled;
                 });
}

const LayoutContext roomy{ 0, false };

// Holds a function that builds the block instead of the block itself, so each case lays out a
// fresh tree and the table owns no blocks.
struct HeightCase
{
    const char* name;
    std::function<std::unique_ptr<Block>()> make;
    int level;
    float height;
};
} // namespace

// Each kind's own height, and the padding and gaps of the stacking kinds, at the roomy level
// and at the most squeezed one.
TEST (BlockLayoutTest, KindsMeasureAsTheirRulesSay)
{
    // Returns a builder for a container with two spacers, 20 and 30 high. The expected height is
    // then padding + 20 + gap + 5 + 30 + padding, and for a plain stack with gap 7 it is 20 + 7 +
    // 5 + 30 = 62.
    const auto twoTexts = [] (BlockKind kind, float gap)
    {
        // Captures by value because this inner lambda runs in the loop at the end of the test,
        // long after kind and gap have gone out of scope.
        return [=]
        {
            auto outer = make (kind, [=] (Block& b) { b.gap = gap; });
            outer->add (make (BlockKind::spacer, [] (Block& b) { b.gap = 20.0f; }));
            outer->add (make (BlockKind::spacer,
                              [] (Block& b)
                              {
                                  b.gap = 30.0f;
                                  // Comes on top of the container's gap and does not replace it,
                                  // hence the separate 5 in the sums.
                                  b.spaceBefore = 5.0f;
                              }));
            return outer;
        };
    };

    // The sums keep each part apart so that a failure points at the rule that changed. A card
    // given gap 0 uses 10, and at level 3 its padding drops from 14 to 10 and its gap to 8, while
    // the roomy card keeps its 26 of padding there. A box measures 12 between its children even
    // though this case gives it a gap of 3.
    const HeightCase cases[] = {
        { "stack gap 7", twoTexts (BlockKind::stack, 7.0f), 0, 20 + 7 + 5 + 30 },
        { "card gap 0 takes 10", twoTexts (BlockKind::card, 0.0f), 0, 14 + 20 + 10 + 5 + 30 + 14 },
        { "card at level 3", twoTexts (BlockKind::card, 0.0f), 3, 10 + 20 + 8 + 5 + 30 + 10 },
        { "box", twoTexts (BlockKind::box, 3.0f), 0, 16 + 20 + 12 + 5 + 30 + 16 },
        { "warning box", twoTexts (BlockKind::warningBox, 0.0f), 0, 16 + 20 + 14 + 5 + 30 + 16 },
        { "prompt box", twoTexts (BlockKind::promptBox, 0.0f), 0, 14 + 20 + 12 + 5 + 30 + 14 },
        { "roomy card at level 3", twoTexts (BlockKind::roomyCard, 0.0f), 3, 26 + 20 + 8 + 5 + 30 + 26 },
        { "steps", [] { return make (BlockKind::stepTracker); }, 0, 39 },
        { "primary", [] { return button (ButtonStyle::primary, "a"); }, 0, 52 },
        { "primary at level 3", [] { return button (ButtonStyle::primary, "a"); }, 3, 44 },
        { "secondary", [] { return button (ButtonStyle::secondary, "a"); }, 3, 44 },
        { "small", [] { return button (ButtonStyle::small, "a"); }, 0, 32 },
        { "link", [] { return button (ButtonStyle::textOnly, "a"); }, 0, 18 },
        { "primary compact", [] { return button (ButtonStyle::primaryCompact, "a"); }, 0, 46 },
        { "select", [] { return make (BlockKind::menuRow); }, 0, 34 },
        { "progress", [] { return make (BlockKind::progressBar); }, 0, 6 },
        { "compare switch", [] { return make (BlockKind::compareSwitch); }, 0, 48 },
        { "strip", [] { return make (BlockKind::waveform, [] (Block& b) { b.height = 40.0f; }); }, 0, 40 },
        { "busy line",
          [] { return make (BlockKind::busyLine, [] (Block& b) { b.text = text ("Working"); }); },
          0,
          19 },
        { "success banner",
          [] { return make (BlockKind::doneNote, [] (Block& b) { b.text = text ("Done"); }); },
          0,
          20 + 28 },
        { "note",
          [] { return make (BlockKind::note, [] (Block& b) { b.text = text ("Hi", 13.5f, 18.0f); }); },
          0,
          18 + 18 },
        { "text with link",
          [] { return make (BlockKind::labelLine, [] (Block& b) { b.text = text ("A"); }); },
          0,
          18 },
        { "one-line warning row",
          [] { return make (BlockKind::titledText, [] (Block& b) { b.title = text ("Careful"); }); },
          0,
          24 },
        { "warning row with body",
          []
          {
              // A title alone makes the row 24 high, more than its 19-unit line. With a detail the
              // row follows its texts: 19 + 4 + 19 = 42.
              return make (BlockKind::titledText,
                           [] (Block& b)
                           {
                               b.title = text ("Careful");
                               b.detail = text ("More");
                           });
          },
          0,
          19 + 4 + 19 },
        { "hero with the done mark",
          []
          {
              // The 27 and 19 in the sum are the line heights passed here; the remaining 66 + 10 +
              // 10 + 4 comes from the layout's own rules.
              return make (BlockKind::doneHeader,
                           [] (Block& b)
                           {
                               b.icon = 1;
                               b.text = text ("Done", 20, 27);
                               b.detail = text ("Body");
                           });
          },
          0,
          66 + 10 + 27 + 10 + 19 + 4 },
        { "menu with heading, divider and second line",
          []
          {
              // Reads as 8 for the menu itself, 26 for the heading, 38 for the plain item, 9 for
              // the separator and 48 for the item with a note, 129 in all.
              return make (BlockKind::menu,
                           [] (Block& b)
                           {
                               MenuItem heading;
                               heading.heading = true;
                               MenuItem plain;
                               plain.action = "a";
                               MenuItem twoLines;
                               twoLines.note = "second";
                               twoLines.separatorBefore = true;
                               b.items = { heading, plain, twoLines };
                           });
          },
          0,
          8 + 26 + 38 + 9 + 48 },
        { "columns of one child",
          []
          {
              // With a single child the pair measures 0, so the 52 units of the button inside do
              // not show in the height.
              auto pair = make (BlockKind::pair);
              pair->add (button (ButtonStyle::primary, "a"));
              return pair;
          },
          0,
          0 },
        { "tick row at level 3",
          [] { return make (BlockKind::tickRow, [] (Block& b) { b.title = text ("Dub"); }); },
          3,
          2 + 19 },
        { "clip row with a chip",
          []
          {
              return make (BlockKind::clipCard,
                           [] (Block& b)
                           {
                               b.title = text ("Vox");
                               b.chip = "Open";
                           });
          },
          0,
          32 },
    };

    for (const auto& c : cases)
    {
        auto block = c.make();
        // The origin of 20, 64 is deliberately not zero: the result must be a height and not a
        // bottom edge. The same number is expected in layoutHeight, so readers of either value
        // agree.
        const auto height = blocklayout::layout (*block, 20.0f, 64.0f, 400.0f, { c.level, false });
        EXPECT_FLOAT_EQ (height, c.height) << c.name;
        EXPECT_FLOAT_EQ (block->layoutHeight, c.height) << c.name;
    }
}

// A stack has no padding and a single child gets no gap, so the stack's height is 10 when the
// spacer counts and 0 when it is hidden.
TEST (BlockLayoutTest, VisibilityFollowsTheLevelAndTheExplanations)
{
    struct Case
    {
        const char* name;
        std::function<void (Block&)> mark;
        LayoutContext context;
        bool visible;
    };

    // Short explanations act like level 1 for two of the marks even while the level is 0: a block
    // marked as an explanation goes, and a block with minLevel 1 appears. The last three cases
    // test the upper limits, where hideFromLevel3 still shows at level 2 but maxLevel 1 does not.
    const Case cases[] = {
        { "brief-hidden, long explanations", [] (Block& b) { b.explanation = true; }, { 0, false }, true },
        { "brief-hidden, short explanations", [] (Block& b) { b.explanation = true; }, { 0, true }, false },
        { "brief-hidden at level 1", [] (Block& b) { b.explanation = true; }, { 1, false }, false },
        { "from level 1, at level 0", [] (Block& b) { b.minLevel = 1; }, { 0, false }, false },
        { "from level 1, short explanations", [] (Block& b) { b.minLevel = 1; }, { 0, true }, true },
        { "hidden from level 2, at 2", [] (Block& b) { b.hideFromLevel2 = true; }, { 2, false }, false },
        { "hidden from level 3, at 2", [] (Block& b) { b.hideFromLevel3 = true; }, { 2, false }, true },
        { "up to level 1, at 2", [] (Block& b) { b.maxLevel = 1; }, { 2, false }, false },
    };

    for (const auto& c : cases)
    {
        auto stack = make (BlockKind::stack);
        // The stack owns the child from here on; the reference stays usable because the stack
        // outlives it in this scope, and the mark is set before layout runs.
        auto& child = stack->add (make (BlockKind::spacer, [] (Block& b) { b.gap = 10.0f; }));
        c.mark (child);
        const auto height = blocklayout::layout (*stack, 0, 0, 400, c.context);
        EXPECT_EQ (height, c.visible ? 10.0f : 0.0f) << c.name;
        EXPECT_EQ (child.hasArea(), c.visible) << c.name;
    }
}

TEST (BlockLayoutTest, AOneWordLastLineIsNarrowedUntilTheWordHasCompany)
{
    // Find a width at which the text breaks with one word alone on its last line.
    auto orphan = text ("Select the clip you want to line up and then press align");
    float width = 0.0f;

    // Text widths depend on the font at hand, so a fitting width is searched for and not written
    // down. Going down from 380 finds the widest one first.
    for (float w = 380.0f; w > 150.0f; w -= 1.0f)
    {
        // Sets the line number of each word, which the count below reads.
        orphan.layout (w);
        const auto last = orphan.lineCount() - 1;
        const auto alone = std::count_if (orphan.words.begin(),
                                          orphan.words.end(),
                                          [&] (const PanelWord& word) { return word.line == last; });

        if (orphan.lineCount() == 2 && alone == 1)
        {
            width = w;
            break;
        }
    }

    // A width of 0 means the search found nothing, and the checks below would then say nothing
    // about balancing.
    ASSERT_GT (width, 0.0f);
    // The width is taken back in steps of 4 and must not cost a third line. From 300, a result of
    // 292 would pass (8 leaves no remainder), and 290 would not (10 leaves 2).
    const auto balanced = blocklayout::balancedWidth (orphan, width);
    EXPECT_LT (balanced, width);
    EXPECT_EQ (std::fmod (width - balanced, 4.0f), 0.0f);
    EXPECT_EQ (orphan.lineCount(), 2);

    // With two words at this width there is nothing to balance, so the width comes back unchanged.
    auto paired = text ("Two words");
    EXPECT_EQ (blocklayout::balancedWidth (paired, 400.0f), 400.0f);
}

TEST (BlockLayoutTest, ALongClipNameIsShortenedAndOffersItsFullNameAndASpareDetailIsDropped)
{
    const juce::String longName = "A very long track name that never fits beside its status in one row";
    // The swatch and the tag share the row with the title, so the name has to give way before it
    // reaches the full 400 units.
    auto row = make (BlockKind::clipCard,
                     [&] (Block& b)
                     {
                         b.hasSwatch = true;
                         b.title = text (longName);
                         b.tagTone = 1;
                         b.tagText = text ("aligned");
                     });
    blocklayout::layout (*row, 20, 64, 400, roomy);
    EXPECT_TRUE (row->title.plainText().endsWith (ellipsis));
    EXPECT_LE (row->title.width, 400.0f);

    std::vector<ButtonRegion> buttons;
    std::vector<HoverRegion> hovers;
    blocklayout::regions (*row, buttons, hovers, roomy);
    ASSERT_EQ (hovers.size(), 1u);
    // The hover carries the whole name although the title now holds the shortened one, so layout
    // must not lose the original text.
    EXPECT_EQ (hovers[0].id, "text:" + longName);

    // Laid out again, it still starts from the whole name.
    blocklayout::layout (*row, 20, 64, 400, roomy);
    EXPECT_TRUE (row->title.plainText().endsWith (ellipsis));

    auto shortRow = make (BlockKind::clipCard, [] (Block& b) { b.title = text ("Vox"); });
    blocklayout::layout (*shortRow, 20, 64, 400, roomy);
    // Emptied so that the long row's hover cannot be mistaken for one of the short row's.
    hovers.clear();
    blocklayout::regions (*shortRow, buttons, hovers, roomy);
    EXPECT_TRUE (hovers.empty());

    // A detail that would leave 24 units or less goes.
    auto crowded = make (BlockKind::clipCard,
                         [] (Block& b)
                         {
                             b.title = text ("Lead");
                             b.line2 = text ("Verse and chorus");
                             b.chip = "A chip with a very long label for the test";
                         });
    blocklayout::layout (*crowded, 20, 64, 200, roomy);
    // Layout empties line2 in the block itself, so the detail is gone and not just cut short.
    EXPECT_TRUE (crowded->line2.isEmpty());
}

// The regions a click can hit: which kinds give which ids, and where.
TEST (BlockLayoutTest, RegionsCarryTheActionsOfTheirBlocks)
{
    auto root = make (BlockKind::stack, [] (Block& b) { b.gap = 10.0f; });
    root->add (button (ButtonStyle::primary, "align"));
    root->add (make (BlockKind::tickRow,
                     [] (Block& b)
                     {
                         b.title = text ("Dub 1");
                         b.action = "alignTickDub";
                         b.arg = "0";
                     }));
    root->add (make (BlockKind::tickRow,
                     [] (Block& b)
                     {
                         b.title = text ("Locked");
                         b.locked = true;
                     }));
    root->add (make (BlockKind::tickRow,
                     [] (Block& b)
                     {
                         b.title = text ("Why");
                         b.locked = true;
                         b.whyNot = "Because.";
                     }));
    root->add (make (BlockKind::compareSwitch, [] (Block& b) { b.action = "alignOriginal"; }));
    root->add (make (BlockKind::menu,
                     [] (Block& b)
                     {
                         MenuItem heading;
                         heading.heading = true;
                         // A heading must yield no region even when it has an action; if it did,
                         // this word would turn up in the list of ids.
                         heading.action = "never";
                         MenuItem item;
                         item.action = "pref";
                         item.arg = "look:dark";
                         b.items = { heading, item };
                     }));
    blocklayout::layout (*root, 20, 64, 400, roomy);

    std::vector<ButtonRegion> buttons;
    std::vector<HoverRegion> hovers;
    blocklayout::regions (*root, buttons, hovers, roomy);

    juce::StringArray ids;
    for (const auto& region : buttons)
        ids.add (region.id + ":" + region.arg);

    // Regions come in tree order. The primary button has no arg, so its entry ends at the colon;
    // the locked row without a reason gives nothing, the one with a reason gives whyNot, and the
    // switch gives one region for each half.
    EXPECT_EQ (ids.joinIntoString (" "),
               "align: alignTickDub:0 whyNot:Because. alignOriginal:0 alignOriginal:1 pref:look:dark");

    const auto& primary = buttons[0];
    EXPECT_EQ (primary.area(), juce::Rectangle<float> (20, 64, 400, 52));
    // Index 4 is the second half of the switch. Each half is (400 - 12) / 2 = 194 wide, so this
    // one starts at 20 + 8 + 194 = 222 and ends at 416, 4 short of the block's right edge at 420.
    const auto& right = buttons[4];
    EXPECT_FLOAT_EQ (right.width, (400.0f - 12.0f) / 2.0f);
    EXPECT_FLOAT_EQ (right.x, 20.0f + 8.0f + (400.0f - 12.0f) / 2.0f);
    EXPECT_FLOAT_EQ (right.height, 40.0f);
    EXPECT_EQ (blocklayout::countPrimaryButtons (*root, roomy), 1);
}

// The content at scale 1 and 2: the same logical layout, twice the pixels, and a click at the
// scaled point hits the same region.
TEST (BlockLayoutTest, ThePanelScalesAsAWhole)
{
    // JUCE components need its message system running. Declared first so that it is shut down
    // after the components in the loop are gone.
    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto scale : { 1.0, 2.0 })
    {
        // Stands for the window: the content keeps its logical size, and the scale shows only in
        // the holder's coordinates. It is declared before the content, so the content is destroyed
        // first and leaves its parent cleanly.
        juce::Component holder;
        PanelContent content (Product::align);
        holder.addAndMakeVisible (content);
        content.setScale (scale);
        const auto height = content.preferredHeight();
        EXPECT_EQ (content.getWidth(), 440);
        EXPECT_EQ (content.getHeight(), height);

        const auto onScreen = holder.getLocalArea (&content, content.getLocalBounds());
        EXPECT_EQ (onScreen.getWidth(), juce::roundToInt (440 * scale)) << scale;
        EXPECT_EQ (onScreen.getHeight(), juce::roundToInt (height * scale)) << scale;

        // At scale 2 the point is 824, 46 in the holder and maps back to 412, 23 in the content,
        // so both scales have to hit the same region.
        const auto closeCentre =
            content.getLocalPoint (&holder, juce::Point<float> (412.0f, 23.0f) * (float) scale);
        const auto hit = content.hitTestRegions (closeCentre.x, closeCentre.y);
        ASSERT_TRUE (hit.has_value()) << scale;
        EXPECT_EQ (hit->id, "close");
    }
}

TEST (DrawKitTest, ShorteningKeepsAtLeastTheFirstCharacter)
{
    // No letter fits in 2 units, so the result is wider than the limit: keeping one character wins
    // over keeping the width.
    EXPECT_EQ (drawkit::shortenWithEllipsis ("Harmony", 2.0f, 14.0f, 0), "H" + ellipsis);
    EXPECT_EQ (drawkit::shortenWithEllipsis ("Fits", 400.0f, 14.0f, 0), "Fits");

    const auto cut = drawkit::shortenWithEllipsis ("Lead vocal double", 80.0f, 14.0f, 0);
    EXPECT_TRUE (cut.endsWith (ellipsis));
    EXPECT_LE (drawkit::textWidth (cut, 14.0f, 0), 80.0f);
    // A cut that falls after a word also drops the space, so the ellipsis follows a letter
    // directly.
    EXPECT_FALSE (cut.dropLastCharacters (1).endsWith (" "));
}

TEST (DrawKitTest, ATimedProgressBarCreepsTowardButNeverPast92Percent)
{
    Block bar (BlockKind::progressBar);
    EXPECT_DOUBLE_EQ (progressBarShare (bar, 0.0, 0.0), 0.0);
    // At 4.5 the share is 0.92 * (1 - 1/e), about 0.58, which fixes both the ceiling and the pace
    // of the curve.
    EXPECT_NEAR (progressBarShare (bar, 0.0, 4.5), 0.92 * (1.0 - std::exp (-1.0)), 1.0e-9);
    // After so long the exponential vanishes in a double and the share can equal 0.92 itself, so a
    // strict comparison needs the small allowance.
    EXPECT_LT (progressBarShare (bar, 0.0, 1.0e6), 0.92 + 1.0e-12);
    EXPECT_DOUBLE_EQ (drawkit::easeOutCubic (0.5), 0.875);
}

// A clip card's parts stand apart on its row, as a KIVO track card draws them: the title, the
// clip count or label, the tag's dot and its text. Each is painted in a colour of its own, and
// no two may touch, with a long label from Live too.
TEST (BlockLayoutTest, AClipCardsTagDotStandsFreeOfTheTextBeforeIt)
{
    // The four colours differ from one another by a full 255 in at least one channel, so a pixel
    // can be matched to one part of the card.
    constexpr juce::uint32 titleColour = 0xffffffff, countColour = 0xffff0000, dotColour = 0xff00ff00,
                           tagColour = 0xff0000ff;
    const auto coloured = [] (const juce::String& markup, juce::uint32 colour)
    { return panelMarkupParse (textStyle (14.0f, 19.0f, 0, colour), markup); };

    for (const juce::String count : { "1 clip", "2 clips", "Verse comp take 3 with the name Live gave it" })
    {
        auto card = make (BlockKind::clipCard,
                          [&] (Block& b)
                          {
                              b.hasSwatch = true;
                              // Black on the black background, so the swatch is not taken for one
                              // of the searched parts.
                              b.swatch = 0xff000000;
                              b.title = coloured ("Lead vocal", titleColour);
                              b.line3 = coloured (count, countColour);
                              b.tagTone = 2;
                              b.tagText = coloured ("Edit ready", tagColour);
                              b.closeAction = "editRemoveRow";
                          });
        blocklayout::layout (*card, 0.0f, 0.0f, 400.0f, roomy);

        PaintContext context;
        // The dot of a tag with tone 2 takes its colour from this theme entry, which is how the
        // test can find it.
        context.theme.secondaryText = dotColour;
        juce::Image image (juce::Image::RGB, 400, (int) std::ceil (card->layoutHeight), true);
        {
            // Kept in its own scope so that drawing is finished before the pixels are read.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            blockpainter::paint (*card, g, context);
        }

        // The leftmost and rightmost columns where a colour shows.
        const auto columns = [&image] (juce::uint32 colour)
        {
            // A colour that is not found leaves these as 400 and -1.
            int first = image.getWidth(), last = -1;
            const juce::Colour wanted (colour);
            for (int x = 0; x < image.getWidth(); ++x)
                for (int y = 0; y < image.getHeight(); ++y)
                {
                    const auto p = image.getPixelAt (x, y);
                    // An edge pixel blended half with black has about 128 where 255 is wanted,
                    // which is outside the 60 allowed, so faint edges do not widen the measured
                    // columns.
                    const auto close = std::abs (p.getRed() - wanted.getRed()) < 60
                                       && std::abs (p.getGreen() - wanted.getGreen()) < 60
                                       && std::abs (p.getBlue() - wanted.getBlue()) < 60
                                       && p.getBrightness() > 0.4f;
                    if (close)
                    {
                        first = std::min (first, x);
                        last = std::max (last, x);
                    }
                }
            return std::pair<int, int> (first, last);
        };
        const auto title = columns (titleColour), clips = columns (countColour), dot = columns (dotColour),
                   tag = columns (tagColour);
        SCOPED_TRACE (count);
        // Without these two checks a missing part would pass the next one: a dot that was not
        // painted has its first column at 400, far from any text.
        ASSERT_GE (clips.second, 0);
        ASSERT_GE (dot.second, 0);
        // Counts from the last text column to the first dot column, so text ending at 120 and a
        // dot starting at 128 just pass, with seven clear columns between.
        EXPECT_GE (dot.first - clips.second, 8) << "the dot keeps clear of the clip count";
        EXPECT_GT (clips.first, title.second) << "the count starts after the title";
        EXPECT_GT (tag.first, dot.second) << "the tag text follows its dot";
    }
}
