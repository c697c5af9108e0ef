/*
 * Declares a settings page that keeps its own copy of one model and shows it in one of two modes:
 * tables of plug-in rows, or a default choice for each product. The owner passes data in through
 * setModel and setDefaultsMode, and hears of user actions through the public std::function
 * members. Rows are made of the same Row widgets, whether they belong to the fixed array of
 * integrations or to the two growing lists. The many getters hand out references to the page's own
 * widgets, so they are valid only while the page lives.
 */
#pragma once

#include "ui/PluginSettingsModel.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::ui
{
/** The plug-ins TELVA and KIVO can work with, in two tables (plug-ins mode), and the default
    plug-in of each product (defaults mode). [message thread] */
class PluginSettingsPage final : public PageScaffold
{
public:
    // Sizes the integrationRows array, so row indices run from 0 to 8; a tenth integration needs a
    // larger value here.
    static constexpr int maxIntegrationRows = 9;
    static constexpr int rowHeight = 64;

    /** The widgets of one table row. A button takes part in layout and visibility only while
        its "wanted" property is true. */
    struct Row
    {
        juce::Label nameLabel, detailLabel;
        Badge badge;
        // Starts without a text, while standardButton below gets its fixed words here.
        AbletonButton locationButton{ {}, ButtonVariant::secondary };
        AbletonButton standardButton{ "Use standard location", ButtonVariant::secondary };
        bool rowIsEdit = false;
        // Only half of the condition for showing a row: isRowShown also asks for plug-ins mode, so
        // a row in use stays hidden in defaults mode.
        bool inUse = false;
    };

    PluginSettingsPage();

    // These callbacks start empty. Calling an empty std::function throws std::bad_function_call,
    // so code that fires one has to test it first.
    std::function<void()> onSearch;
    std::function<void (const juce::String& integrationId)> onChooseLocation;
    std::function<void (const juce::String& integrationId)> onUseStandardLocation;
    std::function<void (const juce::String& choiceId)> onAlignDefaultChosen;
    std::function<void (const juce::String& choiceId)> onEditDefaultChosen;
    std::function<void()> onGoToPlugins;
    std::function<void()> onFindMoreEditors;
    std::function<void()> onAddEditor;
    std::function<void (const juce::String& editorId)> onRemoveEditor;

    // The page stores the model by value. The reference from getModel therefore refers to the
    // page's copy and shows whatever that member holds later.
    void setModel (const PluginSettingsModel& model);
    const PluginSettingsModel& getModel() const { return model; }
    void setDefaultsMode (bool defaults);
    bool isDefaultsMode() const { return defaultsMode; }
    void refreshAppearance();

    /** Whether a row is shown (in plug-ins mode and in use). */
    bool isRowShown (const Row& row) const { return ! defaultsMode && row.inUse; }
    static bool isWanted (const juce::Component& button);

    // The index must be 0 to 8 and the slot must already hold a row, because the array starts with
    // null pointers and this dereferences without a test.
    Row& getIntegrationRow (int index) { return *integrationRows[(size_t) index]; }
    // Counts the row objects held, whatever their inUse flag says, so test a row with isRowShown
    // before treating it as visible.
    int getNumFoundEditorRows() const { return (int) foundEditorRows.size(); }
    Row& getFoundEditorRow (int index) { return *foundEditorRows[(size_t) index]; }
    int getNumUnsupportedAlignerRows() const { return (int) unsupportedRows.size(); }
    Row& getUnsupportedAlignerRow (int index) { return *unsupportedRows[(size_t) index]; }

    juce::ComboBox& getAlignDefaultBox() { return alignBox; }
    juce::ComboBox& getEditDefaultBox() { return editBox; }
    juce::Label& getAlignSingleChoiceLabel() { return alignSingleChoice; }
    juce::Label& getEditSingleChoiceLabel() { return editSingleChoice; }
    Banner& getAlignMissingBanner() { return alignMissingBanner; }
    Banner& getEditMissingBanner() { return editMissingBanner; }
    Banner& getSearchNoticeBanner() { return searchNoticeBanner; }
    Banner& getNoPluginBanner() { return noPluginBanner; }
    AbletonButton& getSearchButton() { return searchButton; }
    AbletonButton& getFindMoreButton() { return findMoreButton; }
    AbletonButton& getAddEditorButton() { return addEditorButton; }
    juce::Label& getEditDescription() { return editPluginsDescription; }
    juce::Label& getEmptyTableLabel (bool edit) { return edit ? editEmpty : alignEmpty; }
    PanelFrame& getTable (bool edit) { return edit ? editTable : alignTable; }

    /** The subtitle of the plug-ins mode with a status text appended. */
    static juce::String pluginsSubtitle (const juce::String& status);

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    // Takes the slot by reference rather than the row, which lets it work with a slot that is
    // still null.
    Row& prepareRow (std::unique_ptr<Row>& slot);
    void applyIntegration (Row& row, const IntegrationRowModel& entry, int index);
    void applyFoundEditor (Row& row, const FoundEditorRowModel& entry, int index);
    void applyUnsupportedAligner (Row& row, const FoundEditorRowModel& entry, int index);
    void fillBox (juce::ComboBox& box, const std::vector<PluginChoice>& choices, const juce::String& current);
    void chosen (const juce::ComboBox& box, bool edit);
    void updateVisibility();
    // The result holds plain pointers to rows owned by the members below; use it at once and don't
    // keep it across a change of those lists.
    std::vector<Row*> rowsOf (bool edit);
    int buttonsColumnWidth();
    int layoutTable (bool edit, int x, int top, int w, bool apply);
    int layoutDefault (bool edit, int x, int top, int w, bool apply);

    PluginSettingsModel model;
    bool defaultsMode = false;

    AbletonButton searchButton{ "Search for Plug-Ins", ButtonVariant::primary };
    AbletonButton findMoreButton{ "Find more editors", ButtonVariant::secondary };
    AbletonButton addEditorButton{ {}, ButtonVariant::secondary };
    Banner searchNoticeBanner, noPluginBanner;
    juce::Label alignPluginsHeading, editPluginsHeading, alignPluginsDescription, editPluginsDescription;
    PanelFrame alignTable, editTable;
    juce::Label alignNameHeader, alignStatusHeader, editNameHeader, editStatusHeader;
    juce::Label alignEmpty, editEmpty;
    // Rows hold JUCE components, which can't be copied or moved. Owning them through pointers also
    // keeps each address stable when the vectors below grow.
    std::array<std::unique_ptr<Row>, maxIntegrationRows> integrationRows;
    std::vector<std::unique_ptr<Row>> foundEditorRows, unsupportedRows;

    juce::Label alignDefaultHeading, editDefaultHeading, editDefaultDescription;
    PanelFrame alignDefaultFrame, editDefaultFrame;
    juce::Label alignUses, editStartsWith;
    juce::ComboBox alignBox, editBox;
    juce::Label alignSingleChoice, editSingleChoice;
    Banner alignMissingBanner, editMissingBanner;
};
} // namespace orvantide::ui
