#include "platform/NewFile.h"

namespace orvantide::platform
{
std::string describeNewFileFailure (NewFileOutcome outcome, const std::string& utf8Path)
{
    if (outcome == NewFileOutcome::pathTaken)
        return "something is already at " + utf8Path + " (a file or a link); it was left as it was";
    return "cannot create " + utf8Path;
}
} // namespace orvantide::platform
