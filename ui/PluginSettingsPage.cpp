/*
 * Shows the plug-ins found on this computer and, as a second view of the same page, the default
 * plug-in choices; defaultsMode decides which view is up. A model handed to setModel is copied,
 * written into row slots, banners and boxes, and followed by a pass that sets visibility and then
 * lays the page out. That order matters because the layout code reads which banners and empty
 * labels are visible. Layout runs the same arithmetic for measuring and for placing, told apart by
 * an apply flag. User actions leave through callbacks, and the page does not edit its model in
 * response, so a change appears once a new model arrives.
 */
#include "ui/PluginSettingsPage.h"

#include "ui/PluginTexts.h"
#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/SectionHeading.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const juce::String middleDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    // Property key under which a row button remembers whether the model wants it. It is kept apart
    // from the visible flag, which also goes false when the row is hidden, so the choice survives
    // a switch to the defaults view and back.
    const juce::Identifier wanted ("wanted");

    const juce::String chooseTooltip =
        "Pick where this plug-in is installed, if Orvantide found the wrong copy.";
    const juce::String standardTooltip = "Goes back to the plug-in in its usual folder.";
    const juce::String findMoreTooltip (juce::CharPointer_UTF8 (
        "Looks for other editor plug-ins that may work with KIVO. They haven\xe2\x80\x99t been tested with "
        "Orvantide."));
    const juce::String addEditorTooltip (juce::CharPointer_UTF8 (
        "Choose an editor plug-in Orvantide didn\xe2\x80\x99t find. It hasn\xe2\x80\x99t been tested with "
        "Orvantide."));
    const juce::String editDescriptionText = "Choose one in the Editor menu on the KIVO panel.";

    void setWanted (juce::Component& button, bool isWanted) { button.getProperties().set (wanted, isWanted); }

    // An empty std::function throws when it is called, so the test lets an owner leave callbacks
    // unset; such a click then does nothing.
    void call (const std::function<void()>& f)
    {
        if (f)
            f();
    }

    void call (const std::function<void (const juce::String&)>& f, const juce::String& argument)
    {
        if (f)
            f (argument);
    }

    // Maps a discovery state word to a badge colour. Words without a case of their own,
    // "notDetected" among them, come out neutral, so a new state word shows as plain information
    // and not as an error.
    Tone badgeToneOf (const juce::String& state)
    {
        if (state == "supported" || state == "ready")
            return Tone::success;
        if (state == "loadFailed")
            return Tone::error;
        return Tone::neutral;
    }
} // namespace

