// The fetch's handling of what a server sends: a loopback server plays the input as its
// whole answer and closes; the fetch ends with a result either way, within its limits, and
// accepts only an HTTP/1.0 or 1.1 reply whose header block is complete.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RawServer.h"
#include "exam/LookupFetch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  RawServer server({{input}});
  if (!server.listening()) return 0;
  FetchOptions options;
  options.connectTimeoutMs = 1000;
  options.stallTimeoutSeconds = 2;
  options.replyTimeoutMs = 3000;
  options.maxBodyBytes = 1 << 20;
  const FetchResult r = FetchLookup(
      "http://127.0.0.1:" + std::to_string(server.port()) + "/login/exam/123456", options);
  if (!r.ok && !r.body.empty()) __builtin_trap();
  if (r.ok) {
    const std::string_view in(input);
    if (r.body.size() > options.maxBodyBytes) __builtin_trap();
    if (in.substr(0, 9) != "HTTP/1.1 " && in.substr(0, 9) != "HTTP/1.0 ") __builtin_trap();
    if (in.find("\n\r\n") == std::string_view::npos && in.find("\n\n") == std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
