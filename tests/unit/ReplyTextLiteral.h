// The reply decoding exactly as its steps read: the whole result so far is converted to
// UTF-16 and back at every escape. Quadratic; kept as the reference for tests and the
// benchmark's baseline.
#pragma once

#include <string>

#include "exam/ReplyText.h"

inline std::u16string LiteralUtf8ToUtf16(const std::string& s) {
  // Sanitise first (each ill-formed sequence to U+FFFD), then decode well-formed UTF-8.
  std::string clean;
  AppendSanitizedUtf8(clean, s);
  std::u16string out;
  for (size_t i = 0; i < clean.size();) {
    auto b = static_cast<unsigned char>(clean[i]);
    char32_t cp;
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (clean[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

inline std::string LiteralUtf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

inline std::string LiteralUnescapeUnicode(std::string s) {
  std::string r;
  for (;;) {
    size_t k = s.find("\\u");
    if (k == std::string::npos) return r + s;
    std::string p = s.substr(0, k);
    std::string d = s.substr(k + 2, 4);
    s.erase(0, std::min(s.size(), k + 6));
    if (d.empty()) throw UnescapeError("empty");
    unsigned v = 0;
    for (char c : d) {
      int h = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (h < 0) throw UnescapeError("digit");
      v = v * 16 + static_cast<unsigned>(h);
    }
    std::u16string wide = LiteralUtf8ToUtf16(r + p);
    wide += static_cast<char16_t>(v);
    // A lone surrogate cannot be written in UTF-8: it comes back as U+FFFD.
    r = LiteralUtf16ToUtf8(wide);
  }
}