// Builds the widgets once; later models only change their contents. The integration rows must
// exist before setDefaultsMode runs at the end, because its visibility pass dereferences each
// slot.
PluginSettingsPage::PluginSettingsPage()
{
    for (auto [label, text] : { std::pair (&alignPluginsHeading, "TELVA Plug-Ins"),
                                std::pair (&editPluginsHeading, "KIVO Plug-Ins"),
                                std::pair (&alignDefaultHeading, "TELVA"),
                                std::pair (&editDefaultHeading, "KIVO") })
    {
        styleLabel (*label, uiSectionFont(), TextRole::primary);
        label->setText (text, juce::dontSendNotification);
    }
    // The pairs in the braces must share one type, hence toRawUTF8 on the String constant beside
    // the plain literals. The pointer stays valid because that constant lives at namespace scope.
    // The texts must be ASCII, as setText turns the char pointer into a String.
    for (auto [label, text] :
         { std::pair (&alignPluginsDescription, "TELVA uses the one chosen in Default Plug-Ins."),
           std::pair (&editPluginsDescription, editDescriptionText.toRawUTF8()),
           std::pair (&editDefaultDescription, "You can change it on the KIVO panel.") })
    {
        styleLabel (*label, uiBodyFont(), TextRole::secondary);
        label->setText (text, juce::dontSendNotification);
    }
    for (auto [label, text] : { std::pair (&alignNameHeader, "Plug-In"),
                                std::pair (&alignStatusHeader, "Status"),
                                std::pair (&editNameHeader, "Plug-In"),
                                std::pair (&editStatusHeader, "Status") })
    {
        styleLabel (*label, uiSmallStrongFont(), TextRole::muted);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setText (text, juce::dontSendNotification);
    }
    for (auto* label : { &alignEmpty, &editEmpty })
    {
        styleLabel (*label, uiLabelFont(), TextRole::secondary);
        label->setText ("No supported plug-in found.", juce::dontSendNotification);
    }
    alignTable.setHeaderHeight (36);
    editTable.setHeaderHeight (36);

    searchButton.setTooltip ("Looks for new or updated plug-ins on this computer. Takes a few seconds.");
    searchButton.onClick = [this] { call (onSearch); };
    addEditorButton.setButtonText ("Add an editor" + ellipsis);
    addEditorButton.setTooltip (addEditorTooltip);
    addEditorButton.onClick = [this] { call (onAddEditor); };
    findMoreButton.setTooltip (findMoreTooltip);
    findMoreButton.onClick = [this] { call (onFindMoreEditors); };
    findMoreButton.setCompact (true);
    addEditorButton.setCompact (true);

    addContent (searchNoticeBanner, false);
    addContent (noPluginBanner, false);
    addContent (alignTable);
    addContent (editTable);
    for (auto* c : std::initializer_list<juce::Component*>{ &alignPluginsHeading,
                                                            &alignPluginsDescription,
                                                            &editPluginsHeading,
                                                            &editPluginsDescription,
                                                            &alignNameHeader,
                                                            &alignStatusHeader,
                                                            &editNameHeader,
                                                            &editStatusHeader,
                                                            &findMoreButton,
                                                            &addEditorButton })
        addContent (*c);
    addContent (alignEmpty, false);
    addContent (editEmpty, false);
    // These slots are a fixed set, filled here and reused by each model. The found-editor and
    // unsupported lists start without rows and grow in setModel.
    for (auto& slot : integrationRows)
        prepareRow (slot);

    for (auto* label : { &alignUses, &editStartsWith })
    {
        styleLabel (*label, uiStrongFont(), TextRole::primary);
        label->setJustificationType (juce::Justification::centredLeft);
    }
    alignUses.setText ("TELVA uses", juce::dontSendNotification);
    editStartsWith.setText ("KIVO starts with", juce::dontSendNotification);
    for (auto* label : { &alignSingleChoice, &editSingleChoice })
    {
        styleEllipsizingLabel (*label, uiLabelFont(), TextRole::primary);
        label->setJustificationType (juce::Justification::centredRight);
    }
    // These fire for the user's picks only: fillBox changes the boxes with dontSendNotification,
    // so loading a model does not echo its default back to the owner.
    alignBox.onChange = [this] { chosen (alignBox, false); };
    editBox.onChange = [this] { chosen (editBox, true); };
    for (auto [banner, title] : { std::pair (&alignMissingBanner, "No supported TELVA plug-in is installed."),
                                  std::pair (&editMissingBanner, "No supported KIVO plug-in is installed.") })
    {
        banner->setMessage (Tone::info, title, {}, {});
        banner->setAction ("Go to Plug-Ins", false, "Opens the list of plug-ins Orvantide found.");
        banner->onAction = [this] { call (onGoToPlugins); };
    }
    for (auto* c : std::initializer_list<juce::Component*>{ &alignDefaultFrame,
                                                            &editDefaultFrame,
                                                            &alignDefaultHeading,
                                                            &editDefaultHeading,
                                                            &editDefaultDescription,
                                                            &alignUses,
                                                            &editStartsWith,
                                                            &alignBox,
                                                            &editBox,
                                                            &alignSingleChoice,
                                                            &editSingleChoice,
                                                            &alignMissingBanner,
                                                            &editMissingBanner })
        addContent (*c, false);

    setDefaultsMode (false);
    refreshAppearance();
}

// A button without the property reads as a void var, which converts to false, so a button is
// unwanted until setWanted says otherwise.
bool PluginSettingsPage::isWanted (const juce::Component& button)
{
    return (bool) button.getProperties()[wanted];
}

