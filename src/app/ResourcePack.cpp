// Resource pack headers. Version 4: u32 version, u32 count, u8 encoding. Version 5: u32
// version, u32 encoding (one byte and padding), u16 count, u16 alias count. Then count + 1
// entries of u16 id and u32 offset (the last one marks the end of the data), and for
// version 5 the alias table of u16 pairs. All little-endian.
#include "app/ResourcePack.h"

#include <cstdint>

#include "platform/FileBytes.h"

namespace {

std::uint32_t le(std::string_view b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

bool IsResourcePack(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::uint32_t version = le(bytes, 0, 4);
  std::size_t header = 0, count = 0, aliases = 0, encoding = 0;
  if (version == 4) {
    header = 9;
    if (bytes.size() < header) return false;
    count = le(bytes, 4, 4);
    encoding = le(bytes, 8, 1);
  } else if (version == 5) {
    header = 12;
    if (bytes.size() < header) return false;
    encoding = le(bytes, 4, 1);
    count = le(bytes, 8, 2);
    aliases = le(bytes, 10, 2);
  } else {
    return false;
  }
  if (encoding > 2) return false;  // binary, UTF-8 or UTF-16
  const std::size_t entries = static_cast<std::size_t>(count) + 1;
  if (entries > (bytes.size() - header) / 6) return false;
  const std::size_t tables = header + entries * 6 + static_cast<std::size_t>(aliases) * 4;
  if (tables > bytes.size()) return false;
  // The end marker's offset: the data runs from the tables to it.
  const std::uint32_t end = le(bytes, header + count * 6 + 2, 4);
  return end >= tables && end <= bytes.size();
}

bool IsResourcePackFile(const std::string& path) {
  const FileBytes file = ReadFileBytes(path);
  return file.status == FileBytes::Status::Read && IsResourcePack(file.bytes);
}
