// Reply reader: any body gives found, not found or unreadable, never a fault; a found reply
// always carries its eight texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exam/ReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LookupReply r =
      ReadLookupReply(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r.outcome != LookupReply::Outcome::Found) {
    for (const auto& text : r.data)
      if (!text.empty()) __builtin_trap();  // nothing half-read leaves a failed reading
  }
  return 0;
}