// Puts a new Row in the slot and adds its parts to the page. Rows live on the heap behind
// unique_ptr so their components keep their addresses when a vector of slots grows. The returned
// reference lasts as long as the slot holds that row.
PluginSettingsPage::Row& PluginSettingsPage::prepareRow (std::unique_ptr<Row>& slot)
{
    slot = std::make_unique<Row>();
    auto& row = *slot;
    styleEllipsizingLabel (row.nameLabel, uiStrongFont(), TextRole::primary);
    styleEllipsizingLabel (row.detailLabel, uiBodyFont(), TextRole::secondary);
    row.locationButton.setButtonText ("Choose location" + ellipsis);
    row.locationButton.setTooltip (chooseTooltip);
    row.standardButton.setTooltip (standardTooltip);
    for (auto* button : { &row.locationButton, &row.standardButton })
    {
        // Both buttons start unwanted, so a row that has not been given an entry offers no action.
        button->setCompact (true);
        setWanted (*button, false);
    }
    for (auto* c : std::initializer_list<juce::Component*>{
             &row.nameLabel, &row.detailLabel, &row.badge, &row.locationButton, &row.standardButton })
        addContent (*c, false);
    return row;
}

juce::String PluginSettingsPage::pluginsSubtitle (const juce::String& status)
{
    juce::String subtitle ("The plug-ins TELVA and KIVO can work with on this computer.");
    // Closes the status with a full stop unless it already ends in one or in an ellipsis: "3
    // found" becomes "3 found.", while "Searching…" stays as it is. An empty status leaves the
    // first sentence alone.
    if (status.isNotEmpty())
        subtitle << ' ' << status << (status.endsWithChar ('.') || status.endsWith (ellipsis) ? "" : ".");
    return subtitle;
}

// Fills a slot from a catalog entry. Slots are reused by position, so one may hold an aligner now
// and an editor after the next model; every text, badge, tooltip and handler that depends on the
// entry is therefore written again each time.
void PluginSettingsPage::applyIntegration (Row& row, const IntegrationRowModel& entry, int index)
{
    row.rowIsEdit = entry.isEditor;
    row.nameLabel.setText (entry.name, juce::dontSendNotification);
    row.nameLabel.setTooltip (entry.name);

    auto detail = entry.version.isNotEmpty() ? "Version " + entry.version : juce::String ("Version unknown");
    // The origin is mentioned only for a custom location; an automatic one adds nothing to the
    // version line.
    if (entry.source == "custom")
        detail << middleDot << "Location chosen by you";
    row.detailLabel.setText (detail, juce::dontSendNotification);
    row.detailLabel.setTooltip (detail);

    row.badge.setText (integrationStateBadge (entry.state), badgeToneOf (entry.state));
    row.badge.setTooltip (
        integrationStateDetail (entry.state, entry.name, entry.failure, entry.qualifiedVersions));

    // A plug-in that failed to load or was not found needs the user to point at it, so its button
    // is more prominent and reads "Choose location". In other states the same button is quiet and
    // reads "Change location".
    const bool needsLocation = entry.state == "loadFailed" || entry.state == "notDetected";
    row.locationButton.setVariant (needsLocation ? ButtonVariant::secondary : ButtonVariant::quiet);
    row.locationButton.setButtonText (needsLocation ? "Choose location" + ellipsis
                                                    : juce::String ("Change location"));
    row.locationButton.setTooltip (
        needsLocation ? chooseTooltip
                      : juce::String ("Only needed if Orvantide found the wrong copy of this plug-in."));
    // The handlers capture a copy of the id. The entry is part of the stored model, which the next
    // setModel replaces, so a captured reference would dangle by the time of a later click.
    const auto id = entry.integrationId;
    row.locationButton.onClick = [this, id] { call (onChooseLocation, id); };
    row.standardButton.setButtonText ("Use standard location");
    row.standardButton.setTooltip (standardTooltip);
    row.standardButton.onClick = [this, id] { call (onUseStandardLocation, id); };
    // Two separate flags: the first offers picking a location, the second offers going back to the
    // standard one. A row can show either button, both or none.
    setWanted (row.locationButton, entry.launchable);
    setWanted (row.standardButton, entry.launchableCustomLocation);

    // The suffix is the slot's position, not the integration's id, so the same plug-in gets
    // another component ID when the order of the list changes.
    row.nameLabel.setComponentID ("integration-row-" + juce::String (index));
    row.detailLabel.setComponentID ("integration-detail-" + juce::String (index));
    row.badge.setComponentID ("integration-state-" + juce::String (index));
}

