// Lays out every widget of the program's UI kit on one page, once in the dark and once in the
// light palette, and writes each as a PNG, for reviewing the look without the main program.
//
// Usage: orv_ui_gallery <output folder>
// Writes ui-gallery-dark.png and ui-gallery-light.png there and prints one line per file.

#include "platform/AppAppearance.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/ClipRow.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"
#include "ui/widgets/SectionHeading.h"
#include "ui/widgets/StatusIcon.h"
#include "ui/widgets/StepTracker.h"
#include "ui/widgets/TextFieldSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace orvantide::records;

namespace
{
// Used both to measure the page and to lay it out, so that the measured height fits the final
// width. At the snapshot's scale of 1.0 it is also the width of the PNG in pixels.
constexpr int pageWidth = 1100;

/** A clip's peaks made up from a decaying tone, so that the waveform has a shape. */
AudioAnalysis madeUpPeaks (float loudness, float wobble)
{
    // Marked valid by hand because no audio is read. Each pass of the loop adds one maximum and
    // one minimum, so both lists end with columnCount entries.
    AudioAnalysis analysis;
    analysis.valid = true;
    for (int i = 0; i < AudioAnalysis::columnCount; ++i)
    {
        // Runs from 0 to just below 1, whatever the number of columns.
        const auto t = (float) i / (float) AudioAnalysis::columnCount;
        // The sine makes the humps, the 0.35 keeps the valleys from closing, and the last factor
        // fades the clip towards half its height. With loudness 0.8 the first column is 0.8 * 0.35
        // = 0.28. A wobble of 9 gives about three humps and 13 about four, so the two clips look
        // different. The result never exceeds the loudness.
        const auto envelope =
            loudness * (0.35f + 0.65f * std::abs (std::sin (t * wobble))) * (1.0f - 0.5f * t);
        analysis.maximums.push_back (envelope);
        // The lower half is slightly shallower, so the shape is not a perfect mirror: 0.28 above
        // the line goes with -0.252 below it.
        analysis.minimums.push_back (-envelope * 0.9f);
    }
    return analysis;
}

/** The status icons of every tone in a row. */
class IconStrip : public juce::Component
{
public:
    // The colours are looked up at each paint, so the icons follow the palette in force at that
    // moment.
    void paint (juce::Graphics& g) override
    {
        int x = 0;
        for (auto tone : { orvantide::ui::Tone::success,
                           orvantide::ui::Tone::warning,
                           orvantide::ui::Tone::error,
                           orvantide::ui::Tone::neutral,
                           orvantide::ui::Tone::info })
        {
            orvantide::ui::drawStatusIcon (
                g,
                tone,
                { (float) x, 0.0f, 20.0f, 20.0f },
                orvantide::ui::toneColours (orvantide::ui::paletteOf (*this), tone).text);
            // Icons 20 wide at steps of 32 leave gaps of 12. The fifth starts at 128 and ends at
            // 148, inside the width of 160 that layoutContent gives the strip; a sixth would need
            // more room.
            x += 32;
        }
    }
};

/** One page holding the whole kit. */
class GalleryPage : public orvantide::ui::PageScaffold
{
public:
    // Fills and adds the widgets but gives none of them a position; that is the work of
    // layoutContent. A new widget therefore needs a line in both places, unless it joins a list
    // that both walk through, such as buttons() or clipRows().
    GalleryPage()
    {
        setTitle ("Orvantide UI kit");
        setSubtitle ("Every widget of the kit in the current palette: buttons, badges, banners, frames, "
                     "steps, text fields, clip rows and waveforms.");
        // These two go to the header and not through addContent, so layoutContent does not place
        // them.
        setHeaderActions ({ &headerPrimary, &headerSecondary });

        for (auto* heading : { &buttonsHeading,
                               &badgesHeading,
                               &bannersHeading,
                               &framesHeading,
                               &stepsHeading,
                               &fieldsHeading,
                               &clipsHeading })
        {
            orvantide::ui::styleLabel (
                *heading, orvantide::ui::uiSectionFont(), orvantide::ui::TextRole::primary);
            addContent (*heading);
        }
        buttonsHeading.setText ("Buttons", juce::dontSendNotification);
        badgesHeading.setText ("Badges and status icons", juce::dontSendNotification);
        bannersHeading.setText ("Banners", juce::dontSendNotification);
        framesHeading.setText ("Framed section", juce::dontSendNotification);
        stepsHeading.setText ("Step tracker", juce::dontSendNotification);
        fieldsHeading.setText ("Fields and menus", juce::dontSendNotification);
        clipsHeading.setText ("Clip rows", juce::dontSendNotification);

        orvantide::ui::styleLabel (
            buttonsDescription, orvantide::ui::uiBodyFont(), orvantide::ui::TextRole::secondary);
        buttonsDescription.setText ("Primary, secondary and quiet, compact, disabled and busy.",
                                    juce::dontSendNotification);
        addContent (buttonsDescription);

        // The states are set before the first layout, since layoutContent asks each button for its
        // preferred size.
        compact.setCompact (true);
        disabled.setEnabled (false);
        disabledQuiet.setEnabled (false);
        busy.setBusy (true, "Scanning plug-ins");
        for (auto* button : buttons())
            addContent (*button);

        // Both buttons are plain juce::TextButton objects; this property is the only difference in
        // how they are set up, so the pair shows the look with and without it.
        flatButton.getProperties().set (orvantide::ui::properties::flatChrome(), true);
        addContent (flatButton);
        addContent (plainButton);

        // One badge for each tone that IconStrip draws, in the same order.
        const std::pair<juce::String, orvantide::ui::Tone> badgeTexts[] = {
            { "Ready", orvantide::ui::Tone::success },
            { "Needs an update", orvantide::ui::Tone::warning },
            { "Load failed", orvantide::ui::Tone::error },
            { "Not detected", orvantide::ui::Tone::neutral },
            { "Beta", orvantide::ui::Tone::info },
        };
        for (const auto& [text, tone] : badgeTexts)
        {
            auto badge = std::make_unique<orvantide::ui::Badge>();
            badge->setText (text, tone);
            // The reference is taken before the pointer moves into the vector. Moving a unique_ptr
            // leaves the badge at its address, so the reference stays valid when the vector grows.
            addContent (*badge);
            badges.push_back (std::move (badge));
        }
        addContent (icons);

        // The five calls cover the tones with different parts filled in, from a title alone to a
        // banner with body, detail and action. Their order here is their order on the page.
        addBanner (orvantide::ui::Tone::success,
                   "Everything is set up",
                   "Live and the KIVO Bridge answer.",
                   {},
                   {},
                   false);
        // The only banner with a detail text, and so the one with every part filled in.
        addBanner (orvantide::ui::Tone::warning,
                   "The KIVO Bridge plug-in is missing",
                   "Live does not list the Orvantide KIVO Bridge yet.",
                   "Turn on Use VST3 Plug-In System Folders in Live's settings.",
                   "Show the plug-in",
                   true);
        addBanner (orvantide::ui::Tone::error,
                   "The aligner could not be loaded",
                   "The plug-in stopped while it was opened. Nothing in Live was changed.",
                   {},
                   "Copy support report",
                   false);
        addBanner (orvantide::ui::Tone::neutral, "No clip is open", {}, {}, {}, false);
        addBanner (orvantide::ui::Tone::info,
                   "An update is ready",
                   "Version 1.3.0 can be downloaded.",
                   {},
                   "Download",
                   true);

        frame.setHeaderHeight (40);
        // The frame goes in before the three labels that lie over it, because JUCE draws later
        // siblings on top of earlier ones.
        addContent (frame);
        for (auto* label : { &frameTitle, &frameLeft, &frameRight })
            addContent (*label);
        orvantide::ui::styleLabel (
            frameTitle, orvantide::ui::uiStrongFont(), orvantide::ui::TextRole::primary);
        orvantide::ui::styleLabel (
            frameLeft, orvantide::ui::uiBodyFont(), orvantide::ui::TextRole::secondary);
        orvantide::ui::styleLabel (frameRight, orvantide::ui::uiBodyFont(), orvantide::ui::TextRole::muted);
        frameTitle.setText ("Default plug-ins", juce::dontSendNotification);
        frameLeft.setText ("TELVA: Built-in aligner", juce::dontSendNotification);
        frameRight.setText ("KIVO: none chosen", juce::dontSendNotification);

        // Shows all three step states in one tracker. The second tracker below has fewer texts, no
        // footnote, and false instead of true for its headline, so that the two forms can be
        // compared.
        steps.setSteps (
            { { "Install", "Done", "The device is installed", orvantide::ui::StepTracker::StepState::done },
              { "Open Live", "Live is running", {}, orvantide::ui::StepTracker::StepState::done },
              { "Add the Bridge", "Needs you", {}, orvantide::ui::StepTracker::StepState::current },
              { "Edit a clip", "Then", {}, orvantide::ui::StepTracker::StepState::upcoming } });
        steps.setHeadline ("Add the Orvantide KIVO Bridge to the track before you open a clip.", true);
        steps.setFootnote ("Your edits are kept until you apply or revert them.", true);
        addContent (steps);

        calmSteps.setSteps ({ { "Guide", "Set", {}, orvantide::ui::StepTracker::StepState::done },
                              { "Dubs", "2 of 8", {}, orvantide::ui::StepTracker::StepState::current },
                              { "Line up", {}, {}, orvantide::ui::StepTracker::StepState::upcoming } });
        calmSteps.setHeadline ("Choose the Dubs to line up to the Guide.", false);
        addContent (calmSteps);

        field.setText ("C:\\Users\\Me\\Music\\Plug-ins");
        addContent (field);
        // Item ids count up from 1, giving 1 and 2, because a ComboBox keeps 0 for "nothing
        // selected".
        menu.addItemList ({ "Built-in aligner", "Another aligner" }, 1);
        menu.setSelectedId (1, juce::dontSendNotification);
        addContent (menu);
        disabledMenu.addItem ("No editor found", 1);
        // An item is selected even here, so that the disabled menu shows its text and not an empty
        // box.
        disabledMenu.setSelectedId (1, juce::dontSendNotification);
        disabledMenu.setEnabled (false);
        addContent (disabledMenu);
        editor.setText ("A text editor");
        addContent (editor);

        // From here on each clip row is put into a different state. `empty` is left out on purpose
        // of these calls: it keeps the state its constructor gave it.
        guide.setClip ("Lead vocal take 3", {}, 65.34);
        guide.setPeaks (madeUpPeaks (0.8f, 9.0f));
        guide.setWaveformEmphasis (true);
        dub.setClip ("Double 1", "Track 4", 59.96);
        dub.setPeaks (madeUpPeaks (0.5f, 13.0f));
        pending.showPending ("Waiting for Live to save the working file");
        failed.showFailure ("The working file could not be read");
        unreadable.setClip ("Broken take", {}, 12.0);
        // A clip is set but its analysis holds no made-up peaks, which shows a row that has a name
        // and no waveform data.
        unreadable.setPeaks (AudioAnalysis{});
        for (auto* row : clipRows())
            addContent (*row);
    }

