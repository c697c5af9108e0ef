#pragma once

#include <functional>
#include <memory>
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

/** What a VST3 bundle folder says of its module in its own files, read without running any of
    its code: product, company and file version (the original file name is left to the reader).
    Nothing when the bundle says nothing. Plug-in discovery knows the bundle's files and gives
    the Linux reader this function. Any thread. */
using BundleVersionReader = std::function<std::optional<VersionStrings> (const std::string& bundleFolder)>;

/** Reads the version information of a module file without running any of its code.

    Windows reads the module's version resource (the string table of its first listed language
    and code page). Linux has no version resources: for a module at
    <bundle>/Contents/<architecture>/<module> it answers what the bundle says of itself (see
    BundleVersionReader), with the bundle's name (what the module file is called on Windows)
    as original file name; for any other file it answers nothing. Tests use a fake. */
class IVersionResourceReader
{
public:
    virtual ~IVersionResourceReader() = default;

    /** Nothing when the file has no readable version information. Any thread. */
    virtual std::optional<VersionStrings> read (const std::string& moduleFile) const = 0;
};

/** The reader of this platform. Windows never calls readBundle; Linux asks it for the bundle
    that holds the module. The reader keeps no state of its own. */
std::unique_ptr<IVersionResourceReader> makeSystemVersionResourceReader (BundleVersionReader readBundle);
} // namespace orvantide::platform