// Fills a slot with an editor from the wider search. Such a row has no location to choose, so that
// button is unwanted, and the second button becomes "Remove". The slots of this list are filled
// only here, so the label need not be switched back.
void PluginSettingsPage::applyFoundEditor (Row& row, const FoundEditorRowModel& entry, int index)
{
    row.rowIsEdit = true;
    row.nameLabel.setText (entry.name, juce::dontSendNotification);
    row.nameLabel.setTooltip (entry.name);
    const auto detail = pluginVersionLine (entry.version, entry.addedByHand);
    row.detailLabel.setText (detail, juce::dontSendNotification);
    row.detailLabel.setTooltip (detail);
    row.badge.setText (editorBadge (entry.untested), entry.untested ? Tone::warning : Tone::success);
    row.badge.setTooltip (editorNote (entry.untested));
    setWanted (row.locationButton, false);
    row.standardButton.setButtonText ("Remove");
    row.standardButton.setTooltip ("Removes this editor from the list. The plug-in itself stays installed.");
    const auto id = entry.id;
    row.standardButton.onClick = [this, id] { call (onRemoveEditor, id); };
    setWanted (row.standardButton, true);
    row.nameLabel.setComponentID ("found-editor-row-" + juce::String (index));
    row.badge.setComponentID ("found-editor-state-" + juce::String (index));
}

// Fills an information-only row: both buttons are unwanted, which is why buttonsColumnWidth can
// leave this list out. The entry's untested and addedByHand flags have no effect here.
void PluginSettingsPage::applyUnsupportedAligner (Row& row, const FoundEditorRowModel& entry, int index)
{
    row.rowIsEdit = false;
    row.nameLabel.setText (entry.name, juce::dontSendNotification);
    row.nameLabel.setTooltip (entry.name);
    const auto detail = pluginVersionLine (entry.version, false);
    row.detailLabel.setText (detail, juce::dontSendNotification);
    row.detailLabel.setTooltip (detail);
    row.badge.setText ("Not supported yet", Tone::neutral);
    row.badge.setTooltip (juce::String (juce::CharPointer_UTF8 ("TELVA doesn\xe2\x80\x99t work with "))
                          + entry.name + " yet. It works with VocAlign 6 and 7, Standard and Pro.");
    setWanted (row.locationButton, false);
    setWanted (row.standardButton, false);
    row.nameLabel.setComponentID ("unsupported-align-row-" + juce::String (index));
    row.badge.setComponentID ("unsupported-align-state-" + juce::String (index));
}

