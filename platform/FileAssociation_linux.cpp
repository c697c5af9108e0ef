/*
 * Answers every extension with an empty string, whatever is passed in.
 */
#include "platform/FileAssociation.h"

namespace orvantide::platform
{
std::string programForFileType (const std::string&) { return {}; }
} // namespace orvantide::platform
