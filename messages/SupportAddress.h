#pragma once

namespace orvantide::messages
{
/** The product's support e-mail address, named in the texts that ask the user to write in. */
inline constexpr const char* supportEmailAddress = "support@orvantide.com";
} // namespace orvantide::messages
