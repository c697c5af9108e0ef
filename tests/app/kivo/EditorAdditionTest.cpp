// The user's choice of an ARA editor to add by hand.

#include "app/kivo/EditorAddition.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

// Checks when a plug-in file may be added by hand: the refusal function gets the file and a busy
// flag, and an empty result means the file may be added.
TEST (EditorAddition, OnlyAVst3PluginIsAddedAndOnlyWhileNothingRuns)
{
    const juce::File bundle ("/plugins/Editor.VST3");
    const juce::File other ("/plugins/Editor.dll");

    EXPECT_FALSE (editorAddRefusal (bundle, false).has_value()) << "the extension's case does not matter";

    // Both reasons apply here, a wrong extension and running work, which is what fixes their
    // order.
    const auto wrongType = editorAddRefusal (other, true);
    ASSERT_TRUE (wrongType.has_value());
    EXPECT_EQ (wrongType->tag, "ARA-EDITOR-TYPE") << "the file's type is told first";
    EXPECT_EQ (wrongType->text, "Choose a .vst3 plug-in.");
    EXPECT_EQ (wrongType->detail, other.getFullPathName());

    // The same bundle passed above with the flag false, so the flag alone causes this refusal.
    const auto busy = editorAddRefusal (bundle, true);
    ASSERT_TRUE (busy.has_value());
    EXPECT_EQ (busy->tag, "ARA-EDITOR-ADD-BUSY");
    EXPECT_EQ (busy->text, "Close the KIVO session and finish the current work, then add the editor.");
    EXPECT_EQ (busy->detail, "Adding an ARA editor is idle-only.");
}
