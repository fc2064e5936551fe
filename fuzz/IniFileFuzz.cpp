// Exam.ini reader: any bytes decode, and every lookup answers without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const IniFile ini =
      IniFile::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"KEY", "URL", "NAME", "LOCK", "PASSWORD", "", "=", "k"}) {
    const std::string v = ini.readString("CONFIG", key, "default");
    if (v.size() > size * 2 + 16) __builtin_trap();  // a value is never larger than its file
    (void)ini.readString("", key, "");
  }
  return 0;
}