// Takes over a whole new state. The copy comes first because the later steps, and chosen() after
// them, read the member; box item ids are positions in these stored lists, so boxes and model must
// change together.
void PluginSettingsPage::setModel (const PluginSettingsModel& newModel)
{
    model = newModel;

    for (int i = 0; i < maxIntegrationRows; ++i)
    {
        auto& row = *integrationRows[(size_t) i];
        // A slot past the end of the list keeps its old texts but is marked unused, which keeps it
        // out of rowsOf and the width calculation. Entries beyond maxIntegrationRows get no row.
        row.inUse = i < (int) model.integrations.size();
        if (row.inUse)
            applyIntegration (row, model.integrations[(size_t) i], i);
    }

    // Rows are added when there are too few and kept when there are too many. With three rows and
    // then a single entry, row 0 is refilled and rows 1 and 2 are marked unused, ready for a
    // longer list later.
    auto growAndApply = [this] (std::vector<std::unique_ptr<Row>>& rows,
                                const std::vector<FoundEditorRowModel>& entries,
                                bool found)
    {
        while (rows.size() < entries.size())
            prepareRow (rows.emplace_back());
        for (size_t j = 0; j < rows.size(); ++j)
        {
            rows[j]->inUse = j < entries.size();
            if (! rows[j]->inUse)
                continue;
            if (found)
                applyFoundEditor (*rows[j], entries[j], (int) j);
            else
                applyUnsupportedAligner (*rows[j], entries[j], (int) j);
        }
    };
    growAndApply (foundEditorRows, model.foundEditors, true);
    growAndApply (unsupportedRows, model.alignerEntries, false);

    searchButton.setBusy (model.pluginSearchRunning, "Searching" + ellipsis);
    searchButton.setEnabled (! model.pluginSearchRunning);
    findMoreButton.setBusy (model.editorSearchRunning, "Searching" + ellipsis);
    // Set for every model, before the busy hint below can replace it. That is why the branch
    // without a hint restores only the other button's tooltip.
    findMoreButton.setTooltip (model.editorSearchRunning ? juce::String (
                                   "Checking each plug-in on this computer. This can take a minute.")
                                                         : findMoreTooltip);
    addEditorButton.setBusy (model.editorAddRunning, "Adding" + ellipsis);

    // A busy hint overrides the separate running flags: both editor buttons are disabled, and the
    // reason appears in their tooltips and in the section's description. The else branch has to
    // undo all of this, since the widgets keep their state between models.
    if (model.busyHint.isNotEmpty())
    {
        findMoreButton.setEnabled (false);
        addEditorButton.setEnabled (false);
        findMoreButton.setTooltip (model.busyHint);
        addEditorButton.setTooltip (model.busyHint);
        editPluginsDescription.setText (model.busyHint, juce::dontSendNotification);
    }
    else
    {
        findMoreButton.setEnabled (! model.editorSearchRunning);
        addEditorButton.setEnabled (! model.editorAddRunning);
        addEditorButton.setTooltip (addEditorTooltip);
        editPluginsDescription.setText (editDescriptionText, juce::dontSendNotification);
    }

    // Empty texts are passed on as well; updateVisibility hides these banners when their text is
    // empty.
    noPluginBanner.setMessage (Tone::warning, model.missingPluginsText, {}, {});
    searchNoticeBanner.setMessage (Tone::warning, model.searchStopped, {}, {});

    fillBox (alignBox, model.alignChoices, model.alignDefault);
    fillBox (editBox, model.editChoices, model.editDefault);

    // Text for the case where there is nothing to choose. With exactly one choice it is the given
    // text or, when that is empty, the choice's own label; with none or several it is cleared so
    // that no old name remains.
    auto single = [] (juce::Label& label, const std::vector<PluginChoice>& choices, const juce::String& text)
    {
        const auto shown =
            choices.size() == 1 ? (text.isNotEmpty() ? text : choices.front().label) : juce::String();
        label.setText (shown, juce::dontSendNotification);
        label.setTooltip (shown);
    };
    single (alignSingleChoice, model.alignChoices, model.onlyAlignChoiceLabel);
    single (editSingleChoice, model.editChoices, model.editDefaultLabel);

    // Passing the current mode keeps the view but refreshes the subtitle, the visibility and the
    // layout, which all depend on the new model.
    setDefaultsMode (defaultsMode);
}

// Item ids are positions plus one, because a ComboBox uses id 0 for no selection. If current
// matches the third choice, id 3 is selected; if it matches none, the first is shown, without
// telling the owner. Should two choices share the id, the later one wins.
void PluginSettingsPage::fillBox (juce::ComboBox& box,
                                  const std::vector<PluginChoice>& choices,
                                  const juce::String& current)
{
    box.clear (juce::dontSendNotification);
    int selected = 1;
    for (size_t i = 0; i < choices.size(); ++i)
    {
        box.addItem (choices[i].label, (int) i + 1);
        if (choices[i].id == current)
            selected = (int) i + 1;
    }
    if (! choices.empty())
        box.setSelectedId (selected, juce::dontSendNotification);
}

// Reverses the numbering of fillBox: id 2 means choices[1]. An id of 0, or one beyond the list, is
// dropped before it can be used as an index.
void PluginSettingsPage::chosen (const juce::ComboBox& box, bool edit)
{
    const auto& choices = edit ? model.editChoices : model.alignChoices;
    const auto id = box.getSelectedId();
    if (id < 1 || id > (int) choices.size())
        return;
    call (edit ? onEditDefaultChosen : onAlignDefaultChosen, choices[(size_t) id - 1].id);
}

void PluginSettingsPage::setDefaultsMode (bool defaults)
{
    defaultsMode = defaults;
    if (defaults)
    {
        setTitle ("Default Plug-Ins");
        setSubtitle ("Which plug-in TELVA uses, and which editor KIVO starts with.");
        setHeaderActions ({});
    }
    else
    {
        setTitle ("Plug-Ins");
        // A message from the editor search takes precedence over the general search status; the
        // subtitle has room for one of them.
        setSubtitle (pluginsSubtitle (model.editorSearchMessage.isNotEmpty() ? model.editorSearchMessage
                                                                             : model.searchStatus));
        setHeaderActions ({ &searchButton });
    }
    // Visibility has to be settled before the layout, which skips hidden banners and leaves room
    // for an empty label only when it is visible.
    updateVisibility();
    resized();
}

