/*
 * Gives the default error text: the C library's message for last_error().
 */
#include "platform/platform.h"

#include <cstring>

namespace dorvant {

std::string Platform::error_text() const { return std::strerror(last_error()); }

}  // namespace dorvant
