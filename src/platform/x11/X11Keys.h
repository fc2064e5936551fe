// The virtual keys that the X11 layer knows, with their X keysyms.
#pragma once

#include <cstdint>
#include <vector>

struct VkKeysym {
  int vk;
  std::uint32_t keysyms[2];  // 0 where a key has only one.
};

// Every key that the filter may be asked about; a key without a keysym is never grabbed.
const std::vector<VkKeysym>& X11KeyTable();

inline constexpr std::uint32_t kKeysymAltL = 0xffe9;
inline constexpr std::uint32_t kKeysymAltR = 0xffea;
inline constexpr std::uint32_t kKeysymControlL = 0xffe3;
inline constexpr std::uint32_t kKeysymControlR = 0xffe4;