// Collects the rows of one table in display order: catalog integrations first, then found editors
// on the edit side or unsupported aligners on the align side. Visibility plays no part, so the
// empty labels and the layout work from the same list. The pointers do not own the rows.
std::vector<PluginSettingsPage::Row*> PluginSettingsPage::rowsOf (bool edit)
{
    std::vector<Row*> rows;
    for (auto& row : integrationRows)
        if (row->inUse && row->rowIsEdit == edit)
            rows.push_back (row.get());
    for (auto& row : edit ? foundEditorRows : unsupportedRows)
        if (row->inUse)
            rows.push_back (row.get());
    return rows;
}

void PluginSettingsPage::updateVisibility()
{
    const bool plugins = ! defaultsMode;
    for (auto* c : std::initializer_list<juce::Component*>{ &searchButton,
                                                            &findMoreButton,
                                                            &addEditorButton,
                                                            &alignPluginsHeading,
                                                            &editPluginsHeading,
                                                            &alignPluginsDescription,
                                                            &editPluginsDescription,
                                                            &alignTable,
                                                            &editTable,
                                                            &alignNameHeader,
                                                            &alignStatusHeader,
                                                            &editNameHeader,
                                                            &editStatusHeader })
        c->setVisible (plugins);
    noPluginBanner.setVisible (plugins && model.missingPluginsText.isNotEmpty());
    searchNoticeBanner.setVisible (plugins && model.searchStopped.isNotEmpty());

    // A button needs both its row to be shown and the model to want it; the other parts follow the
    // row alone.
    auto showRow = [this] (Row& row)
    {
        const bool shown = isRowShown (row);
        row.nameLabel.setVisible (shown);
        row.detailLabel.setVisible (shown);
        row.badge.setVisible (shown);
        row.locationButton.setVisible (shown && isWanted (row.locationButton));
        row.standardButton.setVisible (shown && isWanted (row.standardButton));
    };
    for (auto& row : integrationRows)
        showRow (*row);
    for (auto& row : foundEditorRows)
        showRow (*row);
    for (auto& row : unsupportedRows)
        showRow (*row);
    // rowsOf does not know about the mode, so the view is tested here too; otherwise an empty
    // table's label would also appear in the defaults view.
    alignEmpty.setVisible (plugins && rowsOf (false).empty());
    editEmpty.setVisible (plugins && rowsOf (true).empty());

    for (auto* c : { &alignDefaultHeading, &editDefaultHeading, &editDefaultDescription })
        c->setVisible (defaultsMode);
    // The number of choices picks the form: none shows the banner, one shows the frame with a
    // fixed name, two or more show the frame with a box. The banner and the frame are never
    // visible together, and layoutDefault depends on that.
    auto showDefault = [this] (size_t choices,
                               Banner& banner,
                               PanelFrame& frame,
                               juce::Label& label,
                               juce::ComboBox& box,
                               juce::Label& singleLabel)
    {
        banner.setVisible (defaultsMode && choices == 0);
        frame.setVisible (defaultsMode && choices > 0);
        label.setVisible (defaultsMode && choices > 0);
        singleLabel.setVisible (defaultsMode && choices == 1);
        box.setVisible (defaultsMode && choices > 1);
    };
    showDefault (model.alignChoices.size(),
                 alignMissingBanner,
                 alignDefaultFrame,
                 alignUses,
                 alignBox,
                 alignSingleChoice);
    showDefault (model.editChoices.size(),
                 editMissingBanner,
                 editDefaultFrame,
                 editStartsWith,
                 editBox,
                 editSingleChoice);
}

