// ContainsBytes: the library search for short parts; for long ones glibc's two-way search
// where there is one, Knuth-Morris-Pratt elsewhere, so that no pair of inputs costs more than
// a pass over each.
#include "text/Contains.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// Up to this length the library's search costs at most this many comparisons per byte.
constexpr std::size_t kShortPart = 64;
}  // namespace

bool ContainsBytes(std::string_view text, std::string_view part) {
  if (part.empty() || part.size() > text.size()) return false;
  if (part.size() <= kShortPart) return text.find(part) != std::string_view::npos;
#ifdef __GLIBC__
  // glibc's two-way search: linear, and without a table to allocate.
  return ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
#else
  // failure[i]: the length of the longest proper border of part[0..i].
  std::vector<std::size_t> failure(part.size(), 0);
  for (std::size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = failure[k - 1];
    if (part[i] == part[k]) ++k;
    failure[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = failure[k - 1];
    if (text[i] == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
#endif
}
