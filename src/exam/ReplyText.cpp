// Reply repair. UnescapeUnicode produces, in one pass, exactly what re-converting the whole
// result through UTF-16 at every escape would: the result so far is always valid UTF-8, so
// only the new bytes before each escape need converting.
#include "exam/ReplyText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void AppendSanitizedUtf8(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Copy the longest run of ASCII at once: replies are mostly ASCII.
    size_t run = i;
    while (run < n && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // Allowed range of the second byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      const unsigned char l = (k == 1) ? lo : 0x80;
      const unsigned char h = (k == 1) ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (k == len) {
      out.append(s.data() + i, len);
    } else {
      AppendUtf8(out, kReplacement);  // The maximal subpart that was valid so far.
    }
    i += k;
  }
}

std::string RepairSlashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t k = text.find("\\/", pos);
    if (k == std::string_view::npos) break;
    out.append(text.data() + pos, k - pos);
    out += '/';
    pos = k + 2;
  }
  out.append(text.data() + pos, text.size() - pos);
  return out;
}

std::string UnescapeUnicode(std::string text) {
  const std::string_view s = text;
  std::string r;
  r.reserve(s.size());
  size_t pos = 0;
  char32_t pendingHigh = 0;  // A high surrogate waiting for its low half.
  for (;;) {
    const size_t k = s.find("\\u", pos);
    if (k == std::string_view::npos) {
      if (pendingHigh) AppendUtf8(r, kReplacement);
      r.append(s.data() + pos, s.size() - pos);
      return r;
    }
    if (k > pos && pendingHigh) {
      AppendUtf8(r, kReplacement);
      pendingHigh = 0;
    }
    AppendSanitizedUtf8(r, s.substr(pos, k - pos));

    const size_t digitsAt = k + 2;
    const size_t digitCount = std::min<size_t>(4, s.size() - digitsAt);
    if (digitCount == 0) throw UnescapeError("a \\u escape without digits ends the text");
    char32_t v = 0;
    for (size_t d = 0; d < digitCount; ++d) {
      const int h = hexValue(s[digitsAt + d]);
      if (h < 0) throw UnescapeError("a \\u escape holds a byte that is not a hexadecimal digit");
      v = (v << 4) | static_cast<char32_t>(h);
    }
    pos = digitsAt + digitCount;

    if (pendingHigh) {
      if (isLow(v)) {
        AppendUtf8(r, 0x10000 + ((pendingHigh - 0xD800) << 10) + (v - 0xDC00));
        pendingHigh = 0;
        continue;
      }
      AppendUtf8(r, kReplacement);
      pendingHigh = 0;
    }
    if (isHigh(v)) {
      pendingHigh = v;
    } else if (isLow(v)) {
      AppendUtf8(r, kReplacement);
    } else {
      AppendUtf8(r, v);
    }
  }
}
