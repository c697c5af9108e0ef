/*
 * Drives the tray controller through its public calls and its icon component, and checks the menu
 * rows, the action behind each item, the clicks, the icon's shade and the menu's drawing. A menu
 * is examined either as a built PopupMenu flattened into comparable rows or as the open window
 * found on the desktop. Actions are counted by callbacks handed to install(), and choices made in
 * an open menu arrive only once the message loop runs. The fixture fixes the taskbar appearance
 * before each test, then closes menus, runs posted messages and lifts the override.
 */
#include "app/status/StatusItemController.h"
#include "app/status/TrayMenuLookAndFeel.h"
#include "../WindowOnDesktop.h"
#include "platform/TaskbarAppearance.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

using namespace orvantide::app;

// The tray controller through its component: the icon, the menu as it opens, the choices and
// the look. Under Xvfb there is no notification area, so the icon is a window of its own.

using namespace std::chrono_literals;

namespace
{
// The parts of a menu row that the tests compare, copied out so that they outlive the temporary
// menu which createMenu() returns.
struct Item
{
    int id;
    juce::String text;
    bool enabled;
    bool separator;
};

// Walks the menu in order, separators included. Ticks, shortcut texts and images are checked here
// instead of being stored, so every test that reads a menu also confirms that its rows have none.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    juce::PopupMenu::MenuItemIterator iterator (menu);
    while (iterator.next())
    {
        const auto& item = iterator.getItem();
        EXPECT_FALSE (item.isTicked);
        EXPECT_TRUE (item.shortcutKeyDescription.isEmpty());
        EXPECT_EQ (item.image, nullptr);
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isSeparator });
    }
    return items;
}

// Lets EXPECT_EQ compare whole vectors of rows, so a changed order, a missing row or an extra one
// fails as well.
bool operator== (const Item& a, const Item& b)
{
    return a.id == b.id && a.text == b.text && a.enabled == b.enabled && a.separator == b.separator;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Item. Without it a failed comparison would print raw bytes.
void PrintTo (const Item& item, std::ostream* out)
{
    *out << item.id << " '" << item.text << "' " << (item.enabled ? "enabled" : "disabled")
         << (item.separator ? " separator" : "");
}

/** Counts the calls of each action. */
struct Actions
{
    // opening counts menu openings and is kept apart from the five item actions, which counts()
    // returns in menu order.
    int align = 0, edit = 0, show = 0, about = 0, quit = 0, opening = 0;

    // The callbacks hold this, so the object must stay in place while the tray can still call
    // them. The five passed to install() are in the order of menu ids 2 to 6.
    bool installOn (StatusItemController& tray)
    {
        tray.setMenuOpeningCallback ([this] { ++opening; });
        return tray.install ([this] { ++align; },
                             [this] { ++edit; },
                             [this] { ++show; },
                             [this] { ++about; },
                             [this] { ++quit; });
    }

    std::vector<int> counts() const { return { align, edit, show, about, quit }; }
};

// JUCE names its popup window "menu", which is the only mark used to find it here. The result is
// null when no such window is open.
juce::Component* openMenuWindow()
{
    return orvtest::windowOnDesktop<juce::Component> ([] (auto& window)
                                                      { return window.getName() == "menu"; });
}

// Calls the icon's handlers directly, without going through desktop input. Both press and release
// are sent, so the tests do not depend on which of the two the icon reacts to. Equal event and
// press times, a click count of 1 and no drag make it a plain single click.
void click (juce::Component& icon, juce::ModifierKeys button)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(),
                                  {},
                                  button,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  &icon,
                                  &icon,
                                  now,
                                  {},
                                  now,
                                  1,
                                  false);
    icon.mouseDown (event);
    icon.mouseUp (event.withNewPosition (juce::Point<float>()));
}

class TrayTest : public ::testing::Test
{
protected:
    // A fixed appearance keeps the shade from depending on the desktop the tests run on.
    void SetUp() override { orvantide::platform::overrideTaskbarAppearance (false); }

    void TearDown() override
    {
        // A dismissed menu finishes closing through posted messages. Running them next keeps a
        // window of this test from being found by openMenuWindow() in the following one.
        juce::PopupMenu::dismissAllActiveMenus();
        orvtest::runPostedMessages();
        orvantide::platform::overrideTaskbarAppearance (std::nullopt);
    }
};
} // namespace

