/*
 * Gathers name, maker, version and ARA class of a VST3 module by several routes: loading it here
 * and asking its factory, running a child program and interpreting its output, or parsing the
 * bundle's JSON description. A further route asks a version reader for strings and turns them into
 * an identity; that reader can call back into the JSON route. Each route answers with an empty
 * optional when it has nothing to tell, so callers can try another. The child program's location
 * is the one piece of changeable shared state, kept behind a mutex, and has to be set before the
 * two-argument out-of-process probe is used.
 */
#include "plugins/Vst3Probe.h"

#include "platform/VersionResource.h"
#include "platform/Vst3ModuleConventions.h"
#include "plugins/BundleFile.h"
#include "plugins/JsonStringTracker.h"
#include "plugins/ProbeChild.h"
#include "plugins/ProbeLine.h"
#include "plugins/Vst3Module.h"
#include "shared/JsonShape.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <mutex>

namespace orvantide::plugins
{
namespace
{
    // Both categories are matched exactly, letter case included, against the factory's class
    // fields and against the "Category" texts in moduleinfo.json.
    constexpr const char* audioModuleCategory = "Audio Module Class";
    constexpr const char* araMainFactoryCategory = "ARA Main Factory Class";

    // 0007B650-F24B-4C0B-A464-EDB9F00B2ABB; the macro lays the bytes out as this platform's
    // modules expect them.
    const Steinberg::TUID pluginFactory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    bool hasVst3Extension (const juce::File& folder)
    {
        return folder.getFileName().endsWithIgnoreCase (".vst3");
    }

    // Only builds the path and does not look at the disk, so callers test existsAsFile()
    // themselves. The folder's whole name, extension included, goes into the module file name
    // rule.
    juce::File moduleInsideFolder (const juce::File& folder)
    {
        return folder.getChildFile ("Contents")
            .getChildFile (orvantide::platform::vst3ArchitectureFolderName())
            .getChildFile (orvantide::platform::vst3ModuleFileName (folder.getFileName().toStdString()));
    }

    // A missing property or one of another type gives an empty text: a "Version" of 2, written as
    // a number, is read as absent and not as "2".
    juce::String textOf (const juce::var& value)
    {
        return value.isString() ? value.toString() : juce::String();
    }

    /** moduleinfo.json allows a comma before "}" or "]"; the framework's parser does not. */
    juce::String withoutTrailingCommas (const juce::String& text)
    {
        juce::String result;
        // The result is the input minus some commas, so the input's size is an upper bound and the
        // appends below need no further allocation.
        result.preallocateBytes (text.getNumBytesAsUTF8());

        orvantide::plugins::JsonStringTracker strings;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // feed() stands first so that the tracker sees every character, not just commas;
            // swapping the operands would make it lose track of where strings begin and end. A
            // comma inside a text such as "a,]" therefore stays.
            if (! strings.feed (c) && c == ',')
            {
                // The look-ahead moves its own pointer, so the white space it skips is still
                // copied by the outer loop: "[1, ]" becomes "[1 ]".
                auto next = p + 1;

                while (! next.isEmpty() && next.isWhitespace())
                    ++next;

                // Skips the comma alone. At the end of the text next points to the terminating
                // zero, which matches neither bracket, so a final comma is kept for the parser to
                // judge.
                if (*next == '}' || *next == ']')
                    continue;
            }

            result += juce::String::charToString (c);
        }

        return result;
    }

    // Walks the factory's classes once and keeps the first audio class and the first ARA class, in
    // whichever order they come. Fields of result without a matching class are left as they were.
    void readFactoryClasses (Steinberg::IPluginFactory& factory, ProbeResult& result)
    {
        Steinberg::IPluginFactory2* factory2 = nullptr;

        // Success hands over a counted reference, which the release() at the end gives back; after
        // a failure the pointer is reset so that the null checks below can be relied on.
        if (factory.queryInterface (pluginFactory2Iid, reinterpret_cast<void**> (&factory2))
            != Steinberg::kResultOk)
            factory2 = nullptr;

        // Flags, not empty names, mark what was found: a first audio class with an empty name
        // still counts, and a later one does not replace it.
        bool haveAudioClass = false;
        bool haveAraClass = false;

        // The count is asked again after every class, as the factory may change it.
        for (Steinberg::int32 index = 0; index < factory.countClasses(); ++index)
        {
            Steinberg::PClassInfo info{};

            // One class that cannot be read does not end the walk; the later ones are still asked.
            if (factory.getClassInfo (index, &info) != Steinberg::kResultOk)
                continue;

            if (! haveAudioClass
                && orvantide::plugins::vst3FieldEquals (
                    info.category, sizeof (info.category), audioModuleCategory))
            {
                haveAudioClass = true;
                result.name = orvantide::plugins::textFromVst3Field (info.name, sizeof (info.name));

                Steinberg::PClassInfo2 info2{};

                // The extended record is asked for with the same index, so it describes the same
                // class. Without the second interface the version stays empty.
                if (factory2 != nullptr && factory2->getClassInfo2 (index, &info2) == Steinberg::kResultOk)
                    result.version =
                        orvantide::plugins::textFromVst3Field (info2.version, sizeof (info2.version));
            }
            else if (! haveAraClass
                     && orvantide::plugins::vst3FieldEquals (
                         info.category, sizeof (info.category), araMainFactoryCategory))
            {
                haveAraClass = true;
                result.araClass = orvantide::plugins::textFromVst3Field (info.name, sizeof (info.name));
            }
        }

        // Has to happen before the caller lets go of the module, since release() runs code inside
        // that library.
        if (factory2 != nullptr)
            factory2->release();
    }
} // namespace

