// Reply repair: the slash repair and UnescapeUnicode never fault, and for inputs small enough
// for the quadratic literal algorithm, the two agree exactly (result or error) wherever the
// text holds no surrogate escape: there the linear version joins a pair into one character
// by design, where the literal one gives two replacement characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ReplyTextLiteral.h"
#include "exam/ReplyText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string repaired = RepairSlashes(in);
  if (repaired.size() > in.size()) __builtin_trap();
  std::string fast, literal;
  bool fastFailed = false, literalFailed = false;
  try {
    fast = UnescapeUnicode(repaired);
  } catch (const UnescapeError&) {
    fastFailed = true;
  }
  bool surrogateEscape = false;
  for (size_t i = repaired.find("\\u"); i != std::string::npos && !surrogateEscape;
       i = repaired.find("\\u", i + 1)) {
    surrogateEscape =
        i + 3 < repaired.size() && (repaired[i + 2] == 'd' || repaired[i + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(repaired[i + 3]) != std::string_view::npos;
  }
  if (size <= 4096 && !surrogateEscape) {
    try {
      literal = LiteralUnescapeUnicode(repaired);
    } catch (const UnescapeError&) {
      literalFailed = true;
    }
    if (fastFailed != literalFailed || (!fastFailed && fast != literal)) __builtin_trap();
  }
  return 0;
}
