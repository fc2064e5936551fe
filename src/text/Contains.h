// Byte-exact substring test in linear time, whatever the lengths: an address and a marker
// both come from outside and may each run to megabytes.
#pragma once

#include <string_view>

// True when text holds part as one run of bytes somewhere; false for an empty part.
bool ContainsBytes(std::string_view text, std::string_view part);
