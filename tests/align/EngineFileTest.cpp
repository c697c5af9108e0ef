/*
 * Runs copy_to_new_file against a small table of targets: a free name, a taken name, a symbolic
 * link and a missing source. For each it checks the outcome, that an unrelated file keeps its
 * bytes, and that a refused copy leaves the kind of entry at the target as it was.
 */
#include "TestWav.h"

#include "align/engine/EngineFile.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace engine = orvantide::align::engine;

TEST (EngineFile, ACopyTakesOnlyAFreeNameAndLeavesWhateverIsThere)
{
    orvtest::TemporaryFolder folder;
    const auto source = folder.path() + "/dub.wav";
    const auto victim = folder.path() + "/victim.wav";
    const std::string sourceBytes (100000, 'd'), victimBytes = "the user's own file";
    orvtest::WavBytes::writeRaw (source, sourceBytes);

    const struct
    {
        const char* what;
        std::function<bool (const std::string&)> prepare; // false: this system cannot make the case
        const char* from;
        engine::CopyOutcome expected;
    } cases[] = {
        { "a free name", [] (const std::string&) { return true; }, "dub.wav", engine::CopyOutcome::copied },
        { "an existing file",
          [] (const std::string& p)
          {
              orvtest::WavBytes::writeRaw (p, "old");
              return true;
          },
          "dub.wav",
          engine::CopyOutcome::targetExists },
        { "a link to another file",
          [&] (const std::string& p)
          {
              // A system may refuse to create symbolic links. The error code keeps that from
              // throwing, and the false result makes the loop skip the case.
              std::error_code error;
              std::filesystem::create_symlink (victim, p, error);
              return ! error;
          },
          "dub.wav",
          engine::CopyOutcome::targetExists },
        { "a missing source",
          [] (const std::string&) { return true; },
          "gone.wav",
          engine::CopyOutcome::failed },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        // The victim is written afresh for each case, so damage done in one cannot show up in the
        // next. The running index gives every case its own target name.
        orvtest::WavBytes::writeRaw (victim, victimBytes);
        const auto target = folder.path() + "/copy-" + std::to_string (index++) + ".wav";
        if (! c.prepare (target))
            continue;
        // symlink_status looks at the link itself and does not follow it. A status that followed
        // the link would report the victim's type and miss a link that had been replaced by a
        // regular file.
        const auto before = std::filesystem::exists (std::filesystem::symlink_status (target))
                                ? std::filesystem::symlink_status (target).type()
                                : std::filesystem::file_type::not_found;

        EXPECT_EQ (engine::copy_to_new_file (folder.path() + "/" + c.from, target), c.expected) << c.what;
        // A copy that wrote through the link would change these bytes.
        EXPECT_EQ (orvtest::readBytes (victim), victimBytes) << c.what;
        if (c.expected == engine::CopyOutcome::copied)
        {
            EXPECT_EQ (orvtest::readBytes (target), sourceBytes) << c.what;
        }
        else
        {
            EXPECT_EQ (std::filesystem::symlink_status (target).type(), before) << c.what;
        }
    }
}
