// Reading the exam service's lookup reply: from the raw body to found / not found /
// unreadable, with the eight exam texts of a found exam.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The data members in the order in which they are read and stored.
inline constexpr std::array<const char*, 8> kReplyDataMembers = {
    "exam_url",          "exam_name",          "exam_lock",   "exam_lock_on_key",
    "exam_lock_off_key", "exam_lock_password", "exam_ui_top", "exam_ui_bottom"};

struct LookupReply {
  enum class Outcome { Found, NotFound, Unreadable };
  Outcome outcome = Outcome::Unreadable;
  // For Found: the texts of kReplyDataMembers, in that order.
  std::array<std::string, 8> data;
};

// Repairs the body (slashes, then "\u" escapes) and reads it as JSON. When the repaired
// text cannot be read as JSON, the body as it came is tried before giving up: a standard
// JSON text decodes its own escapes. All eight members are read and checked before any is
// returned, so an unreadable reply yields nothing.
LookupReply ReadLookupReply(std::string_view body);