// Applies the current palette again. setColour stores a plain colour value in the box, so the
// boxes would keep the old colours after a palette change if this were not repeated.
void PluginSettingsPage::refreshAppearance()
{
    restyle();
    for (auto* banner : { &searchNoticeBanner, &noPluginBanner, &alignMissingBanner, &editMissingBanner })
        restyleTree (*banner);
    auto retone = [] (auto& rows)
    {
        for (auto& row : rows)
            row->badge.refreshTone();
    };
    retone (integrationRows);
    retone (foundEditorRows);
    retone (unsupportedRows);
    const auto& p = paletteOf (*this);
    for (auto* box : { &alignBox, &editBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, p.fieldBackground);
        box->setColour (juce::ComboBox::textColourId, p.textPrimary);
        box->setColour (juce::ComboBox::outlineColourId, p.controlOutline);
    }
}

// Finds the widest set of wanted buttons over both tables, so their status columns line up.
// Buttons 100 and 120 wide need 228 with the gap of 8; a row with a single button of 150 does not
// widen that. Unused rows are skipped because their wanted flags may be left from an earlier
// model.
int PluginSettingsPage::buttonsColumnWidth()
{
    int widest = 0;
    auto consider = [&widest] (Row& row)
    {
        if (! row.inUse)
            return;
        int sum = 0;
        for (auto* button : { &row.locationButton, &row.standardButton })
            if (isWanted (*button))
                sum += (sum > 0 ? 8 : 0) + button->preferredWidth();
        widest = juce::jmax (widest, sum);
    };
    for (auto& row : integrationRows)
        consider (*row);
    for (auto& row : foundEditorRows)
        consider (*row);
    return widest;
}

// Stacks the sections from the top of the area and returns the y where the content ends. With
// apply false no bounds are set but the result is the same, so each height must be added outside
// the apply blocks.
int PluginSettingsPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX(), w = area.getWidth();
    auto y = area.getY();
    if (defaultsMode)
    {
        y = layoutDefault (false, x, y, w, apply);
        y = layoutDefault (true, x, y, w, apply);
        // layoutDefault ends with a gap of 24 for the section that follows; after the last one it
        // is taken off again.
        return y - 24;
    }

    for (auto* banner : { &searchNoticeBanner, &noPluginBanner })
    {
        if (! banner->isVisible())
            continue;
        const auto h = banner->preferredHeight (w);
        if (apply)
            banner->setBounds (x, y, w, h);
        y += h + 24;
    }

    auto heading = juce::Rectangle<int> (x, y, w, 100000);
    y = layoutSectionHeading (heading, alignPluginsHeading, &alignPluginsDescription, {}, apply) + 12;
    y = layoutTable (false, x, y, w, apply) + 24;
    heading = juce::Rectangle<int> (x, y, w, 100000);
    y = layoutSectionHeading (heading,
                              editPluginsHeading,
                              &editPluginsDescription,
                              { &addEditorButton, &findMoreButton },
                              apply)
        + 12;
    return layoutTable (true, x, y, w, apply);
}

