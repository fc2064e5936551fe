// The software rasterisers' renderer strings, matched without regard to case.
#include "app/SoftwareRenderer.h"

#include <algorithm>
#include <cctype>
#include <string>

bool IsSoftwareRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find_first_not_of(" \t") == std::string::npos) return true;
  for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader",
                               "lavapipe", "basic render driver", "gdi generic"}) {
    if (lower.find(software) != std::string::npos) return true;
  }
  return false;
}