juce::String moduleFileForBundle (const juce::String& path)
{
    // juce::File expects absolute paths, so a relative one is handed back untouched before a File
    // is made of it.
    if (! juce::File::isAbsolutePath (path))
        return path;

    const juce::File folder (path);

    if (! folder.isDirectory() || ! hasVst3Extension (folder))
        return path;

    const auto module = moduleInsideFolder (folder);
    // A bundle without a module for this platform gives back the folder itself, leaving it to the
    // loader to fail.
    return module.existsAsFile() ? module.getFullPathName() : path;
}

std::optional<ProbeResult> probeModule (const juce::String& path)
{
    // A bare name would send the loader searching the library paths; load that very file instead.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto module = orvantide::plugins::Vst3Module::load (moduleFileForBundle (file.getFullPathName()));

    if (module == nullptr || module->factory() == nullptr)
        return std::nullopt;

    // The reference is valid only while module is held. The texts put into result are copies, so
    // they outlive the unloading at the end of this function.
    auto& factory = *module->factory();
    ProbeResult result;
    Steinberg::PFactoryInfo factoryInfo{};

    if (factory.getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
        result.vendor =
            orvantide::plugins::textFromVst3Field (factoryInfo.vendor, sizeof (factoryInfo.vendor));

    readFactoryClasses (factory, result);
    return result;
}

std::optional<ProbeResult>
readModuleInfo (const juce::String& bundleFolder, ModuleInfoStatus* status, const juce::String& withoutIt)
{
    // Stands in when the caller passes no status, so the code below can write outcome without null
    // checks.
    auto ignored = ModuleInfoStatus::none;
    auto& outcome = status != nullptr ? *status : ignored;
    // Set before the first return, so that a status left over from an earlier call never survives.
    outcome = ModuleInfoStatus::none;

    if (! juce::File::isAbsolutePath (bundleFolder))
        return std::nullopt;

    const auto file = juce::File (bundleFolder)
                          .getChildFile ("Contents")
                          .getChildFile ("Resources")
                          .getChildFile ("moduleinfo.json");

    // The file is the plug-in maker's, read in this program: it is read only when it is a small
    // plain file, and parsed only when it nests no deeper than the parser's stack allows.
    const auto read = orvantide::plugins::readBundleFile (file, withoutIt);

    if (read.status != BundleFileText::Status::read)
    {
        // Other unsuccessful reads keep the status none, which tells the caller that the module
        // itself may still answer.
        if (read.status == BundleFileText::Status::refused)
            outcome = ModuleInfoStatus::refused;

        return std::nullopt;
    }

    const auto text = withoutTrailingCommas (read.text);

    // Checked on the very text that is parsed next, and before parsing, because the parser
    // recurses into each level.
    if (orvantide::shared::inspectJson (text, bundleJsonDepthLimit).tooDeep)
    {
        orvantide::plugins::logBundleRefusal (file.getFullPathName() + " nests deeper than "
                                                  + juce::String (bundleJsonDepthLimit) + " levels",
                                              withoutIt);
        outcome = ModuleInfoStatus::refused;
        return std::nullopt;
    }

    const auto parsed = juce::JSON::parse (text);

    // Text that does not parse, or whose outermost value is an array or a plain value, ends here
    // with the status none.
    if (parsed.getDynamicObject() == nullptr)
        return std::nullopt;

    outcome = ModuleInfoStatus::read;
    ProbeResult result;
    // Indexing a var without that property gives a void var, so the chain is harmless when
    // "Factory Info" is missing and ends as an empty text.
    result.vendor = textOf (parsed["Factory Info"]["Vendor"]);
    result.version = textOf (parsed["Version"]);

    if (const auto* classes = parsed["Classes"].getArray())
    {
        for (const auto& entry : *classes)
        {
            const auto category = textOf (entry["Category"]);

            // Here the empty name is the marker, unlike in readFactoryClasses: an audio class
            // without a name leaves the place open for the next one.
            if (category == audioModuleCategory && result.name.isEmpty())
            {
                result.name = textOf (entry["Name"]);

                // The class's version wins over the module's: with "1.0" at the top and "1.2" in
                // the class the result is "1.2"; a class without one keeps "1.0".
                if (const auto classVersion = textOf (entry["Version"]); classVersion.isNotEmpty())
                    result.version = classVersion;

                if (result.vendor.isEmpty())
                    result.vendor = textOf (entry["Vendor"]);
            }
            else if (category == araMainFactoryCategory && result.araClass.isEmpty())
            {
                result.araClass = textOf (entry["Name"]);
            }
        }
    }

    return result;
}

std::optional<ProbeResult> probeModuleOutOfProcess (const juce::File& probeProgram,
                                                    const juce::String& path,
                                                    bool& failed,
                                                    std::chrono::milliseconds timeLimit)
{
    // Cleared first, so an empty result with failed still false means that there was no plug-in or
    // the probe was stopped.
    failed = false;

    const auto run = orvantide::plugins::runProbeChild (probeProgram, { path }, timeLimit);

    // A probe stopped because the program is quitting says nothing about the plug-in.
    if (run.end != orvantide::plugins::ProbeChildEnd::ended)
    {
        failed = run.end != orvantide::plugins::ProbeChildEnd::stopped;
        return std::nullopt;
    }

    return interpretProbeOutput (run.output, run.exit, failed);
}

std::optional<ProbeResult> probeModuleOutOfProcess (const juce::String& path, bool& failed)
{
    return probeModuleOutOfProcess (probeExecutable(), path, failed, probeTimeLimit);
}

namespace
{
    std::mutex probeExecutableLock;

    // Built on first use, so it does not depend on the order in which globals of different source
    // files are initialised. Call it only with probeExecutableLock held.
    juce::File& probeExecutableFile()
    {
        static juce::File file;
        return file;
    }
} // namespace

void setProbeExecutable (const juce::File& file)
{
    const std::scoped_lock lock (probeExecutableLock);
    probeExecutableFile() = file;
}

juce::File probeExecutable()
{
    const std::scoped_lock lock (probeExecutableLock);
    // The copy is made while the lock is still held; a reference would let the caller read the
    // file during a later set.
    return probeExecutableFile();
}

juce::File probeExecutableBeside (const juce::File& programFile)
{
    const juce::String suffix =
#if JUCE_WINDOWS
        ".exe";
#else
        "";
#endif
    return programFile.getSiblingFile ("Orvantide Plug-in Probe" + suffix);
}

std::optional<VersionResourceInfo>
readVersionResource (const juce::String& path, const orvantide::platform::IVersionResourceReader& reader)
{
    if (! juce::File::isAbsolutePath (path))
        return std::nullopt;

    const juce::File given (path);
    // Any folder is treated as a bundle here, whatever its extension, unlike in
    // moduleFileForBundle.
    const auto module = given.isDirectory() ? moduleInsideFolder (given) : given;

    if (! module.existsAsFile())
        return std::nullopt;

    const auto strings = reader.read (module.getFullPathName().toStdString());

    if (! strings)
        return std::nullopt;

    // The product name steps in for a missing company, and below the module's own file name for a
    // missing original one. Company "Maker" and file "Synth.vst3" give the identity
    // "Maker|Synth.vst3".
    const auto company = juce::String::fromUTF8 (
        (strings->companyName.empty() ? strings->productName : strings->companyName).c_str());
    const auto fileName = strings->originalFilename.empty()
                              ? module.getFileName()
                              : juce::String::fromUTF8 (strings->originalFilename.c_str());

    if (company.isEmpty() || fileName.isEmpty())
        return std::nullopt;

    return VersionResourceInfo{ company + "|" + fileName,
                                juce::String::fromUTF8 (strings->fileVersion.c_str()) };
}

const orvantide::platform::IVersionResourceReader& moduleVersionReader()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays good for later calls.
    static const auto reader = orvantide::platform::makeSystemVersionResourceReader (
        [] (const std::string& bundleFolder) -> std::optional<orvantide::platform::VersionStrings>
        {
            // Qualification asks for a type the module already listed: a refused file only leaves
            // these facts out.
            const auto info = readModuleInfo (juce::String::fromUTF8 (bundleFolder.c_str()),
                                              nullptr,
                                              "the plug-in is identified without it");

            if (! info)
                return std::nullopt;

            orvantide::platform::VersionStrings strings;
            // originalFilename is left empty, so readVersionResource uses the module's file name.
            // Trimming turns a vendor of blanks into an empty text, which lets the product name
            // take its place.
            strings.productName = info->name.trim().toStdString();
            strings.companyName = info->vendor.trim().toStdString();
            strings.fileVersion = info->version.trim().toStdString();
            return strings;
        });
    return *reader;
}

std::optional<VersionResourceInfo> readVersionResource (const juce::String& path)
{
    return readVersionResource (path, moduleVersionReader());
}
} // namespace orvantide::plugins
