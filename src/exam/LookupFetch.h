// The lookup's HTTP GET: one fresh connection, a bare request, only status 200 accepted.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct FetchOptions {
  long connectTimeoutMs = 3000;
  // A reply that makes no progress for this long ends the fetch as failed.
  long stallTimeoutSeconds = 10;
  // A reply that is not complete this long after the connection stands ends the fetch as
  // failed, however steadily it arrives.
  long replyTimeoutMs = 20000;
  std::size_t maxBodyBytes = 16u * 1024u * 1024u;
};

struct FetchResult {
  bool ok = false;
  std::string body;   // The body's bytes, when ok.
  std::string error;  // Why it failed; never shown to the candidate.
  // Where a redirect (status 3xx), which is never followed, pointed, as an absolute address.
  std::string redirect;
};

// Fetches address. Blocking: run it beside the GUI thread. Setting *cancel ends it early as
// failed. Thread-safe; needs no global state beyond curl's one-time initialisation.
FetchResult FetchLookup(const std::string& address, const FetchOptions& options = {},
                        const std::atomic<bool>* cancel = nullptr);
