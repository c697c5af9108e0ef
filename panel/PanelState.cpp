/*
 * Holds the panels' shared state and the rules by which events change it. Events are built by the
 * PanelEvent factories and applied by reducePanelState, which takes a state by value and returns
 * the next one. Colours and transport samples are first turned into a palette and a playhead, and
 * the comparison with the stored values then decides whether anything changed. The revision
 * counter goes up with accepted changes, so an event that brings nothing new normally leaves the
 * state equal to what it was. Nothing here locks, so sharing one state between threads is left to
 * the caller.
 */
#include "panel/PanelState.h"

#include "panel/PanelColours.h"

namespace orvantide::panel
{
namespace
{
    // Width and gap together set the segment geometry in rowPlayhead. Its result is a fraction of
    // this width, so whatever draws the strip must keep the same proportions.
    constexpr double stripWidth = 440.0;
    constexpr double segmentGap = 4.0;
    constexpr double readableContrast = 4.5;

    // Picks whichever of the two contrasts more with the surface; black wins a tie.
    juce::uint32 blackOrWhite (juce::uint32 surface)
    {
        constexpr juce::uint32 black = 0xff000000u, white = 0xffffffffu;
        return contrastRatio (black, surface) >= contrastRatio (white, surface) ? black : white;
    }

    // Prefers Live's own control colour, then a fixed tone for the light or dark theme, and takes
    // pure black or white only when neither reaches 4.5 on this surface.
    juce::uint32 readableText (const LiveColours& colours, juce::uint32 surface, bool light)
    {
        const auto control = opaque (colours.controlFg);

        if (contrastRatio (control, surface) >= readableContrast)
            return control;

        const juce::uint32 fallback = light ? 0xff2a2a2du : 0xffececeeu;
        return contrastRatio (fallback, surface) >= readableContrast ? fallback : blackOrWhite (surface);
    }

    // Places the playhead as a fraction of a strip on which all segments are equally wide,
    // whatever their length in time. With two segments each is (440 - 4) / 2 = 218 wide, so
    // halfway through the second gives (222 + 109) / 440, about 0.75.
    PlayheadRow rowPlayhead (const TransportSample::Row& row)
    {
        // The check for no segments also protects the division by n below.
        if (! row.hasPosition || row.segments.empty())
            return {};

        const auto n = (double) row.segments.size();
        const auto width = (stripWidth - (n - 1.0) * segmentGap) / n;

        for (size_t i = 0; i < row.segments.size(); ++i)
        {
            const auto& segment = row.segments[i];

            // A segment includes its start but not its end, so a position on the border of two
            // adjoining segments belongs to the later one. A position outside all segments leaves
            // the row unknown.
            if (segment.length > 0 && segment.start <= row.position
                && row.position < segment.start + segment.length)
            {
                const auto within = (double) (row.position - segment.start) / (double) segment.length;
                return { ((width + segmentGap) * (double) i + within * width) / stripWidth, true };
            }
        }

        return {};
    }

    bool sameCounts (const int32_t (&a)[3], const int32_t (&b)[3])
    {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }

    /** A problem replaces the status unless it is the very problem shown; any other report
        changes a shown problem only with a newer attempt, so a stale report never clears it. */
    bool applyProductState (ProductStatus& status, const PanelEvent& event)
    {
        if (event.code == "problem")
        {
            if (status.problemShown && status.text == event.text && status.attempt == event.attempt
                && status.code == event.code && status.action == event.action)
                return false;

            // A new problem brings its own attempt number, even one lower than the number held
            // before.
            status = { true, event.code, event.text, event.attempt, event.action };
            return true;
        }

        // With a problem shown at attempt 5, another report numbered 5 is ignored and one numbered
        // 6 replaces it. With no problem shown, a difference in code, text or attempt is enough.
        const auto changes = status.problemShown ? event.attempt > status.attempt
                                                 : (status.code != event.code || status.text != event.text
                                                    || status.attempt != event.attempt);

        if (! changes)
            return false;

        // Taking the larger number keeps a late report from lowering the attempt, and the action
        // is emptied because it belonged to a problem.
        status = { false, event.code, event.text, juce::jmax (status.attempt, event.attempt), {} };
        return true;
    }
} // namespace

const char* productWord (Product product) { return product == Product::edit ? "edit" : "align"; }

const char* productName (Product product) { return product == Product::edit ? "KIVO" : "TELVA"; }

// Reads the words productWord gives, matching case exactly. On false, product keeps the value it
// had.
bool productFromWord (const juce::String& word, Product& product)
{
    if (word == "edit")
        product = Product::edit;
    else if (word == "align")
        product = Product::align;
    else
        return false;

    return true;
}

// A colour left out here would go unnoticed by reducePanelState when it alone changes, and the
// palette would stay as it was.
bool sameLiveColours (const LiveColours& a, const LiveColours& b)
{
    return a.surface == b.surface && a.controlFg == b.controlFg && a.controlBg == b.controlBg
           && a.lcdBg == b.lcdBg && a.accent == b.accent && a.onAccent == b.onAccent && a.alert == b.alert;
}

// Positions count only where both sides know them, so a leftover number behind an unknown position
// does not make two playheads differ.
bool Playhead::operator== (const Playhead& other) const
{
    if (visible != other.visible || positionKnown != other.positionKnown)
        return false;

    if (positionKnown && position != other.position)
        return false;

    if (rows.size() != other.rows.size())
        return false;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].known != other.rows[i].known
            || (rows[i].known && rows[i].position != other.rows[i].position))
            return false;

    return true;
}