// Places one table and returns its bottom edge. Columns run name, status, buttons, with gaps of
// 16. For x 0 and w 800, with a status width of 120 and a button width of 200, the name spans 16
// to 432, the status 448 to 568 and the buttons 584 to 784.
int PluginSettingsPage::layoutTable (bool edit, int x, int top, int w, bool apply)
{
    const auto x0 = x + 16;
    const auto iw = juce::jmax (0, w - 32);
    const auto bw = buttonsColumnWidth();
    // The status column is sized for the longest possible badge word, not for the badges now
    // shown, so it does not move when a state changes. A longer badge word has to be added to this
    // list, or its badge could run into the buttons.
    int sw = 0;
    for (const auto* word : { "Supported",
                              "Not fully tested",
                              "Not yet tested",
                              "Not supported",
                              "Won't open",
                              "Not installed",
                              "Untested",
                              "Not supported yet" })
        sw = juce::jmax (sw, (int) std::ceil (uiSmallStrongFont().getStringWidthFloat (word)));
    sw += 44;
    const auto sx = x0 + iw - sw - bw - 16;
    // On a narrow page the name column shrinks to nothing instead of getting a negative width.
    const auto nw = juce::jmax (0, sx - x0 - 16);

    if (apply)
    {
        (edit ? editNameHeader : alignNameHeader).setBounds (x0, top, nw, 36);
        (edit ? editStatusHeader : alignStatusHeader).setBounds (sx, top, sw, 36);
    }

    // Rows begin below the header, so this 36 has to match the header height given to the tables
    // in the constructor.
    auto y = top + 36;
    std::vector<int> dividers;
    const auto a = lineHeight (uiStrongFont());
    const auto b = lineHeight (uiBodyFont());
    bool first = true;
    for (auto* row : rowsOf (edit))
    {
        // Dividers go between rows only, measured from the top of the frame: three rows give two,
        // at 36 plus one and 36 plus two row heights.
        if (! first)
            dividers.push_back (y - top);
        first = false;
        if (apply)
        {
            // A lone name is centred in 62 pixels. With a detail line, the two lines and their gap
            // of 4 share those 62, which leaves 58. For line heights of 18 and 16 the name starts
            // at 12 and ends at 32, and the detail starts at 36.
            if (row->detailLabel.getText().isEmpty())
                row->nameLabel.setBounds (x0, y + (62 - a) / 2, nw, a + 2);
            else
            {
                row->nameLabel.setBounds (x0, y + (58 - a - b) / 2, nw, a + 2);
                row->detailLabel.setBounds (x0, row->nameLabel.getBottom() + 4, nw, b + 2);
            }
            row->badge.setBounds (sx, y + 20, row->badge.preferredWidth(), 24);
            // Buttons are placed from the right edge inwards, the standard or remove button
            // outermost. An unwanted one takes no space, so a single button sits at the edge. From
            // 784, a width of 120 starts at 664 and the next button ends at 656.
            auto right = x0 + iw;
            for (auto* button : { &row->standardButton, &row->locationButton })
            {
                if (! isWanted (*button))
                    continue;
                const auto bwidth = button->preferredWidth(), bheight = button->preferredHeight();
                button->setBounds (right - bwidth, y + (rowHeight - bheight) / 2, bwidth, bheight);
                right -= bwidth + 8;
            }
        }
        y += rowHeight;
    }

    auto& empty = edit ? editEmpty : alignEmpty;
    if (empty.isVisible())
    {
        // The height is measured for a narrower width than the label is given below, so the text
        // has enough height. The 32 added after it makes a margin of 16 above and below.
        const auto h = measureLabelHeight (empty, nw + sw);
        if (apply)
            empty.setBounds (x0, y + 16, iw, h);
        y += h + 32;
    }

    // The frame comes last because its height is known only once the rows or the empty label have
    // been counted.
    if (apply)
    {
        auto& frame = edit ? editTable : alignTable;
        frame.setBounds (x, top, w, y - top);
        frame.setRowDividers (dividers);
    }
    return y;
}

// Lays out one default section: the heading, then either the banner or a card 64 high. Which one
// depends on the banner's visibility, so updateVisibility must have run for the current model.
// Only the edit side has a description under its heading.
int PluginSettingsPage::layoutDefault (bool edit, int x, int top, int w, bool apply)
{
    auto heading = juce::Rectangle<int> (x, top, w, 100000);
    auto y = layoutSectionHeading (heading,
                                   edit ? editDefaultHeading : alignDefaultHeading,
                                   edit ? &editDefaultDescription : nullptr,
                                   {},
                                   apply)
             + 12;
    auto& banner = edit ? editMissingBanner : alignMissingBanner;
    if (banner.isVisible())
    {
        const auto h = banner.preferredHeight (w);
        if (apply)
            banner.setBounds (x, y, w, h);
        y += h;
    }
    else
    {
        if (apply)
        {
            // The control takes what the label's third and the margins leave, up to 300. For w 600
            // that is 368, cut to 300; for w 450 it is 268, which starts at 166, exactly where the
            // label ends. The box and the fixed name get the same column, as at most one of them
            // is visible.
            const auto cw = juce::jmin (w - w / 3 - 32, 300);
            (edit ? editDefaultFrame : alignDefaultFrame).setBounds (x, y, w, 64);
            (edit ? editStartsWith : alignUses).setBounds (x + 16, y, w / 3, 64);
            (edit ? editBox : alignBox).setBounds (x + w - cw - 16, y + 14, cw, 36);
            (edit ? editSingleChoice : alignSingleChoice).setBounds (x + w - cw - 16, y, cw, 64);
        }
        y += 64;
    }
    return y + 24;
}
} // namespace orvantide::ui
