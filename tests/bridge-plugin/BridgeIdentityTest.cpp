// What the bridge bundle tells a host about itself, read the way Live and our probe read it.
#include "tests/bridge-plugin/BridgeHarness.h"

#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"
#include "plugins/ProbeLine.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

using namespace orvantide::plugins;

using namespace orvtest::bridge;

namespace
{
// One factory entry, held as copies because the module is already shut down when the list is
// returned. The SDK version and subcategories stay empty when the factory offers only the basic
// class info.
struct FactoryClass
{
    std::string category, name, sdkVersion, subCategories;
    Steinberg::TUID cid;
};

/** The classes of the module's factory, read through the factory interface itself. */
std::vector<FactoryClass> factoryClasses()
{
    std::vector<FactoryClass> classes;
    std::string error;
    auto library = orvantide::platform::DynamicLibrary::open (bridgeModulePath(), error);

    // The module's entry function has to run before the factory is asked for. On failure the list
    // is empty and the failure is already recorded.
    if (library == nullptr || ! orvantide::platform::enterVst3Module (*library))
    {
        ADD_FAILURE() << "cannot load " << bridgeModulePath() << ": " << error;
        return classes;
    }

    using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactory> (library->findSymbol ("GetPluginFactory"));

    // A missing export or a null factory records nothing here; it shows as an empty list, which
    // the caller's check on the class count catches.
    if (auto* factory = getFactory != nullptr ? getFactory() : nullptr)
    {
        // IPluginFactory2 by its interface id, so no id definition of the SDK is needed here.
        const Steinberg::TUID factory2Id = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
        // Stays null when the factory does not know the newer interface, and the loop then fills
        // in only category, name and id.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (factory2Id, reinterpret_cast<void**> (&factory2));

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            FactoryClass entry;
            Steinberg::PClassInfo info{};
            factory->getClassInfo (i, &info);
            entry.category = info.category;
            entry.name = info.name;
            // A TUID is a plain array and cannot be assigned, so its bytes are copied.
            std::memcpy (entry.cid, info.cid, sizeof (entry.cid));

            Steinberg::PClassInfo2 info2{};

            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
            {
                entry.sdkVersion = info2.sdkVersion;
                entry.subCategories = info2.subCategories;
            }

            classes.push_back (entry);
        }

        // The query added a reference of its own, so both interfaces are released, and before the
        // module is left, since their code lives in it.
        if (factory2 != nullptr)
            factory2->release();

        factory->release();
    }

    orvantide::platform::exitVst3Module (*library);
    return classes;
}

bool sameFuid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    // The parameters are really pointers, so the size comes from the type; sizeof (a) would
    // compare only as many bytes as a pointer has.
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}
} // namespace

TEST (BridgeIdentity, ItsClassesCarryTheirIdsCategoriesAndSdkVersion)
{
    // The ids as FUIDs, built from their four words the way the SDK lays them out on this system.
    // JUCE's wrapper words: the manufacturer code "Orvn" and the plug-in code "KvBr" last.
    constexpr Steinberg::uint32 orvn = 0x4F72766E, kvbr = 0x4B764272;
    const Steinberg::TUID component = INLINE_UID (0xABCDEF01, 0x9182FAEB, orvn, kvbr);
    const Steinberg::TUID controller = INLINE_UID (0xABCDEF01, 0x1234ABCD, orvn, kvbr);

    const auto classes = factoryClasses();
    ASSERT_EQ (classes.size(), 2u);

    // Counts the entries of a known category. A class of another category passes through the loop
    // without an id check but leaves the count below 2, which fails at the end.
    int found = 0;

    for (const auto& entry : classes)
    {
        EXPECT_EQ (entry.name, "Orvantide KIVO Bridge");
        EXPECT_EQ (entry.sdkVersion, "VST 3.7.2"); // the SDK that JUCE 7.0.5 carries

        if (entry.category == "Audio Module Class")
        {
            EXPECT_TRUE (sameFuid (entry.cid, component));
            EXPECT_EQ (entry.subCategories, "Fx");
            ++found;
        }
        else if (entry.category == "Component Controller Class")
        {
            EXPECT_TRUE (sameFuid (entry.cid, controller));
            ++found;
        }
    }

    EXPECT_EQ (found, 2);
}

