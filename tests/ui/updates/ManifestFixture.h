/*
 * Builds the update manifest as a tree of JSON objects and turns it into text, whole or after one
 * change. A juce::var shares its object instead of copying it, so a change made deep in the tree
 * shows in the root's text.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvtest
{
/** A manifest that passes every check, for version 1.3.0 with a Windows package, as a JSON
    object that a test changes before turning it into text. */
inline juce::var goodManifest (const juce::String& version = "1.3.0")
{
    // The var takes a counted reference to the new object and frees it with the last one.
    auto object = [] { return juce::var (new juce::DynamicObject()); };

    // The checksum is eight characters repeated eight times, which gives the 64 hex digits of a
    // SHA-256.
    auto package = object();
    package.getDynamicObject()->setProperty ("file", "Orvantide-" + version + "-setup.exe");
    package.getDynamicObject()->setProperty ("bytes", (juce::int64) 48123456);
    package.getDynamicObject()->setProperty ("sha256", juce::String::repeatedString ("0a1b2c3d", 8));
    package.getDynamicObject()->setProperty ("minimumOs", "Windows 10");
    package.getDynamicObject()->setProperty ("minimumLive", "Live 12.3");

    auto packages = object();
    packages.getDynamicObject()->setProperty ("windows", package);

    auto components = object();
    // One version goes into the components, the file name and the notes address, so a manifest for
    // another version stays consistent.
    for (const char* name : { "runtime", "device", "editBridge" })
        components.getDynamicObject()->setProperty (name, version);
    for (const char* name : { "deviceProtocol", "compatibility", "editBridgeProtocol" })
        components.getDynamicObject()->setProperty (name, 3);

    auto latest = object();
    latest.getDynamicObject()->setProperty ("version", version);
    latest.getDynamicObject()->setProperty ("released", "2026-12-20");
    latest.getDynamicObject()->setProperty ("summary", "  Faster lining-up of long Dubs.  ");
    latest.getDynamicObject()->setProperty ("notesUrl", "https://orvantide.example/releases/" + version);
    latest.getDynamicObject()->setProperty ("downloadUrl", "https://orvantide.example/download");
    latest.getDynamicObject()->setProperty ("components", components);
    latest.getDynamicObject()->setProperty ("packages", packages);

    auto root = object();
    // The schema is an integer. The checker tests expect both the text "1" and the floating-point
    // 1.0 to be turned down.
    root.getDynamicObject()->setProperty ("schema", 1);
    root.getDynamicObject()->setProperty ("product", "Orvantide");
    root.getDynamicObject()->setProperty ("latest", latest);
    return root;
}

// The text is on a single line.
inline juce::String manifestText (const juce::var& manifest) { return juce::JSON::toString (manifest, true); }

/** The good manifest with one change made to it. */
inline juce::String changedManifest (const std::function<void (juce::var& root)>& change)
{
    // Each call starts from a new tree, so one test's change cannot reach another's.
    auto root = goodManifest();
    change (root);
    return manifestText (root);
}
} // namespace orvtest
