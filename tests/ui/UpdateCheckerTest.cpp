/*
 * Pins down when the value of ORVANTIDE_UPDATE_MANIFEST_URL replaces the default manifest address.
 * Each case puts a value into the environment, calls resolveUpdateManifestUrl with a default and a
 * log string, and compares two results: the address returned and the text left in the log. The
 * first test covers accepted and refused values, the second an absent or blank one.
 */
#include "support/ScopedEnvironment.h"
#include "ui/updates/UpdateChecker.h"

#include <gtest/gtest.h>

using orvantide::updates::resolveUpdateManifestUrl;

TEST (UpdateManifestAddress, TheTestAddressIsUsedOnlyWhenItIsSafe)
{
    const juce::String fallback = "https://example.invalid/updates/manifest.json";
    struct Case
    {
        const char* value;
        bool used;
    };
    for (const auto& c : { Case { "https://mirror.example/updates/manifest.json", true },
                           Case { "  http://127.0.0.1:8080/manifest.json  ", true },
                           Case { "http://127.0.0.1/manifest.json", true },
                           Case { "http://localhost:9000/m.json", true },
                           Case { "http://localhost/m.json", true },
                           Case { "file:///tmp/manifest.json", true },
                           Case { "http://example.com/manifest.json", false },
                           Case { "http://127.0.0.1.example.com/manifest.json", false },
                           Case { "http://127.0.0.1:80@example.com/manifest.json", false },
                           Case { "http://localhost:1@example.com/", false },
                           Case { "ftp://127.0.0.1/manifest.json", false } })
    {
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", std::string (c.value));
        juce::String log;
        const auto address = resolveUpdateManifestUrl (fallback, log);
        // The second case is padded with spaces; both the address and the log line are expected
        // without them.
        const auto trimmed = juce::String (c.value).trim();

        if (c.used)
        {
            EXPECT_EQ (address, trimmed) << c.value;
            EXPECT_EQ (log, "Update check uses the test address " + trimmed);
        }
        else
        {
            EXPECT_EQ (address, fallback) << c.value;
            EXPECT_EQ (log, "Update check ignored ORVANTIDE_UPDATE_MANIFEST_URL (not https, local http or a file).");
        }
    }
}

TEST (UpdateManifestAddress, AnUnsetOrBlankVariableGivesTheDefaultAndNoLogLine)
{
    for (const auto& value : { std::optional<std::string>(), std::optional<std::string> ("   ") })
    {
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", value);
        // Starts filled, so the empty check below holds just when the call clears the old text.
        juce::String log = "left over";
        EXPECT_EQ (resolveUpdateManifestUrl ("https://d.invalid/updates/manifest.json", log), "https://d.invalid/updates/manifest.json");
        EXPECT_TRUE (log.isEmpty());
    }
}
