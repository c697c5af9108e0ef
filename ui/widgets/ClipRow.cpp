/*
 * Shows one clip as a row with a role, a name and a length above a waveform. showPending,
 * showFailure, setClip and clear each record a state and its texts and end in refresh, which
 * derives the label texts, fonts and colours from them and lays out again. setClip leaves the
 * waveform alone, as peaks arrive separately through setPeaks; the other three change the waveform
 * themselves.
 */
#include "ui/widgets/ClipRow.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

#include <cmath>

using namespace orvantide::records;

namespace orvantide::ui
{
juce::String formatClipLength (double seconds)
{
    // Not-a-number and infinities are no length either.
    if (! (seconds > 0.0) || ! std::isfinite (seconds))
        return "--:--";

    // Tenths, halves to even (the default rounding mode), kept in range.
    const auto tenths = (juce::int64) std::nearbyint (std::min (seconds, 1.0e15) * 10.0);
    // Rounding comes before splitting, so 59.96 s becomes 600 tenths and reads 1:00.0, not 0:60.0.
    // 75.25 s gives 752 tenths and reads 1:15.2. Minutes are not split into hours: 3600 s reads
    // 60:00.0.
    return juce::String (tenths / 600) + ":" + juce::String ((tenths / 10) % 60).paddedLeft ('0', 2) + "."
           + juce::String (tenths % 10);
}

ClipRow::ClipRow (const juce::String& role, const juce::String& empty)
    : roleName (role)
    , emptyText (empty)
{
    roleLabel.setText (roleName.toUpperCase(), juce::dontSendNotification);
    roleLabel.setFont (uiEyebrowFont());
    roleLabel.setMinimumHorizontalScale (1.0f);
    setTextRole (roleLabel, TextRole::muted);

    styleEllipsizingLabel (nameLabel, uiStrongFont(), TextRole::primary);

    lengthLabel.setFont (uiBodyFont());
    lengthLabel.setJustificationType (juce::Justification::centredRight);
    lengthLabel.setMinimumHorizontalScale (1.0f);
    setTextRole (lengthLabel, TextRole::secondary);

    for (auto* child :
         std::initializer_list<juce::Component*>{ &roleLabel, &nameLabel, &lengthLabel, &waveform })
    {
        // Lets mouse events pass through the children to the row itself.
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*child);
    }

    refresh();
}

// An earlier clip's name stays stored, but refresh shows the message as long as this state lasts.
void ClipRow::showPending (const juce::String& text)
{
    message = text;
    state = RowState::pending;
    waveform.showMessage (WaveformPreview::PreviewState::pending, {});
    setTooltip (message);
    refresh();
}

void ClipRow::showFailure (const juce::String& text)
{
    message = text;
    state = RowState::failed;
    waveform.showMessage (WaveformPreview::PreviewState::failed, {});
    setTooltip (message);
    refresh();
}

void ClipRow::setClip (const juce::String& name, const juce::String& clipDetail, double seconds)
{
    clipName = name;
    detail = clipDetail;
    lengthSeconds = seconds;
    state = RowState::clip;
    // Cleared so that displayName, which falls back to the message when the name is empty, cannot
    // return an old pending or failure text.
    message.clear();
    const auto shown = displayName();
    setTooltip (shown);
    setTitle (shown);
    setDescription (shown);
    refresh();
}

void ClipRow::clear()
{
    clipName.clear();
    detail.clear();
    message.clear();
    lengthSeconds = 0.0;
    state = RowState::empty;
    waveform.clear();
    setTooltip ({});
    refresh();
}

// Hands the analysis on as an rvalue, so the caller should not rely on its contents afterwards.
void ClipRow::setPeaks (AudioAnalysis&& analysis) { waveform.setPeaks (std::move (analysis)); }

void ClipRow::setWaveformEmphasis (bool emphasised) { waveform.setEmphasised (emphasised); }

juce::String ClipRow::displayName() const
{
    if (clipName.isEmpty())
        return message;
    if (detail.isEmpty())
        return clipName;
    // Detail "Take 2" and name "Vocals" read as "Take 2", a spaced em dash, then "Vocals". The
    // dash is given as UTF-8 bytes so that it does not depend on the source file's encoding.
    return detail + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 ")) + clipName;
}

// The 98 px are what resized uses: two insets of 16, 2 extra for the text line, a gap of 12 and a
// waveform of 52.
int ClipRow::preferredHeight() const { return lineHeight (uiStrongFont()) + 98; }

void ClipRow::refresh()
{
    juce::String nameText;
    switch (state)
    {
        case RowState::clip:
            nameText = displayName();
            break;
        case RowState::pending:
        case RowState::failed:
            nameText = message;
            break;
        default:
            nameText = emptyText;
            break;
    }

    nameLabel.setText (nameText, juce::dontSendNotification);
    nameLabel.setTooltip (nameText);

    if (state == RowState::clip)
    {
        nameLabel.setFont (uiStrongFont());
        setTextRole (nameLabel, TextRole::primary);
    }
    else
    {
        nameLabel.setFont (uiLabelFont());
        setTextRole (nameLabel, state == RowState::failed ? TextRole::error : TextRole::secondary);
    }

    const auto showLength = state == RowState::clip;
    lengthLabel.setText (showLength ? formatClipLength (lengthSeconds) : juce::String(),
                         juce::dontSendNotification);
    // Must be set before resized, which gives the length a column only while it is visible.
    lengthLabel.setVisible (showLength);

    resized();
    repaint();
}

void ClipRow::resized()
{
    const auto innerWidth = juce::jmax (0, getWidth() - 32);
    // Leaves room for both 16 px insets and falls to zero in a row lower than 32 px.
    const auto lineH = juce::jlimit (0, juce::jmax (0, getHeight() - 32), lineHeight (uiStrongFont()) + 2);
    auto line = juce::Rectangle<int> (16, 16, innerWidth, lineH);

    const auto roleBorder = roleLabel.getBorderSize().getLeftAndRight();
    // Measured from a fixed word and not from the row's own role, so with equal fonts and borders
    // the names start at the same x in different rows.
    const auto roleWidth =
        (int) std::ceil (roleLabel.getFont().getStringWidthFloat ("GUIDE")) + roleBorder + 2;
    roleLabel.setBounds (line.removeFromLeft (juce::jmin (roleWidth, line.getWidth())));
    line.removeFromLeft (juce::jmin (12, line.getWidth()));

    // The length takes its width before the name, so a long name gives way and not the length.
    if (lengthLabel.isVisible())
    {
        const auto lengthWidth =
            (int) std::ceil (lengthLabel.getFont().getStringWidthFloat (lengthLabel.getText()))
            + lengthLabel.getBorderSize().getLeftAndRight() + 2;
        lengthLabel.setBounds (line.removeFromRight (juce::jmin (lengthWidth, line.getWidth())));
        line.removeFromRight (juce::jmin (12, line.getWidth()));
    }

    nameLabel.setBounds (line);

    const auto lineBottom = 16 + lineH;
    const auto room = juce::jmax (0, getHeight() - lineBottom);
    // In a low row the waveform shrinks before the gap does. Height 80 with a 22 px line leaves 42
    // below it: 12 for the gap and 30 for the waveform.
    const auto gap = juce::jmin (12, room);
    waveform.setBounds (16, lineBottom + gap, innerWidth, juce::jmin (52, room - gap));
}
} // namespace orvantide::ui
