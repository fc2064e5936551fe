// FetchLookup on libcurl. What goes on the wire is pinned: the request line, Host (with a
// port only when the address names one), Connection: close, and nothing else.
#include "exam/LookupFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

struct Transfer {
  std::string body;
  std::size_t maxBody = 0;
  bool overCap = false;
  const std::atomic<bool>* cancel = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const size_t n = size * count;
  if (t->body.size() + n > t->maxBody) {
    t->overCap = true;
    return 0;  // Ends the transfer with CURLE_WRITE_ERROR.
  }
  t->body.append(data, n);
  return n;
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(userdata);
  return (t->cancel != nullptr && t->cancel->load()) ? 1 : 0;
}

// "host" or "host:port", the port only when the address itself names one.
bool hostHeader(const std::string& address, std::string& header, std::string& error) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) {
    error = "out of memory";
    return false;
  }
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK) {
    error = std::string("bad address: ") + curl_url_strerror(rc);
    return false;
  }
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
    error = "the address names no host";
    return false;
  }
  CurlString hostOwner(host);
  header = std::string("Host: ") + host;
  char* port = nullptr;
  if (curl_url_get(url.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK && port != nullptr) {
    CurlString portOwner(port);
    header += std::string(":") + port;
  }
  return true;
}

}  // namespace

FetchResult FetchLookup(const std::string& address, const FetchOptions& options,
                        const std::atomic<bool>* cancel) {
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  FetchResult result;
  std::string host;
  if (!hostHeader(address, host, result.error)) return result;

  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "cannot create a transfer";
    return result;
  }
  std::unique_ptr<curl_slist, CurlSlistDeleter> headers;
  for (const std::string& h : {host, std::string("Connection: close"), std::string("Accept:")}) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (next == nullptr) {
      result.error = "out of memory";
      return result;
    }
    headers.release();
    headers.reset(next);
  }

  Transfer t;
  t.maxBody = options.maxBodyBytes;
  t.cancel = cancel;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // No proxy, whatever the environment says; a connection of its own, closed afterwards.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    result.error = t.overCap ? "the reply is larger than the limit" : curl_easy_strerror(rc);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    result.error = "status " + std::to_string(status);
    return result;
  }
  result.ok = true;
  result.body = std::move(t.body);
  return result;
}
