/*
 * Checks how roles and tones turn into colours and how the style helpers put them on labels and
 * text editors. Each test runs with the dark appearance forced. A role is both applied as a colour
 * and stored as a property of the label, which lets reapplyTextRoles walk a component tree after a
 * palette change and colour the labels again. That call comes last: first the appearance changes,
 * then the theme selects, then the roles are reapplied.
 */
#include "ui/look/TextRoles.h"
#include "platform/AppAppearance.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/Tones.h"
#include "ui/look/UiFonts.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
struct DarkPalette : public ::testing::Test
{
    void SetUp() override { orvantide::platform::overrideAppAppearance (true); }
    // The override outlives the fixture object, so it is cleared here or later tests would stay
    // dark.
    void TearDown() override { orvantide::platform::overrideAppAppearance (std::nullopt); }
};
} // namespace

TEST_F (DarkPalette, EachTextRoleHasItsColourAndUnknownRolesArePrimary)
{
    const auto p = orvantide::ui::darkPalette();
    struct Case
    {
        // Kept as a number, so that values with no matching role, such as -1, can be cast and
        // tried too.
        int role;
        juce::Colour colour;
    };
    for (const auto& c : { Case{ 0, p.textPrimary },
                           Case{ 1, p.textSecondary },
                           Case{ 2, p.textMuted },
                           Case{ 3, p.successText },
                           Case{ 4, p.warningText },
                           Case{ 5, p.errorText },
                           Case{ 6, p.textLink },
                           Case{ 7, p.textDisabled },
                           Case{ 8, p.textPrimary },
                           Case{ 9, p.textPrimary },
                           Case{ -1, p.textPrimary } })
        EXPECT_EQ (orvantide::ui::textRoleColour (p, (orvantide::ui::TextRole) c.role), c.colour)
            << "role " << c.role;
}

TEST_F (DarkPalette, EachToneHasItsColoursAndInfoAndUnknownTonesAreNeutral)
{
    const auto p = orvantide::ui::darkPalette();
    // Neutral draws no fill: secondary text and a strong border on whatever lies behind.
    const orvantide::ui::ToneColours neutral{ p.textSecondary,
                                              juce::Colours::transparentBlack,
                                              p.borderStrong };
    struct Case
    {
        int tone;
        orvantide::ui::ToneColours colours;
    };
    // Tone 3 shares the neutral colours with the out-of-range 7, so an unexpected value looks
    // plain and can't pass for a success or an error.
    for (const auto& c : { Case{ 0, { p.successText, p.successFill, p.successOutline } },
                           Case{ 1, { p.warningText, p.warningFill, p.warningOutline } },
                           Case{ 2, { p.errorText, p.errorFill, p.errorOutline } },
                           Case{ 3, neutral },
                           Case{ 4, neutral },
                           Case{ 7, neutral } })
    {
        const auto colours = orvantide::ui::toneColours (p, (orvantide::ui::Tone) c.tone);
        // The three parts are compared one by one, so a failure shows which of them is wrong.
        EXPECT_EQ (colours.text, c.colours.text) << "tone " << c.tone;
        EXPECT_EQ (colours.fill, c.colours.fill) << "tone " << c.tone;
        EXPECT_EQ (colours.outline, c.colours.outline) << "tone " << c.tone;
    }
}

TEST_F (DarkPalette, ReapplyingRolesRecoloursEveryLabelBelowTheRootAfterAPaletteChange)
{
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel look (theme);
    juce::Component root, group;
    // Set on the root alone; the labels inherit the look, and through it the theme's palette.
    root.setLookAndFeel (&look);
    juce::Label warning, nested, plain;
    root.addChildComponent (warning);
    root.addChildComponent (group);
    // Two levels below the root, so a walk that stopped at direct children would leave this label
    // in its dark colour.
    group.addChildComponent (nested);
    group.addChildComponent (plain);

    orvantide::ui::setTextRole (warning, orvantide::ui::TextRole::warning);
    orvantide::ui::setTextRole (nested, orvantide::ui::TextRole::muted);
    // Set by hand, to show that reapplying a role touches the text colour and nothing else.
    nested.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    plain.setColour (juce::Label::textColourId, juce::Colours::blue);
    EXPECT_EQ (warning.findColour (juce::Label::textColourId), orvantide::ui::darkPalette().warningText);
    // The stored number is the role's own value: 4 is the warning role, as in the table of the
    // first test.
    EXPECT_EQ ((int) warning.getProperties()[orvantide::ui::properties::textRole()], 4);

    orvantide::platform::overrideAppAppearance (false);
    // Changes the theme's palette but not the labels, whose text colours were set explicitly and
    // stay dark until the roles are reapplied.
    theme.selectPalette();
    orvantide::ui::reapplyTextRoles (root);

    EXPECT_EQ (warning.findColour (juce::Label::textColourId), orvantide::ui::lightPalette().warningText);
    EXPECT_EQ (nested.findColour (juce::Label::textColourId), orvantide::ui::lightPalette().textMuted);
    EXPECT_EQ (nested.findColour (juce::Label::backgroundColourId), juce::Colours::red)
        << "background left alone";
    EXPECT_EQ (plain.findColour (juce::Label::textColourId), juce::Colours::blue) << "a label without a role";
    root.setLookAndFeel (nullptr);
}

TEST_F (DarkPalette, LabelStylesSetFontJustificationNoSquashingAndRole)
{
    juce::Label body, name;
    // This label has no parent and no look of its own, and still gets the dark palette's colour.
    orvantide::ui::styleLabel (body, orvantide::ui::uiBodyFont(), orvantide::ui::TextRole::secondary);
    orvantide::ui::styleEllipsizingLabel (
        name, orvantide::ui::uiStrongFont(), orvantide::ui::TextRole::primary);

    EXPECT_EQ (body.getJustificationType(), juce::Justification (juce::Justification::topLeft));
    // Full scale means a label too narrow for its text isn't drawn with squashed letters.
    EXPECT_EQ (body.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (body.findColour (juce::Label::textColourId), orvantide::ui::darkPalette().textSecondary);
    // The property is absent here, not merely false; just the ellipsizing style below sets it.
    EXPECT_FALSE (body.getProperties().contains (orvantide::ui::properties::ellipsizes()));

    // Text cut to one line is centred vertically, unlike the body style, which starts at the top
    // so that it can wrap downwards.
    EXPECT_EQ (name.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_TRUE ((bool) name.getProperties()[orvantide::ui::properties::ellipsizes()]);
    EXPECT_EQ (name.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
}

TEST_F (DarkPalette, ATextEditorGetsTheSixFieldColours)
{
    juce::TextEditor editor;
    orvantide::ui::styleTextEditor (editor);
    const auto p = orvantide::ui::darkPalette();
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), p.fieldBackground);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), p.textPrimary);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), p.controlOutline);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), p.focusRing);
    // The same 28 percent of the focus ring that the look gives its own highlight id; the two have
    // to change together.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), p.focusRing.withAlpha (0.28f));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), p.textPrimary);
}