TEST (BridgeIdentity, TheHostSeesItsNameVendorVersionAndParameters)
{
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);
    const auto description = bridge->instance->getPluginDescription();

    EXPECT_EQ (description.name, "Orvantide KIVO Bridge");
    EXPECT_EQ (description.manufacturerName, "Orvantide");
    EXPECT_EQ (description.version, "1.2.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (bridge->instance->getName(), "Orvantide KIVO Bridge");
    EXPECT_EQ (bridge->instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (bridge->instance->getLatencySamples(), 0);
    EXPECT_TRUE (bridge->instance->hasEditor());
    EXPECT_EQ (bridge->instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (bridge->instance->getTotalNumOutputChannels(), 2);

    std::map<juce::String, juce::AudioProcessorParameter*> byName;

    for (auto* parameter : bridge->instance->getParameters())
        byName[parameter->getName (64)] = parameter;

    // Checked before the lookups below, because operator[] would insert a null pointer for a
    // missing name and the test would crash instead of failing.
    ASSERT_TRUE (byName.count ("Active") && byName.count ("Lane") && byName.count ("Bypass"));
    EXPECT_EQ (byName["Active"]->getValue(), 1.0f);
    EXPECT_EQ (byName["Lane"]->getValue(), 0.0f);
    // Hosts see parameter values from 0 to 1, so the text for 1.0 is the highest lane, 7.
    EXPECT_EQ (byName["Lane"]->getText (1.0f, 16), "7");
    EXPECT_EQ (byName["Bypass"]->getValue(), 0.0f);
}

TEST (BridgeIdentity, ItKeepsNoStateAndIgnoresStateItIsGiven)
{
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);

    juce::MemoryBlock state;
    bridge->instance->getStateInformation (state);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);

    // The component's part of what the host saves holds only the trailer JUCE's wrapper adds
    // after the plug-in's own bytes: 8 zero bytes, its private data, that data's size and
    // "JUCEPrivateData". The plug-in's own part is empty.
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock bytes;
    // This is the text form that JUCE's MemoryBlock writes itself, with the size in front, so a
    // general Base64 decoder would not read it.
    ASSERT_TRUE (bytes.fromBase64Encoding (component->getAllSubText()));
    const std::string identifier = "JUCEPrivateData";
    // The 16 are the 8 zero bytes and the 8 bytes of the size field. Without this check the
    // offsets counted back from the end could fall before the start of the data.
    ASSERT_GT (bytes.getSize(), 16 + identifier.size());
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    EXPECT_EQ (std::string (data + size - identifier.size(), identifier.size()), identifier);
    juce::int64 privateSize = 0;
    // The size field sits directly before the identifier, at an offset that need not be aligned
    // for a 64-bit read, hence the copy.
    std::memcpy (&privateSize, data + size - identifier.size() - 8, 8);
    // The identifier has 15 characters, so private data of N bytes makes N + 31 in all. If the
    // plug-in wrote 4 bytes of its own, the total would be N + 35 and the comparison would fail.
    EXPECT_EQ (size, 8 + static_cast<std::size_t> (privateSize) + 8 + identifier.size());

    const std::string junk = "not a state of anything";
    bridge->instance->setStateInformation (junk.data(), static_cast<int> (junk.size()));

    for (auto* parameter : bridge->instance->getParameters())
    {
        if (parameter->getName (64) == "Active")
        {
            // 1.0 is also the value right after loading, so the junk must leave it unchanged.
            EXPECT_EQ (parameter->getValue(), 1.0f);
        }
    }
}

TEST (BridgeIdentity, ItTakesMonoOrStereoWithTheInputLikeTheOutput)
{
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);

    // Layouts change only while the plug-in is not prepared.
    bridge->instance->releaseResources();
    using Set = juce::AudioChannelSet;
    // The two refused cases break one rule each: mono to stereo has unequal sides, while 5.1 has
    // equal sides but more than two channels.
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& layoutCase : cases)
    {
        // One bus on each side, matching the single stereo input and output that the bridge is
        // otherwise played with.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (layoutCase.in);
        layout.outputBuses.add (layoutCase.out);
        EXPECT_EQ (bridge->instance->setBusesLayout (layout), layoutCase.supported)
            << layoutCase.in.getDescription() << " -> " << layoutCase.out.getDescription();
    }
}

TEST (BridgeIdentity, TheProbeReportsItsNameVendorAndVersion)
{
    // The probe runs as a program of its own and is given the bundle's path, whereas the factory
    // test above opens the module inside it directly.
    const auto run = orvtest::runProgram ({ orvtest::buildTreePath (ORV_PROBE_PROGRAM), bridgeBundlePath() });
    ASSERT_TRUE (run.finishedInTime);
    // Both conditions are needed, as the exit code means something only after a normal exit. The
    // program's output is added to the failure message.
    EXPECT_TRUE (run.exit.exitedNormally && run.exit.code == 0) << run.output << run.errorOutput;

    const auto result = ProbeLine::parseLastMarkerLine (orvtest::withLineFeeds (run.output));
    ASSERT_TRUE (result.has_value()) << run.output;
    EXPECT_EQ (result->name, "Orvantide KIVO Bridge");
    EXPECT_EQ (result->vendor, "Orvantide");
    EXPECT_EQ (result->version, "1.2.0");
    // Agrees with the factory test, where the component and its controller are the only two
    // classes, so there is no ARA class to report.
    EXPECT_TRUE (result->araClass.isEmpty());
}
