#pragma once

#include "platform/Vst3ModuleConventions.h"
#include "plugins/ModuleInspector.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvtest
{
/** The catalog stand-in modules of tests/fixtures, and a temporary VST3 folder and data
    folder to install them in. */
struct CatalogModules
{
    static juce::File bundle (const juce::String& name)
    {
        return juce::File (buildTreePath (ORV_CATALOG_VST3_FOLDER)).getChildFile (name + ".vst3");
    }

    static juce::File probeProgram() { return juce::File (buildTreePath (ORV_PROBE_PROGRAM)); }

    TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    juce::File vst3 = root.getChildFile ("VST3");
    juce::File data = root.getChildFile ("data");

    CatalogModules() { vst3.createDirectory(); }

    /** Copies a stand-in bundle into the VST3 folder (or another folder); its new path. */
    juce::File install (const juce::String& name, const juce::File& folder = {}) const
    {
        const auto target = (folder == juce::File() ? vst3 : folder).getChildFile (name + ".vst3");
        target.getParentDirectory().createDirectory();
        bundle (name).copyDirectoryTo (target);
        return target;
    }

    /** Copies a stand-in bundle into the VST3 folder under another bundle name, its module
        renamed to match; its new path. */
    juce::File installAs (const juce::String& name, const juce::String& bundleName) const
    {
        using namespace orvantide::platform;
        const auto target = install (name).getSiblingFile (bundleName + ".vst3");
        vst3.getChildFile (name + ".vst3").moveFileTo (target);
        const auto folder = target.getChildFile ("Contents").getChildFile (vst3ArchitectureFolderName());
        folder.getChildFile (vst3ModuleFileName ((name + ".vst3").toStdString()))
            .moveFileTo (folder.getChildFile (vst3ModuleFileName (target.getFileName().toStdString())));
        return target;
    }
};

/** The probe program, counting what it is asked to load. A bundle that the test knows to hang
    can be given a time limit of its own: its probe fails at whichever limit it has, and the
    others keep theirs. */
class CountingInspector final : public orvantide::plugins::IModuleInspector
{
public:
    explicit CountingInspector (juce::File program = CatalogModules::probeProgram(),
                                std::chrono::milliseconds limit = std::chrono::seconds (3))
        : inner ([program] { return program; }, limit)
        , probeProgram (program)
    {
    }

    /** The bundle's probes end after `limit`; set before the inspector is used. */
    void limitProbesOf (const juce::File& bundle, std::chrono::milliseconds limit)
    {
        limitedPath = bundle.getFullPathName();
        limited = std::make_unique<orvantide::plugins::ProbeProgramInspector> (
            [program = probeProgram] { return program; }, limit);
    }

    orvantide::plugins::ModuleTypes listTypes (const juce::String& path) override
    {
        noteLoad (path);
        return inspectorFor (path).listTypes (path);
    }

    std::optional<orvantide::plugins::ProbeResult> probe (const juce::String& path, bool& failed) override
    {
        noteLoad (path);
        return inspectorFor (path).probe (path, failed);
    }

    bool canInspect() const override { return inner.canInspect(); }
    orvantide::araport::IAraFactorySource& araFactories() override { return inner.araFactories(); }

    std::atomic<int> loads{ 0 };

    /** Called before each load, on the loading thread; set before the inspector is used. */
    std::function<void (const juce::String& path)> beforeLoading;

private:
    orvantide::plugins::ProbeProgramInspector& inspectorFor (const juce::String& path)
    {
        return limited != nullptr && path == limitedPath ? *limited : inner;
    }

    void noteLoad (const juce::String& path)
    {
        ++loads;

        if (beforeLoading)
            beforeLoading (path);
    }

    orvantide::plugins::ProbeProgramInspector inner;
    juce::File probeProgram;
    juce::String limitedPath;
    std::unique_ptr<orvantide::plugins::ProbeProgramInspector> limited;
};

/** A framework thread that runs one function, as the program's "VST3 scan" thread runs a pass;
    it is asked to end and waited for when the object goes. */
class RunOnThread final : private juce::Thread
{
public:
    explicit RunOnThread (std::function<void()> bodyIn)
        : juce::Thread ("VST3 scan")
        , body (std::move (bodyIn))
    {
        startThread();
    }

    ~RunOnThread() override { stopThread (-1); }

    bool waitForEnd (std::chrono::milliseconds limit) const
    {
        return waitForThreadToExit (static_cast<int> (limit.count()));
    }

    using juce::Thread::signalThreadShouldExit;

private:
    void run() override { body(); }

    std::function<void()> body;
};
} // namespace orvtest
