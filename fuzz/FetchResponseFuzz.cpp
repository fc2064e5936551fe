// The fetch's handling of what a server sends: a loopback server plays the input as its
// whole answer and closes; the fetch ends with a result either way, within its limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RawServer.h"
#include "exam/LookupFetch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RawServer server({{std::string(reinterpret_cast<const char*>(data), size)}});
  if (!server.listening()) return 0;
  FetchOptions options;
  options.connectTimeoutMs = 1000;
  options.stallTimeoutSeconds = 2;
  options.maxBodyBytes = 1 << 20;
  const FetchResult r = FetchLookup(
      "http://127.0.0.1:" + std::to_string(server.port()) + "/login/exam/123456", options);
  if (r.ok && r.body.size() > options.maxBodyBytes) __builtin_trap();
  if (!r.ok && !r.body.empty()) __builtin_trap();
  return 0;
}
