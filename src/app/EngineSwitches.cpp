// The filter of the engine's switches.
#include "app/EngineSwitches.h"

#include <array>

namespace {

std::string switchName(std::string_view token) {
  if (!token.empty() && token.front() == '/') {
    token.remove_prefix(1);
  } else {
    while (!token.empty() && token.front() == '-') token.remove_prefix(1);
  }
  token = token.substr(0, token.find('='));
  std::string name(token);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

bool isSwitch(std::string_view token) {
  return token.size() > 1 && (token.front() == '-' || token.front() == '/');
}

bool hasInlineValue(std::string_view token) { return token.find('=') != std::string_view::npos; }

// Names that are withheld as they stand, besides every remote-debugging* and *devtools*:
// those that open the engine to a debugger, write to disk, or turn its certificate checks
// off (in part or in full).
constexpr std::array<std::string_view, 14> kWithheld = {"remote-allow-origins",
                                                        "enable-logging",
                                                        "log-file",
                                                        "log-net-log",
                                                        "net-log-capture-mode",
                                                        "trace-startup",
                                                        "trace-startup-file",
                                                        "trace-to-file",
                                                        "trace-to-file-name",
                                                        "crash-dumps-dir",
                                                        "enable-crash-reporter",
                                                        "ignore-certificate-errors",
                                                        "ignore-certificate-errors-spki-list",
                                                        "allow-insecure-localhost"};

}  // namespace

bool IsWithheldEngineSwitch(std::string_view token) {
  if (!isSwitch(token)) return false;
  const std::string name = switchName(token);
  if (name.rfind("remote-debugging", 0) == 0) return true;
  if (name.find("devtools") != std::string::npos) return true;
  for (std::string_view w : kWithheld) {
    if (name == w) return true;
  }
  return false;
}

std::vector<std::string> WithoutWithheldSwitches(const std::vector<std::string>& tokens) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "--") continue;
    if (IsWithheldEngineSwitch(t)) {
      // A value in the next token belongs to the switch: it goes with it.
      if (!hasInlineValue(t) && i + 1 < tokens.size() && !isSwitch(tokens[i + 1])) ++i;
      continue;
    }
    kept.push_back(t);
  }
  return kept;
}

std::string WithoutWithheldSwitches(std::string_view flags) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (pos < flags.size()) {
    while (pos < flags.size() && blank(flags[pos])) ++pos;
    std::size_t end = pos;
    while (end < flags.size() && !blank(flags[end])) ++end;
    if (end > pos) tokens.emplace_back(flags.substr(pos, end - pos));
    pos = end;
  }
  std::string out;
  for (const std::string& t : WithoutWithheldSwitches(tokens)) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}
