/*
 * Loads a module into this process and turns its factory's answers into plug-in descriptions, or
 * asks for one named ARA factory and records its facts. For the listing, all class records are
 * copied out of the factory first; the descriptions are then built from that copy, because
 * matching an audio class to its ARA class needs the whole list. The numeric ids are computed from
 * the class id bytes alone. Both entry points resolve a relative path against the working
 * directory, and their results hold no pointer into the module.
 */
#include "plugins/Vst3Types.h"

#include "plugins/Vst3AraFactorySource.h"
#include "plugins/Vst3Module.h"
#include "plugins/Vst3Probe.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <array>

namespace orvantide::plugins
{
namespace
{
    constexpr const char* audioModuleCategory = "Audio Module Class";
    constexpr const char* araMainFactoryCategory = "ARA Main Factory Class";

    const Steinberg::TUID pluginFactory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    // Each byte is widened to 32 bits before its shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit. Bytes 00 07 B6 50 give 0x0007B650.
    std::uint32_t bigEndianWord (const unsigned char* bytes)
    {
        return (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16)
               | (std::uint32_t (bytes[2]) << 8) | std::uint32_t (bytes[3]);
    }

    /** The four words of a class id as the SDK's FUID reads them on this platform: on Windows
        the first eight bytes are the little-endian fields of a COM GUID. */
    std::array<std::uint32_t, 4> classIdWords (const unsigned char* bytes)
    {
#if JUCE_WINDOWS
        // The first field is one little-endian 32-bit number: bytes 50 B6 07 00 give 0x0007B650.
        const auto first = std::uint32_t (bytes[0]) | (std::uint32_t (bytes[1]) << 8)
                           | (std::uint32_t (bytes[2]) << 16) | (std::uint32_t (bytes[3]) << 24);
        // Two little-endian 16-bit fields, the earlier one in the upper half: bytes 4B F2 0B 4C
        // give 0xF24B and 0x4C0B, together 0xF24B4C0B.
        const auto second = ((std::uint32_t (bytes[4]) | (std::uint32_t (bytes[5]) << 8)) << 16)
                            | (std::uint32_t (bytes[6]) | (std::uint32_t (bytes[7]) << 8));
        return { first, second, bigEndianWord (bytes + 8), bigEndianWord (bytes + 12) };
#else
        return { bigEndianWord (bytes),
                 bigEndianWord (bytes + 4),
                 bigEndianWord (bytes + 8),
                 bigEndianWord (bytes + 12) };
#endif
    }

    // Multiplies by 31 and adds, so order matters: the items 1, 2 give 33, while 2, 1 give 63. The
    // sum is kept unsigned because it is meant to wrap, which a signed int must not do. Changing
    // any step changes the ids of every plug-in.
    template <typename Items>
    int hashOf (const Items& items)
    {
        std::uint32_t value = 0;

        for (const auto item : items)
            value = value * 31 + static_cast<std::uint32_t> (item);

        return static_cast<int> (value);
    }

    // One class as the factory described it; info2 is empty when the factory has no extended
    // record for it, which is different from a record with empty fields.
    struct FactoryClass
    {
        Steinberg::PClassInfo info{};
        std::optional<Steinberg::PClassInfo2> info2;
    };

    // Copies the records in the factory's order. The copies are plain data and stay usable after
    // factory2 is released.
    std::vector<FactoryClass> readClasses (Steinberg::IPluginFactory& factory)
    {
        Steinberg::IPluginFactory2* factory2 = nullptr;

        // A successful query adds a reference, which is given back after the loop.
        if (factory.queryInterface (pluginFactory2Iid, reinterpret_cast<void**> (&factory2))
            != Steinberg::kResultOk)
            factory2 = nullptr;

        std::vector<FactoryClass> classes;

        for (Steinberg::int32 index = 0; index < factory.countClasses(); ++index)
        {
            FactoryClass entry;

            // Unreadable classes are left out, so a position in the vector need not be the
            // factory's index: if index 1 fails, the class of index 2 lands at position 1.
            if (factory.getClassInfo (index, &entry.info) != Steinberg::kResultOk)
                continue;

            Steinberg::PClassInfo2 info2{};

            // Filled through a local first, so a call that fails after writing part of the record
            // leaves entry.info2 empty.
            if (factory2 != nullptr && factory2->getClassInfo2 (index, &info2) == Steinberg::kResultOk)
                entry.info2 = info2;

            classes.push_back (entry);
        }

        if (factory2 != nullptr)
            factory2->release();

        return classes;
    }

    // Trimming makes names comparable when makers pad them: "Synth " and "Synth" count as the same
    // name both for repeats and for the ARA match.
    juce::String fieldText (const char* field, std::size_t size)
    {
        return textFromVst3Field (field, size).trim();
    }

    // The name must match in letter case too, whereas the repeat check in listModuleTypes ignores
    // case.
    bool hasAraClassNamed (const std::vector<FactoryClass>& classes, const juce::String& name)
    {
        for (const auto& entry : classes)
            if (vst3FieldEquals (entry.info.category, sizeof (entry.info.category), araMainFactoryCategory)
                && fieldText (entry.info.name, sizeof (entry.info.name)) == name)
                return true;

        return false;
    }
} // namespace

// The array reference makes the compiler insist on exactly 16 bytes. The second id is taken from
// the decoded words, so one class id gives the same value on each platform although its bytes are
// laid out differently there.
Vst3ClassIds vst3ClassIds (const char (&classId)[16])
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (classId);
    // The raw hash adds each byte as the platform's (signed) char, as the framework does.
    return { hashOf (classId), hashOf (classIdWords (bytes)) };
}

