/*
 * Answers version lookups from a map that plant fills, without opening a module file.
 */
#pragma once

#include "platform/VersionResource.h"

#include <map>

namespace orvtest
{
/** Version information by module file path, as a test plants it. */
class FakeVersionResourceReader final : public orvantide::platform::IVersionResourceReader
{
public:
    void plant (const std::string& moduleFile, orvantide::platform::VersionStrings strings)
    {
        // Planting the same path again replaces its strings.
        modules[moduleFile] = std::move (strings);
    }

    std::optional<orvantide::platform::VersionStrings> read (const std::string& moduleFile) const override
    {
        const auto found = modules.find (moduleFile);

        // Paths match as exact text, so another case or slash direction finds nothing.
        if (found == modules.end())
            return std::nullopt;

        return found->second;
    }

private:
    std::map<std::string, orvantide::platform::VersionStrings> modules;
};
} // namespace orvtest
