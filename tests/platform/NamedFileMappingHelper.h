#pragma once

#include <cstddef>
#include <string_view>

// What the named-file-mapping tests and their second process (NamedFileMappingHelper.cpp) write
// into the region they share, and where.
namespace orvtest::mapping
{
/** The parent's bytes, at the start of the region. */
constexpr std::string_view parentMessage{ "written by the parent" };

/** The child's answer, at the end of the region (so the whole size is mapped on both sides). */
constexpr std::string_view childAnswer{ "read by the child" };

inline std::size_t answerOffset (std::size_t regionBytes) { return regionBytes - childAnswer.size(); }

/** The byte the parent sets to 1 when a holding child may close and end. */
inline std::size_t releaseOffset (std::size_t regionBytes) { return regionBytes / 2; }

/** Exit codes of the helper. */
enum HelperExit : int
{
    helperDone = 0,
    helperOpenFailed = 1,
    helperMessageMissing = 2,
    helperNeverReleased = 3,
    helperUsage = 64
};
} // namespace orvtest::mapping
