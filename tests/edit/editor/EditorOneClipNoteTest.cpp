// The note that an editor opens one clip at a time.

#include "edit/editor/EditCandidateLabel.h"
#include "plugins/IntegrationCatalog.h"

#include <gtest/gtest.h>

using namespace orvantide::edit;

TEST (EditorOneClipNote, OnlyAnEditorTheCatalogDoesNotOpenSeveralClipsWithGetsTheNote)
{
    constexpr auto windows = orvantide::discovery::CatalogPlatform::windows;
    const juce::String melodyne = "integration.celemony.melodyne.vst3";

    // One clip asked for: nothing to say.
    EXPECT_EQ (editorOneClipNote ("ara.someone", "Someone", 1, false, windows), "");

    EXPECT_EQ (editorOneClipNote ("ara.someone", "Someone", 3, false, windows),
               "Someone edits one clip at a time.");
    EXPECT_EQ (editorOneClipNote ("ara.someone", "", 1, true, windows),
               "This editor edits one clip at a time.");

    // The catalog says this editor opens several clips.
    EXPECT_EQ (editorOneClipNote (melodyne, "Melodyne", 4, true, windows), "");
}
