// The reading rules: "code" as an integer, the data members as text.
#include "exam/ReplyReader.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "exam/ReplyText.h"

namespace {

using Json = nlohmann::json;

// A reply is two levels deep. Far deeper nesting only costs memory (a value per bracket)
// and is not a reply: it is refused as soon as the parser reaches it.
constexpr int kMaxDepth = 64;
struct TooDeep {};

std::optional<Json> parse(const std::string& text) {
  const Json::parser_callback_t depthLimit = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth > kMaxDepth)
      throw TooDeep{};
    return true;
  };
  try {
    Json j = Json::parse(text, depthLimit, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

// A decimal integer: an optional sign and at least one digit, nothing else.
std::optional<long long> decimalInteger(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (v > (9'000'000'000'000'000'000LL - (s[i] - '0')) / 10) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

// "code" is 1, is another integer, or cannot be read as one.
enum class Code { One, Other, Unreadable };

Code readCode(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>() == 1 ? Code::One : Code::Other;
  if (v.is_number_unsigned()) return v.get<unsigned long long>() == 1 ? Code::One : Code::Other;
  if (v.is_number_float()) {
    // Nearest integer, halves to the even neighbour (the default rounding mode).
    return std::nearbyint(v.get<double>()) == 1.0 ? Code::One : Code::Other;
  }
  if (v.is_string()) {
    auto n = decimalInteger(v.get<std::string>());
    if (!n) return Code::Unreadable;
    return *n == 1 ? Code::One : Code::Other;
  }
  if (v.is_boolean()) return Code::Other;  // true is -1, false is 0.
  return Code::Unreadable;
}

std::optional<std::string> readText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "True" : "False");
  return std::nullopt;
}

LookupReply readParsed(const Json& root) {
  LookupReply reply;
  if (!root.is_object()) return reply;
  auto code = root.find("code");
  if (code == root.end()) return reply;
  switch (readCode(*code)) {
    case Code::Unreadable:
      return reply;
    case Code::Other:
      reply.outcome = LookupReply::Outcome::NotFound;
      return reply;
    case Code::One:
      break;
  }
  auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return reply;
  // Read into a copy of its own: a member that fails leaves the reply without any text.
  std::array<std::string, 8> texts;
  for (size_t i = 0; i < kReplyDataMembers.size(); ++i) {
    auto member = data->find(kReplyDataMembers[i]);
    if (member == data->end()) return reply;
    auto text = readText(*member);
    if (!text) return reply;
    texts[i] = std::move(*text);
  }
  reply.data = std::move(texts);
  reply.outcome = LookupReply::Outcome::Found;
  return reply;
}

}  // namespace

LookupReply ReadLookupReply(std::string_view body) {
  std::optional<Json> root;
  try {
    root = parse(UnescapeUnicode(RepairSlashes(body)));
  } catch (const UnescapeError&) {
  }
  if (!root) root = parse(std::string(body));
  if (!root) return LookupReply{};
  return readParsed(*root);
}
