#pragma once

#include <optional>
#include <string>

namespace orvantide::platform
{
    /** The text values of a module file's version information that plug-in discovery reads, each
        trimmed of surrounding white space and in UTF-8; a value the file does not hold is empty. */
    struct VersionStrings
    {
        std::string productName;
        std::string originalFilename;
        std::string companyName;
        std::string fileVersion;
    };

    /** Reads the version information of a module file without running any of its code.

        Windows reads the module's version resource (the string table of its first listed language
        and code page). Linux has no version resources: it answers from the "moduleinfo.json" of the
        VST3 bundle that holds the module, where the bundle has one, taking the factory's vendor as
        company, the first audio class's name as product, the bundle's name (what the module file is
        called on Windows) as original file name and the module version as file version; for any
        other file it answers nothing. Tests use a fake. */
    class IVersionResourceReader
    {
    public:
        virtual ~IVersionResourceReader() = default;

        /** Nothing when the file has no readable version information. Any thread. */
        virtual std::optional<VersionStrings> read (const std::string& moduleFile) const = 0;
    };

    /** The reader of this platform; one stateless process-wide instance. */
    const IVersionResourceReader& systemVersionResourceReader();
}