PanelState::PanelState()
    : livePalette (deriveLivePalette (liveColours))
{
}

const ProductStatus& PanelState::status (Product product) const
{
    return product == Product::edit ? editStatus : alignStatus;
}

// The writable form lets reducePanelState change one product's status in place without touching
// the other's.
ProductStatus& PanelState::status (Product product)
{
    return product == Product::edit ? editStatus : alignStatus;
}

// The revision is compared as well, so two states with the same contents reached through different
// numbers of changes are not equal.
bool PanelState::operator== (const PanelState& other) const
{
    return connection == other.connection && sameLiveColours (liveColours, other.liveColours)
           && liveThemeKnown == other.liveThemeKnown && livePalette == other.livePalette
           && reduceMotion == other.reduceMotion && editStatus == other.editStatus
           && alignStatus == other.alignStatus && playhead == other.playhead
           && sameCounts (clipCounts, other.clipCounts) && trackCounts == other.trackCounts
           && revision == other.revision;
}

// The factories set the kind and the fields reducePanelState reads for that kind; the remaining
// fields keep their defaults.
PanelEvent PanelEvent::connectionChanged (bool connectedNow)
{
    PanelEvent event;
    event.kind = connection;
    event.flag = connectedNow;
    return event;
}

PanelEvent PanelEvent::theme (const LiveColours& colours)
{
    PanelEvent event;
    event.kind = liveTheme;
    event.colours = colours;
    return event;
}

PanelEvent PanelEvent::motion (bool reduce)
{
    PanelEvent event;
    event.kind = reduceMotion;
    event.flag = reduce;
    return event;
}

PanelEvent PanelEvent::state (Product product,
                              const juce::String& code,
                              const juce::String& text,
                              int64_t attempt,
                              const juce::String& action)
{
    PanelEvent event;
    event.kind = productState;
    event.product = product;
    event.code = code;
    event.text = text;
    event.attempt = attempt;
    event.action = action;
    return event;
}

PanelEvent PanelEvent::clear (Product product)
{
    PanelEvent event;
    event.kind = clearProblem;
    event.product = product;
    return event;
}

PanelEvent PanelEvent::transportSample (const TransportSample& sample)
{
    PanelEvent event;
    event.kind = transport;
    event.sample = sample;
    return event;
}

// The order matters: the text colour is settled against the surface first, and the control surface
// and secondary text are then checked against that choice.
LivePalette deriveLivePalette (const LiveColours& colours)
{
    LivePalette palette;
    palette.light = colours.isLight();
    palette.surface = opaque (colours.surface);
    palette.text = readableText (colours, palette.surface, palette.light);

    palette.controlSurface = opaque (colours.controlBg);
    // One text colour has to be readable on both surfaces, so a control background that fails with
    // it is replaced by the plain surface.
    if (contrastRatio (palette.controlSurface, palette.text) < readableContrast)
        palette.controlSurface = palette.surface;

    palette.secondaryText = mixColours (palette.text, palette.surface, 0.30);
    // Softened text is kept only while it still reaches 4.5 on the surface; otherwise it takes the
    // full text colour.
    if (contrastRatio (palette.secondaryText, palette.surface) < readableContrast)
        palette.secondaryText = palette.text;

    palette.divider = mixColours (palette.text, palette.surface, 0.82);
    // From here on the tones are fixed and depend only on whether the theme is light, not on the
    // individual Live colours.
    palette.strongText = palette.light ? 0xff161616u : 0xffe8e8eau;
    palette.cardBackground = palette.light ? 0xffffffffu : 0xff18191eu;
    palette.okText = palette.light ? 0xff3d7a1cu : 0xffa9c98au;
    palette.okMark = palette.light ? 0xff3d7a1cu : 0xff8fb45cu;
    palette.warnText = palette.light ? 0xff8a3a00u : 0xfff5a25du;
    palette.warnMark = palette.warnText;
    return palette;
}