    // The constructor adds the buttons from this list and layoutContent places them from it, left
    // to right, so a button named here needs no other layout code. The header buttons and the two
    // JUCE buttons are handled apart.
    std::vector<orvantide::ui::AbletonButton*> buttons()
    {
        return { &primary, &secondary, &quiet, &compact, &disabled, &disabledQuiet, &busy };
    }

    // Serves the constructor and layoutContent in the same way as buttons(); the order is from top
    // to bottom.
    std::vector<orvantide::ui::ClipRow*> clipRows()
    {
        return { &guide, &dub, &pending, &failed, &empty, &unreadable };
    }

protected:
    // One routine both measures and places: it does the same arithmetic either way, and sets
    // bounds only when apply is true. Keep each change of position outside the apply tests, or the
    // measured height will no longer match the layout. `area` is a copy that shrinks from the top
    // as the sections use it up.
    int layoutContent (juce::Rectangle<int> area, bool apply) override
    {
        const auto place = [apply] (juce::Component& c, juce::Rectangle<int> bounds)
        {
            if (apply)
                c.setBounds (bounds);
        };

        orvantide::ui::layoutSectionHeading (area, buttonsHeading, &buttonsDescription, {}, apply);
        area.removeFromTop (12);
        // The row advances x alone and leaves `area` untouched, so the height of the row has to be
        // removed afterwards. A button 100 wide moves the next one 112 to the right. Nothing
        // wraps, so the page must be wide enough for all of them.
        auto x = area.getX();
        for (auto* button : buttons())
        {
            place (*button, { x, area.getY(), button->preferredWidth(), button->preferredHeight() });
            x += button->preferredWidth() + 12;
        }
        area.removeFromTop (48);
        place (flatButton, { area.getX(), area.getY(), 180, 28 });
        // Starts 200 to the right, which leaves 20 after the first button's width of 180. The 56
        // removed next cover this button's height of 32 and a gap of 24.
        place (plainButton, { area.getX() + 200, area.getY(), 180, 32 });
        area.removeFromTop (56);

        orvantide::ui::layoutSectionHeading (area, badgesHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        x = area.getX();
        for (auto& badge : badges)
        {
            place (*badge, { x, area.getY(), badge->preferredWidth(), 24 });
            x += badge->preferredWidth() + 12;
        }
        // x already includes the 12 after the last badge, so the icons stand 36 away from it. The
        // offset of 2 centres their height of 20 on the badges' 24.
        place (icons, { x + 24, area.getY() + 2, 160, 20 });
        area.removeFromTop (48);

        orvantide::ui::layoutSectionHeading (area, bannersHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        for (auto& banner : banners)
        {
            // The height is asked for at the width the banner will get, and exactly that much is
            // then cut from the area, so banners of different heights stack without overlap.
            const auto height = banner->preferredHeight (area.getWidth());
            place (*banner, area.removeFromTop (height));
            area.removeFromTop (12);
        }
        // Together with the 12 left after the last banner this makes 32, the same gap as after the
        // frame and the step trackers.
        area.removeFromTop (20);

        orvantide::ui::layoutSectionHeading (area, framesHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        const auto frameArea = area.removeFromTop (120);
        place (frame, frameArea);
        // This changes the frame without going through place, so it needs its own test to keep a
        // measuring pass free of effects. The divider counts from the frame's left edge: a frame
        // 1000 wide gets it at 500.
        if (apply)
            frame.setColumnDividers ({ frameArea.getWidth() / 2 });
        // The labels are placed in page coordinates, since they are added to the page and not to
        // the frame. The title spans 10 to 32 below the frame's top and so stays inside its header
        // of 40.
        place (frameTitle, { frameArea.getX() + 16, frameArea.getY() + 10, 400, 22 });
        place (frameLeft, { frameArea.getX() + 16, frameArea.getY() + 60, 400, 20 });
        // Starts 16 past the divider, just as the left text starts 16 past the frame's edge.
        place (frameRight, { frameArea.getCentreX() + 16, frameArea.getY() + 60, 400, 20 });
        area.removeFromTop (32);

        orvantide::ui::layoutSectionHeading (area, stepsHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        place (steps, area.removeFromTop (steps.preferredHeight (area.getWidth())));
        area.removeFromTop (12);
        place (calmSteps, area.removeFromTop (calmSteps.preferredHeight (area.getWidth())));
        area.removeFromTop (32);

        orvantide::ui::layoutSectionHeading (area, fieldsHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        // The three controls share one row with gaps of 20: 0 to 320, 340 to 580 and 600 to 820.
        // The row therefore needs a content width of at least 820.
        place (field, { area.getX(), area.getY(), 320, 30 });
        place (menu, { area.getX() + 340, area.getY(), 240, 30 });
        place (disabledMenu, { area.getX() + 600, area.getY(), 220, 30 });
        area.removeFromTop (42);
        place (editor, { area.getX(), area.getY(), 320, 30 });
        // The editor's height of 30 and the usual section gap of 32.
        area.removeFromTop (62);

        orvantide::ui::layoutSectionHeading (area, clipsHeading, nullptr, {}, apply);
        area.removeFromTop (12);
        for (auto* row : clipRows())
            place (*row, area.removeFromTop (row->preferredHeight()));

        // This is the y where the used part ends, in the coordinates of the area passed in, and
        // not a height counted from the area's top.
        return area.getY();
    }

private:
    // The page keeps each banner alive in `banners`, which layoutContent also walks through, so
    // banners added here are placed without further code.
    void addBanner (orvantide::ui::Tone tone,
                    const juce::String& title,
                    const juce::String& body,
                    const juce::String& detail,
                    const juce::String& action,
                    bool primaryAction)
    {
        auto banner = std::make_unique<orvantide::ui::Banner>();
        banner->setMessage (tone, title, body, detail);
        banner->setAction (action, primaryAction, {});
        addContent (*banner);
        banners.push_back (std::move (banner));
    }

    // The widgets are members and exist before the constructor body hands out their addresses.
    // They are destroyed before the PageScaffold base, and a JUCE component removes itself from
    // its parent when it is destroyed.
    orvantide::ui::AbletonButton headerPrimary{ "Check for updates", orvantide::ui::ButtonVariant::primary };
    orvantide::ui::AbletonButton headerSecondary{ "Copy support report",
                                                  orvantide::ui::ButtonVariant::secondary };
    juce::Label buttonsHeading, badgesHeading, bannersHeading, framesHeading, stepsHeading, fieldsHeading,
        clipsHeading, buttonsDescription;
    orvantide::ui::AbletonButton primary{ "Open KIVO panel", orvantide::ui::ButtonVariant::primary };
    orvantide::ui::AbletonButton secondary{ "Rescan plug-ins", orvantide::ui::ButtonVariant::secondary };
    orvantide::ui::AbletonButton quiet{ "Show details", orvantide::ui::ButtonVariant::quiet };
    orvantide::ui::AbletonButton compact{ "Compact", orvantide::ui::ButtonVariant::primary };
    orvantide::ui::AbletonButton disabled{ "Disabled", orvantide::ui::ButtonVariant::secondary };
    orvantide::ui::AbletonButton disabledQuiet{ "Disabled quiet", orvantide::ui::ButtonVariant::quiet };
    orvantide::ui::AbletonButton busy{ "Rescan", orvantide::ui::ButtonVariant::secondary };
    juce::TextButton flatButton{ "Flat text button" }, plainButton{ "JUCE text button" };
    // Held by pointer because JUCE components can be neither copied nor moved, and because their
    // addresses must not change once they were added to the page.
    std::vector<std::unique_ptr<orvantide::ui::Badge>> badges;
    IconStrip icons;
    std::vector<std::unique_ptr<orvantide::ui::Banner>> banners;
    orvantide::ui::PanelFrame frame;
    juce::Label frameTitle, frameLeft, frameRight;
    orvantide::ui::StepTracker steps, calmSteps;
    orvantide::ui::TextFieldSlot field;
    juce::ComboBox menu, disabledMenu;
    juce::TextEditor editor;
    orvantide::ui::ClipRow guide{ "Guide", "No Guide chosen" }, dub{ "Dub", "No Dub chosen" },
        pending{ "Dub", "No Dub chosen" }, failed{ "Dub", "No Dub chosen" }, empty{ "Dub", "No Dub chosen" },
        unreadable{ "Dub", "No Dub chosen" };
};

// The palette is switched before the page is built, so whatever the constructor takes from it
// belongs to the right one. Each call builds a new page, and nothing styled for dark is carried
// into light. False means that the file could not be opened or written.
bool writeGallery (orvantide::ui::AbletonLookAndFeel& lookAndFeel, bool dark, const juce::File& file)
{
    orvantide::platform::overrideAppAppearance (dark);
    // Tells the look about the new appearance directly, so the switch does not depend on a system
    // message arriving; this tool runs no message loop.
    lookAndFeel.darkModeSettingChanged();

    GalleryPage page;
    // The 400 is only a provisional height that puts the width in place. The next line measures
    // without placing anything and sets the real height: if layoutPage answers 1900, the page
    // becomes 1100 by 1900.
    page.setSize (pageWidth, 400);
    page.setSize (pageWidth, page.layoutPage (pageWidth, false));

    // Paints the component into an image in memory, so no window has to be opened.
    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    // A FileOutputStream on an existing file writes at its end, so without this a second run would
    // append the new PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: orv_ui_gallery <output folder>\n");
        return 2;
    }

    // Declared before everything that uses JUCE's GUI side, so that it is destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (
        juce::String (juce::CharPointer_UTF8 (argv[1]))));
    // Succeeds as well when the folder exists already, and creates missing parent folders.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "orv_ui_gallery: cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Becomes 1 if either picture fails, but the loop goes on, so a failed dark page does not
    // prevent the light one.
    int result = 0;
    {
        // The inner block ends the lives of the look and the theme while JUCE is still
        // initialised. The look is built on the theme, so the theme is declared first and
        // destroyed last.
        orvantide::ui::Theme theme;
        orvantide::ui::AbletonLookAndFeel lookAndFeel (theme);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        for (const auto dark : { true, false })
        {
            const auto file = folder.getChildFile (dark ? "ui-gallery-dark.png" : "ui-gallery-light.png");
            const auto written = writeGallery (lookAndFeel, dark, file);
            std::printf ("%s %s\n", written ? "wrote" : "failed", file.getFullPathName().toRawUTF8());
            if (! written)
                result = 1;
        }

        // JUCE does not own the default look, so it must be withdrawn before lookAndFeel is
        // destroyed at the end of this block. Null brings back JUCE's own default.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    // Each writeGallery call leaves its override in force, so it is cleared once here, after the
    // last page.
    orvantide::platform::overrideAppAppearance (std::nullopt);
    return result;
}
