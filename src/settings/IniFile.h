// Reader of the Exam.ini format: BOM-chosen decoding, first occurrence wins, quoted values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A file that exists but cannot be opened or read. what() names the file and the reason.
class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  // An empty reader: every lookup gives its default.
  IniFile() = default;

  // Reads the file at path. A missing file gives an empty reader; one that exists but
  // cannot be read throws IniFileError and leaves nothing half-read behind.
  static IniFile open(const std::string& path);

  // Decodes raw file bytes (UTF-8, or UTF-16 of either order when its BOM says so).
  static IniFile fromBytes(std::string_view bytes);

  // The value of key in section, or def when either is absent. Names match without regard
  // to the case of A-Z; the first section of a name and the first key in it count.
  std::string readString(std::string_view section, std::string_view key,
                         const std::string& def) const;

  // The whole text as UTF-8, after decoding.
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// Decodes UTF-16 (little- or big-endian, no BOM) into UTF-8. A lone surrogate becomes
// U+FFFD; an odd final byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