TEST_F (TrayTest, TheMenuShowsTheStatusThePanelsAndTheProgramsItems)
{
    StatusItemController tray;
    tray.setStatusText ("Live connected");

    // Separators have id 0 and count as enabled, which is how JUCE adds them. The status line is
    // an ordinary row with id 1 that is disabled, so it can be read but not chosen.
    const std::vector<Item> disabledPanels{
        { 1, "Live connected", false, false },
        { 0, {}, true, true },
        { 2, "Open TELVA panel", false, false },
        { 3, "Open KIVO panel", false, false },
        { 0, {}, true, true },
        { 4, "Open Orvantide", true, false },
        { 0, {}, true, true },
        { 5, "About Orvantide", true, false },
        { 6, "Quit Orvantide", true, false },
    };
    EXPECT_EQ (itemsOf (tray.createMenu()), disabledPanels);

    tray.setPanelActionsEnabled (true);
    auto enabled = disabledPanels;
    // These are positions, not ids. The two agree for the panel rows, but separators take places
    // too, so id 4 is at position 5.
    enabled[2].enabled = enabled[3].enabled = true;
    EXPECT_EQ (itemsOf (tray.createMenu()), enabled);

    // A status of blanks is empty after trimming, and the row falls back to the product's name.
    tray.setStatusText ("   ");
    EXPECT_EQ (itemsOf (tray.createMenu())[0].text, "Orvantide");
}

TEST_F (TrayTest, TheStatusLineStartsAsStartingAndALongOneIsCut)
{
    StatusItemController tray;
    EXPECT_EQ (itemsOf (tray.createMenu())[0].text, "Starting");

    // 78 characters are the longest text kept whole. With its blanks the input has 82, so
    // measuring before trimming would cut it.
    const auto exactly78 = juce::String::repeatedString ("a", 78);
    tray.setStatusText ("  " + exactly78 + "  ");
    EXPECT_EQ (itemsOf (tray.createMenu())[0].text, exactly78) << "blanks around it are trimmed first";

    // One character too many: 77 are kept and the ellipsis makes the row 78 long again.
    tray.setStatusText (juce::String::repeatedString ("b", 79));
    EXPECT_EQ (itemsOf (tray.createMenu())[0].text,
               juce::String::repeatedString ("b", 77)
                   + juce::String::charToString ((juce::juce_wchar) 0x2026));
}

TEST_F (TrayTest, EachItemRunsItsActionAndASecondInstallKeepsTheFirst)
{
    StatusItemController tray;
    Actions actions, later;
    ASSERT_TRUE (actions.installOn (tray));
    ASSERT_NE (tray.getTrayIcon(), nullptr);
    // This position lies far outside an ordinary desktop, so an icon that has become a window of
    // its own stays out of sight.
    EXPECT_EQ (tray.getTrayIcon()->getScreenPosition(), juce::Point<int> (-32000, -32000));

    // A second install() reports success but leaves the first callbacks in place, as the zero
    // counts of later show.
    EXPECT_TRUE (later.installOn (tray));

    // Ids 0, 1 and 7 run nothing, so eight calls give five counts of one. Ids 2 and 3 run although
    // the panel items are still greyed here: greying acts in the menu, not in menuItemChosen().
    for (int id : { 0, 1, 2, 3, 4, 5, 6, 7 })
        tray.menuItemChosen (id);

    EXPECT_EQ (actions.counts(), (std::vector<int>{ 1, 1, 1, 1, 1 }));
    EXPECT_EQ (later.counts(), (std::vector<int>{ 0, 0, 0, 0, 0 }));

    tray.uninstall();
    EXPECT_EQ (tray.getTrayIcon(), nullptr);
    tray.menuItemChosen (6);
    EXPECT_EQ (actions.quit, 1) << "the callbacks are gone with the icon";
}

TEST_F (TrayTest, GreyedPanelItemsCannotBeChosenInTheOpenMenu)
{
    for (const bool panelsEnabled : { false, true })
    {
        StatusItemController tray;
        Actions actions;
        ASSERT_TRUE (actions.installOn (tray));
        tray.setPanelActionsEnabled (panelsEnabled);

        tray.showMenu();
        // The opening callback has already run when showMenu() returns, before any message is
        // handled.
        EXPECT_EQ (actions.opening, 1);
        auto* menu = openMenuWindow();
        ASSERT_NE (menu, nullptr);

        // The first item the keyboard reaches, then Return.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The choice is delivered through the message loop. Either outcome ends the wait: the
        // first selectable row is id 2 (align) with the panels enabled, and id 4 (show) otherwise.
        orvtest::runMessageLoopUntil ([&] { return actions.align + actions.show > 0; }, 2000ms);

        if (panelsEnabled)
            EXPECT_EQ (actions.counts(), (std::vector<int>{ 1, 0, 0, 0, 0 }));
        else
            EXPECT_EQ (actions.counts(), (std::vector<int>{ 0, 0, 1, 0, 0 }))
                << "the status and panel items are skipped";
    }
}

