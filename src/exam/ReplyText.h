// Repair of the lookup reply's text before it is read as JSON: escaped slashes and "\u"
// escapes become plain characters.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "text/Utf8.h"

// An escape whose digit field is empty or holds a byte that is not a hexadecimal digit.
class UnescapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces every "\/" by "/", left to right, never searching a replacement again.
std::string RepairSlashes(std::string_view text);

// Replaces each "\u" escape (up to four hex digits; fewer only at the end of the text) by
// the UTF-8 form of its code unit. A high surrogate directly followed by a low one becomes
// one character; a half standing alone becomes U+FFFD. Bytes before an escape that are not
// UTF-8 become U+FFFD, one per ill-formed sequence; bytes after the last escape are copied
// unchanged. Throws UnescapeError on an invalid digit field. Linear in the text's length.
std::string UnescapeUnicode(std::string text);

// Appends text to out with each ill-formed UTF-8 sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as the Unicode standard recommends).
void AppendSanitizedUtf8(std::string& out, std::string_view text);