// A module with a factory but no audio class gives an empty list, not an absent one, and the probe
// program reports that as an answer.
std::optional<std::vector<juce::PluginDescription>> listModuleTypes (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto moduleFile = moduleFileForBundle (file.getFullPathName());
    // Held until the function returns, since the factory reference below points into the loaded
    // library.
    const auto module = Vst3Module::load (moduleFile);

    if (module == nullptr || module->factory() == nullptr)
        return std::nullopt;

    auto& factory = *module->factory();
    Steinberg::PFactoryInfo factoryInfo{};
    juce::String factoryVendor;

    if (factory.getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
        factoryVendor = fieldText (factoryInfo.vendor, sizeof (factoryInfo.vendor));

    const auto classes = readClasses (factory);
    std::vector<juce::PluginDescription> types;
    juce::StringArray names;

    for (const auto& entry : classes)
    {
        if (! vst3FieldEquals (entry.info.category, sizeof (entry.info.category), audioModuleCategory))
            continue;

        const auto name = fieldText (entry.info.name, sizeof (entry.info.name));

        // The first class of a name wins, and its ids are the ones listed. Since names are
        // compared without regard to case, "SYNTH" after "Synth" is dropped. Classes without a
        // name count as repeats of each other.
        if (names.contains (name, true))
            continue;

        names.add (name);

        juce::PluginDescription type;
        type.name = name;
        type.descriptiveName = name;
        type.pluginFormatName = "VST3";
        // The resolved module file, not the bundle folder the caller may have given.
        type.fileOrIdentifier = moduleFile;
        type.manufacturerName = factoryVendor;

        if (entry.info2)
        {
            type.version = fieldText (entry.info2->version, sizeof (entry.info2->version));
            type.category = fieldText (entry.info2->subCategories, sizeof (entry.info2->subCategories));

            // The class's vendor only fills a gap; a vendor named by the factory is kept.
            if (type.manufacturerName.isEmpty())
                type.manufacturerName = fieldText (entry.info2->vendor, sizeof (entry.info2->vendor));
        }

        // Reached when there is no extended record or its sub-categories are empty; the category
        // then reads "Audio Module Class".
        if (type.category.isEmpty())
            type.category = fieldText (entry.info.category, sizeof (entry.info.category));

        const auto ids = vst3ClassIds (entry.info.cid);
        type.deprecatedUid = ids.deprecatedUid;
        type.uniqueId = ids.uniqueId;
        // Searches the full list, as the ARA class may come before or after its audio class.
        type.hasARAExtension = hasAraClassNamed (classes, name);
        types.push_back (std::move (type));
    }

    return types;
}

// Asks the ARA source for a factory and copies what it says into an answer that holds either facts
// or an error text. The probe program takes its exit status from whether facts is set.
ProbeReport::FactoryAnswer readAraFactoryFacts (const juce::String& moduleFile, const juce::String& className)
{
    juce::PluginDescription description;
    description.fileOrIdentifier =
        juce::File::getCurrentWorkingDirectory().getChildFile (moduleFile).getFullPathName();
    description.name = className;
    // No scan precedes this call, so the flag that listModuleTypes would have worked out is set by
    // hand.
    description.hasARAExtension = true;

    ProbeReport::FactoryAnswer answer;
    bool answered = false;
    Vst3AraFactorySource source;

    // The callback refers to answer and answered on this stack frame, so it may run only while
    // this function does; the check after the call reads what it left behind.
    source.createAraFactoryAsync (description,
                                  [&] (araport::AraFactoryResult result)
                                  {
                                      answered = true;
                                      const auto* factory = result.araFactory.get();

                                      if (factory == nullptr)
                                      {
                                          // facts stays unset here, which is what marks the answer
                                          // as a failure.
                                          answer.error = result.errorMessage;
                                          return;
                                      }

                                      AraFactoryFacts facts;
                                      facts.factoryId = result.araFactory.factoryId();
                                      facts.pluginName = result.araFactory.pluginName();
                                      facts.manufacturerName = result.araFactory.manufacturerName();
                                      facts.version = result.araFactory.version();

                                      // The address may be null, and a null one leaves the text
                                      // empty. It is copied into a juce::String because the
                                      // pointer belongs to the factory.
                                      if (factory->informationUrl != nullptr)
                                          facts.informationUrl =
                                              juce::String::fromUTF8 (factory->informationUrl);

                                      facts.lowestApiGeneration = factory->lowestSupportedApiGeneration;
                                      facts.highestApiGeneration = factory->highestSupportedApiGeneration;
                                      answer.facts = std::move (facts);
                                  });

    // Covers a source that returned without calling back, so that an answer without facts still
    // carries a reason.
    if (! answered)
        answer.error = "The expected ARA factory could not be created.";

    return answer;
}
} // namespace orvantide::plugins
