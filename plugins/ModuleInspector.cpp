/*
 * Learns about plug-in modules by running a separate probe program and translating how it ended
 * and what it printed, so a plug-in that crashes or hangs there does not take the calling process
 * with it. Each request locates the program afresh and passes the inspector's time limit.
 * listTypes and the nested factory source look at how the child ended first, then at its exit code
 * and output; probe hands its work to probeModuleOutOfProcess. The factory source borrows the
 * locator and limit from the inspector that owns it.
 */
#include "plugins/ModuleInspector.h"

#include "plugins/ProbeChild.h"
#include "plugins/ProbeReport.h"

namespace orvantide::plugins
{
namespace
{
    bool isExitCode (const platform::ChildExit& exit, int code)
    {
        // The code counts only after a normal exit, so both are tested together.
        return exit.exitedNormally && exit.code == code;
    }

    /** A factory description that owns its texts, handed out in place of the plug-in's. */
    struct CopiedFactory
    {
        explicit CopiedFactory (const AraFactoryFacts& factsIn)
            : facts (factsIn)
            , factoryId (facts.factoryId.toStdString())
            , pluginName (facts.pluginName.toStdString())
            , manufacturerName (facts.manufacturerName.toStdString())
            , informationUrl (facts.informationUrl.toStdString())
            , version (facts.version.toStdString())
        {
            description.structSize = sizeof (araport::FactoryDescription);
            description.lowestSupportedApiGeneration = facts.lowestApiGeneration;
            description.highestSupportedApiGeneration = facts.highestApiGeneration;
            // These pointers lead into this object's own strings. The object must therefore
            // outlive each use of the description, and a memberwise copy would still point into
            // the original.
            description.factoryId = factoryId.c_str();
            description.pluginName = pluginName.c_str();
            description.manufacturerName = manufacturerName.c_str();
            description.informationUrl = informationUrl.c_str();
            description.version = version.c_str();
        }

        // Members are initialised in declaration order, and the strings are built from facts, so
        // facts must stay first.
        AraFactoryFacts facts;
        std::string factoryId, pluginName, manufacturerName, informationUrl, version;
        araport::FactoryDescription description{};
    };
} // namespace

juce::String inspectionFailureText (InspectionEnd end)
{
    switch (end)
    {
        case InspectionEnd::crashed:
            return "The plug-in stopped while Orvantide's plug-in probe was reading it, so it was not "
                   "used.";
        case InspectionEnd::timedOut:
            return "The plug-in did not answer Orvantide's plug-in probe within 10 seconds, so it was "
                   "stopped and not used.";
        case InspectionEnd::noProbeProgram:
            return "Orvantide Plug-in Probe is missing beside Orvantide, so this plug-in was not "
                   "inspected. Reinstall Orvantide, then press Rescan plugins.";
        case InspectionEnd::stopped:
            return "Orvantide was closing, so the plug-in was not checked.";
        // Neither of these ends is a failure, so the result is an empty text.
        case InspectionEnd::answered:
        case InspectionEnd::nothingToRead:
            break;
    }

    return {};
}

// Keeps a reference to the inspector that owns it, so it must not be used after that inspector is
// gone.
class ProbeProgramInspector::FactorySource final : public araport::IAraFactorySource
{
public:
    explicit FactorySource (ProbeProgramInspector& ownerIn)
        : owner (ownerIn)
    {
    }

