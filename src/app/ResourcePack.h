// Tells a usable engine resource pack from a file that only has the name: the engine maps
// its packs without checking them and dies on one that is empty or cut short.
#pragma once

#include <string>
#include <string_view>

// True when bytes hold a resource pack of a version the engine reads (4 or 5) whose header
// and entry table lie within the bytes and whose resources end inside them.
bool IsResourcePack(std::string_view bytes);

// The same for a file; false when it cannot be read or is not a regular file.
bool IsResourcePackFile(const std::string& path);