TEST_F (TrayTest, ARightClickOpensTheMenuAndALeftClickShowsTheWindow)
{
    StatusItemController tray;
    Actions actions;
    ASSERT_TRUE (actions.installOn (tray));
    auto* icon = tray.getTrayIcon();
    ASSERT_NE (icon, nullptr);

    click (*icon, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (actions.show, 1);
    EXPECT_EQ (actions.opening, 0);
    EXPECT_EQ (openMenuWindow(), nullptr);

    click (*icon, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (actions.show, 1);
    EXPECT_EQ (actions.opening, 1);
    EXPECT_NE (openMenuWindow(), nullptr);

    // The menu closes with its icon.
    tray.uninstall();
    // The wait ends early once the window is gone; on a timeout the check after it reports the
    // failure.
    orvtest::runMessageLoopUntil ([] { return openMenuWindow() == nullptr; }, 2000ms);
    EXPECT_EQ (openMenuWindow(), nullptr);
}

TEST_F (TrayTest, TheIconIsReShadedAtTheNextStatusUpdate)
{
    StatusItemController tray;
    Actions actions;
    ASSERT_TRUE (actions.installOn (tray));
    EXPECT_FALSE (tray.isIconLightShaded());

    // The override changes only what the platform reports. The controller keeps its shade until
    // setStatusText() makes it look again.
    orvantide::platform::overrideTaskbarAppearance (true);
    EXPECT_FALSE (tray.isIconLightShaded()) << "not before the next status update";
    tray.setStatusText ("Ready");
    EXPECT_TRUE (tray.isIconLightShaded());
}

TEST_F (TrayTest, TheIconKeepsTheLogosShapeInOneColour)
{
    for (const bool light : { true, false })
    {
        const auto image = makeTrayIconImage (light);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), image.getHeight());
        EXPECT_GE (image.getWidth(), 16);

        // The icon contrasts with the taskbar: near black for a light one, white for a dark one.
        const auto expected = light ? juce::Colour (0xff1a1a1a) : juce::Colours::white;
        int opaque = 0, clear = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Only fully opaque pixels are held to the exact colour. Partly transparent ones
                // at the edges are skipped, since their stored colour can be rounded.
                if (pixel.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_EQ (pixel.getARGB(), expected.getARGB());
                }
                else if (pixel.getAlpha() == 0)
                    ++clear;
            }

        // Requiring both kinds of pixel rules out a blank image and a filled square, either of
        // which would pass the colour check alone.
        EXPECT_GT (opaque, 20);
        EXPECT_GT (clear, 20);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the logo is inset";
    }

    EXPECT_TRUE (trayFallbackIconImage().isValid());
}

TEST_F (TrayTest, TheMenuLookDrawsInThePalettesColours)
{
    TrayMenuLookAndFeel look;
    const auto& palette = orvantide::ui::paletteOf (juce::LookAndFeel::getDefaultLookAndFeel());

    int width = 0, height = 0;
    // A separator has a fixed size of 40 by 9, while a text row is 28 high and as wide as its
    // text, rounded up, plus 28.
    look.getIdealPopupMenuItemSize ({}, true, 20, width, height);
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (40, 9));
    look.getIdealPopupMenuItemSize ("Open KIVO panel", false, 20, width, height);
    EXPECT_EQ (height, 28);
    EXPECT_EQ (width,
               (int) std::ceil (orvantide::ui::uiBodyFont().getStringWidthFloat ("Open KIVO panel")) + 28);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 5);
    EXPECT_NEAR (look.getPopupMenuFont().getHeightInPoints(), 13.0f, 0.01f);

    // An RGB image has no transparency, so the pixels read back can be compared directly with the
    // palette's opaque colours.
    juce::Image image (juce::Image::RGB, 100, 60, true);
    {
        // The graphics context ends with this block, so drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 100, 60);
        // The separator row covers y 10 to 18, which puts its line at y 14. The highlighted row
        // covers y 30 to 57 and has no text, so no glyph can land on the pixel sampled at (50,
        // 40).
        look.drawPopupMenuItem (
            g, { 0, 10, 100, 9 }, true, false, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (
            g, { 0, 30, 100, 28 }, false, true, true, false, false, "", {}, nullptr, nullptr);
    }

    EXPECT_EQ (image.getPixelAt (0, 0), palette.borderStrong);
    EXPECT_EQ (image.getPixelAt (3, 3), palette.sidebarBackground);
    EXPECT_EQ (image.getPixelAt (50, 14), palette.border) << "the separator line";
    EXPECT_EQ (image.getPixelAt (5, 14), palette.sidebarBackground) << "the separator is inset by 8";
    EXPECT_EQ (image.getPixelAt (50, 40), palette.buttonHoverBackground) << "the highlight";
    EXPECT_EQ (image.getPixelAt (2, 40), palette.sidebarBackground) << "the highlight is inset by 4";
}
