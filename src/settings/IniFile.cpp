// The Exam.ini reader. The decoded text is kept as one buffer and each lookup scans it
// once, so memory stays within the file's size and every lookup is linear in it.
#include "settings/IniFile.h"

#include "platform/FileBytes.h"
#include "text/Utf8.h"

namespace {

bool isTrimByte(char c) { return static_cast<unsigned char>(c) < 33; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isTrimByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimByte(s.back())) s.remove_suffix(1);
  return s;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Walks the text line by line; f(line) returns false to stop.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    if (!f(trim(text.substr(pos, end - pos)))) return;
    pos = end + 1;
  }
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto unitAt = [&](size_t i) -> char16_t {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<char16_t>((b0 << 8) | b1)
                     : static_cast<char16_t>((b1 << 8) | b0);
  };
  const size_t units = bytes.size() / 2;
  for (size_t u = 0; u < units; ++u) {
    char16_t c = unitAt(2 * u);
    if (c >= 0xD800 && c <= 0xDBFF && u + 1 < units) {
      char16_t next = unitAt(2 * (u + 1));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (next - 0xDC00));
        ++u;
        continue;
      }
    }
    AppendUtf8(out, (c >= 0xD800 && c <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

IniFile IniFile::fromBytes(std::string_view bytes) {
  IniFile ini;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    ini.m_text.assign(bytes.substr(3));
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    ini.m_text = Utf16ToUtf8(bytes.substr(2), false);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    ini.m_text = Utf16ToUtf8(bytes.substr(2), true);
  } else {
    // UTF-8 is taken byte for byte: only ASCII bytes carry structure, so invalid
    // sequences pass into values unchanged rather than being guessed at.
    ini.m_text.assign(bytes);
  }
  return ini;
}

IniFile IniFile::open(const std::string& path) {
  FileBytes file = ReadFileBytes(path);
  switch (file.status) {
    case FileBytes::Status::Missing:
      return IniFile();
    case FileBytes::Status::Failed:
      throw IniFileError("Cannot read the configuration file " + path + ": " + file.reason);
    case FileBytes::Status::Read:
      break;
  }
  return fromBytes(file.bytes);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& def) const {
  enum class State { BeforeSection, InSection, Done } state = State::BeforeSection;
  std::string result = def;
  forEachLine(m_text, [&](std::string_view line) {
    if (line.empty() || line.front() == ';') return true;
    const bool header = line.size() >= 2 && line.front() == '[' && line.back() == ']';
    if (header) {
      if (state == State::InSection) {
        state = State::Done;  // A later section of the same name is not consulted.
        return false;
      }
      if (sameName(line.substr(1, line.size() - 2), section)) state = State::InSection;
      return true;
    }
    if (state != State::InSection) return true;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    if (!sameName(trim(line.substr(0, eq)), key)) return true;
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    result.assign(value);
    state = State::Done;
    return false;
  });
  return result;
}
