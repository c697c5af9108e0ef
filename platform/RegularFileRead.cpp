/*
 * Turns a refused read into a sentence for people, starting with the path. The limit appears only
 * for tooLarge: with 1024 the text ends in "is larger than 1024 bytes, so it was not read".
 */
#include "platform/RegularFileRead.h"

namespace orvantide::platform
{
std::string describeRegularFileRefusal (RegularFileReadOutcome outcome,
                                        const std::string& utf8Path,
                                        std::size_t maximumBytes)
{
    switch (outcome)
    {
        case RegularFileReadOutcome::missing:
            return utf8Path + " is not there";
        case RegularFileReadOutcome::notRegular:
            return utf8Path + " is not a plain file (a folder, FIFO, device or socket), so it was not read";
        case RegularFileReadOutcome::tooLarge:
            return utf8Path + " is larger than " + std::to_string (maximumBytes)
                   + " bytes, so it was not read";
        case RegularFileReadOutcome::failed:
            return utf8Path + " could not be read";
        case RegularFileReadOutcome::read:
            // A successful read has nothing to explain and gives an empty string.
            break;
    }

    return {};
}
} // namespace orvantide::platform