    // Despite the name, the callback runs before this method returns, once on each path, with
    // either a factory or an error text. The calling thread waits for the child meanwhile.
    void createAraFactoryAsync (const juce::PluginDescription& description,
                                std::function<void (araport::AraFactoryResult)> callback) override
    {
        // Answered without starting a child.
        if (! description.hasARAExtension)
        {
            callback ({ {}, "The plug-in does not declare ARA." });
            return;
        }

        const auto run = runProbeChild (owner.locator(),
                                        { "--ara-factory", description.fileOrIdentifier, description.name },
                                        owner.timeLimit);

        if (run.end == ProbeChildEnd::notStarted)
        {
            callback ({ {}, inspectionFailureText (InspectionEnd::noProbeProgram) });
            return;
        }

        // The child did not finish by itself, so its output is not parsed.
        if (run.end == ProbeChildEnd::timedOut || run.end == ProbeChildEnd::stopped)
        {
            callback (
                { {},
                  inspectionFailureText (run.end == ProbeChildEnd::timedOut ? InspectionEnd::timedOut
                                                                            : InspectionEnd::stopped) });
            return;
        }

        const auto answer = ProbeReport::parseFactoryLine (run.output);

        // Exit codes 0 and 2 both need a readable line, which itself says whether it holds facts
        // or an error. Another code, or exit code 0 with an unreadable line, counts as a crash.
        if (! answer || ! (isExitCode (run.exit, 0) || isExitCode (run.exit, 2)))
        {
            callback ({ {}, inspectionFailureText (InspectionEnd::crashed) });
            return;
        }

        if (! answer->facts)
        {
            callback ({ {}, answer->error });
            return;
        }

        auto copy = std::make_shared<const CopiedFactory> (*answer->facts);
        // The aliasing constructor points to the description but shares ownership of the whole
        // CopiedFactory. The strings behind its pointers thus live as long as the wrapper holds
        // it; a copy of the description alone would dangle once this method returns.
        std::shared_ptr<const araport::FactoryDescription> held (copy, &copy->description);
        callback ({ araport::AraFactoryWrapper (std::move (held)), {} });
    }

private:
    ProbeProgramInspector& owner;
};

// The locator is stored as a function, not as a path, so a probe program that appears later is
// found by the next request.
ProbeProgramInspector::ProbeProgramInspector()
    : ProbeProgramInspector ([] { return probeExecutable(); })
{
}

// The factory source receives this object while it is still being constructed, which works because
// its constructor only stores the reference.
ProbeProgramInspector::ProbeProgramInspector (ProgramLocator locatorIn, std::chrono::milliseconds limit)
    : locator (std::move (locatorIn))
    , timeLimit (limit)
    , factorySource (std::make_unique<FactorySource> (*this))
{
}

// Defined here, where FactorySource is a complete type, as the unique_ptr needs that to delete it.
ProbeProgramInspector::~ProbeProgramInspector() = default;

bool ProbeProgramInspector::canInspect() const
{
    const auto program = locator();
    // The locator may return an empty File, which means that no program was found.
    return program != juce::File() && program.existsAsFile();
}

ModuleTypes ProbeProgramInspector::listTypes (const juce::String& path)
{
    const auto run = runProbeChild (locator(), { "--types", path }, timeLimit);

    switch (run.end)
    {
        case ProbeChildEnd::notStarted:
            return { InspectionEnd::noProbeProgram, {} };
        case ProbeChildEnd::timedOut:
            return { InspectionEnd::timedOut, {} };
        case ProbeChildEnd::stopped:
            return { InspectionEnd::stopped, {} };
        case ProbeChildEnd::ended:
            break;
    }

    // Here exit code 2 alone settles the answer and the output is not parsed, unlike in the
    // factory source.
    if (isExitCode (run.exit, 2))
        return { InspectionEnd::nothingToRead, {} };

    // Only exit code 0 leads to parsing; any remaining code and an unreadable line both end as
    // crashed.
    auto types = isExitCode (run.exit, 0) ? ProbeReport::parseTypesLine (run.output) : std::nullopt;

    if (! types)
        return { InspectionEnd::crashed, {} };

    return { InspectionEnd::answered, std::move (*types) };
}

std::optional<ProbeResult> ProbeProgramInspector::probe (const juce::String& path, bool& failed)
{
    return probeModuleOutOfProcess (locator(), path, failed, timeLimit);
}

// The reference is valid for as long as this inspector exists.
araport::IAraFactorySource& ProbeProgramInspector::araFactories() { return *factorySource; }
} // namespace orvantide::plugins