Playhead playheadFromSample (const TransportSample& sample)
{
    Playhead playhead;

    // All five conditions must hold for a visible playhead. Rows can stand in for a fresh position
    // because they carry positions of their own.
    if (! (sample.sessionOpen && sample.engaged && sample.playing && sample.transportHeard
           && (sample.positionFresh || ! sample.rows.empty())))
        return playhead;

    playhead.visible = true;

    if (sample.singleClip)
    {
        const auto offset = sample.position - sample.clipStart;

        // With a clip start of 100 and a length of 400, position 200 gives 0.25, while position
        // 500 is already past the clip. The playhead then stays visible with its position unknown.
        // The length check also prevents a division by zero.
        if (sample.clipLength > 0 && offset >= 0 && offset < sample.clipLength)
        {
            playhead.position = (double) offset / (double) sample.clipLength;
            playhead.positionKnown = true;
        }

        return playhead;
    }

    // Rows without a known position are added too, so that index i here still means row i of the
    // sample.
    for (const auto& row : sample.rows)
        playhead.rows.push_back (rowPlayhead (row));

    return playhead;
}

// A null event returns the state unchanged. One transport event can raise the revision by two,
// once for the playhead and once for the counts, so the counter shows that something changed and
// not how many events arrived.
PanelState reducePanelState (PanelState state, const PanelEvent* event)
{
    if (event == nullptr)
        return state;

    switch (event->kind)
    {
        case PanelEvent::connection:
        {
            // A disconnect counts as a lost connection only after there has been one; before that
            // the state remains neverConnected.
            const auto next = event->flag
                                  ? connected
                                  : (state.connection != neverConnected ? connectionLost : neverConnected);

            if (next != state.connection)
            {
                state.connection = next;
                ++state.revision;
            }
            break;
        }

        case PanelEvent::liveTheme:
            // The first theme is accepted even if its colours equal the starting ones, because
            // liveThemeKnown still has to become true.
            if (! state.liveThemeKnown || ! sameLiveColours (state.liveColours, event->colours))
            {
                state.liveColours = event->colours;
                state.liveThemeKnown = true;
                state.livePalette = deriveLivePalette (state.liveColours);
                ++state.revision;
            }
            break;

        case PanelEvent::reduceMotion:
            if (state.reduceMotion != event->flag)
            {
                state.reduceMotion = event->flag;
                ++state.revision;
            }
            break;

        case PanelEvent::productState:
            if (applyProductState (state.status (event->product), *event))
                ++state.revision;
            break;

        case PanelEvent::clearProblem:
        {
            auto& status = state.status (event->product);

            if (status.problemShown)
            {
                // The attempt number is kept, so later ordinary reports still cannot bring it
                // below this value.
                status.problemShown = false;
                status.code.clear();
                status.text.clear();
                status.action.clear();
                ++state.revision;
            }
            break;
        }

        case PanelEvent::transport:
        {
            auto playhead = playheadFromSample (event->sample);

            if (! (playhead == state.playhead))
            {
                state.playhead = std::move (playhead);
                ++state.revision;
            }

            // The counts are taken from the sample whether or not the playhead is visible, so they
            // stay current while playback is stopped.
            if (! sameCounts (state.clipCounts, event->sample.clipCounts)
                || state.trackCounts != event->sample.trackCounts)
            {
                // Built-in arrays cannot be assigned whole, hence the copy by element; its bound
                // must match sameCounts.
                for (int i = 0; i < 3; ++i)
                    state.clipCounts[i] = event->sample.clipCounts[i];

                state.trackCounts = event->sample.trackCounts;
                ++state.revision;
            }
            break;
        }

        default:
            break;
    }

    return state;
}
} // namespace orvantide::panel
