/*
 * Checks the size, content and closing of the window that hosts a plug-in's editor, using a fake
 * processor whose editor size, resizability or absence is set per test. The window makes its
 * content when constructed, and closing it hides it and calls the owner's function. The editor
 * lives until the owner destroys the window.
 */
#include "app/telva/PluginEditorWindow.h"
#include "fakes/FakeAudioProcessor.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

TEST (PluginEditorWindow, ASmallEditorGetsAtLeast400By120)
{
    // 300 by 80 is below the minimum in both directions, so each side is raised separately, to 400
    // and 120.
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (300, 80));
    PluginEditorWindow window (plugin, {});

    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getName(), "Fake Aligner");
    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), 120);
    EXPECT_NE (dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()), nullptr);
    EXPECT_FALSE (window.isResizable());
}

TEST (PluginEditorWindow, ALargeResizableEditorKeepsItsSize)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (640, 480), true);
    PluginEditorWindow window (plugin, {});

    EXPECT_EQ (window.getWidth(), 640);
    EXPECT_EQ (window.getHeight(), 480);
    EXPECT_TRUE (window.isResizable());
}

TEST (PluginEditorWindow, APluginWithoutEditorShowsANote)
{
    orvtest::FakeAudioProcessor plugin (std::nullopt);
    PluginEditorWindow window (plugin, {});

    // With no editor the content is a label, and the window falls back to the minimum size.
    auto* note = dynamic_cast<juce::Label*> (window.getContentComponent());
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getText(), "This plugin has no editor.");
    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), 120);
}

TEST (PluginEditorWindow, CloseHidesThenCallsTheCloseFunctionAndTheEditorGoesWithTheWindow)
{
    orvtest::FakeAudioProcessor plugin (juce::Point<int> (500, 300));
    bool wasVisibleInCloseFunction = true;
    int closes = 0;
    std::unique_ptr<PluginEditorWindow> window;
    // The function reads the window through the captured pointer, so the pointer is declared first
    // and assigned before anything can close the window.
    window = std::make_unique<PluginEditorWindow> (plugin,
                                                   [&]
                                                   {
                                                       ++closes;
                                                       wasVisibleInCloseFunction = window->isVisible();
                                                   });

    window->closeButtonPressed();
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (wasVisibleInCloseFunction);
    EXPECT_NE (plugin.getActiveEditor(), nullptr) << "closing only hides; the owner deletes the window";

    window.reset();
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
}
