// FetchLookup on libcurl. What goes on the wire is pinned: the request line, Host (with a
// port only when the address names one), Connection: close, and nothing else; credentials
// in the address stay behind. What comes back must be HTTP/1.0 or 1.1 with a complete
// header block, status 200, within its size and time limits.
#include "exam/LookupFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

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

  // The reply's head, line by line: a status line, its fields, the blank line that ends
  // them; after an interim (1xx) response the next status line follows.
  enum class Head { StatusLine, Fields, Complete };
  Head head = Head::StatusLine;
  bool interim = false;
  bool badStatusLine = false;

  Clock::duration replyLimit{};
  bool connected = false;
  Clock::time_point deadline;
  bool overTime = false;
};

// "HTTP/1.1 200 OK": the version, a space, three digits, then a space or the line's end.
bool isHttp1StatusLine(std::string_view line) {
  if (line.size() < 12) return false;
  const std::string_view version = line.substr(0, 9);
  if (version != "HTTP/1.1 " && version != "HTTP/1.0 ") return false;
  for (std::size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return line.size() == 12 || line[12] == ' ' || line[12] == '\r' || line[12] == '\n';
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const size_t n = size * count;
  const std::string_view line(data, n);
  switch (t->head) {
    case Transfer::Head::StatusLine:
      if (!isHttp1StatusLine(line)) {
        t->badStatusLine = true;
        return 0;  // Ends the transfer with CURLE_WRITE_ERROR.
      }
      t->interim = line[9] == '1';
      t->head = Transfer::Head::Fields;
      break;
    case Transfer::Head::Fields:
      if (line == "\r\n" || line == "\n") {
        t->head = t->interim ? Transfer::Head::StatusLine : Transfer::Head::Complete;
      }
      break;
    case Transfer::Head::Complete:  // Trailers of a chunked body.
      break;
  }
  return n;
}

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

// Called once the connection stands, just before the request goes out: the reply's time
// runs from here.
int onConnected(void* userdata, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(userdata);
  t->connected = true;
  t->deadline = Clock::now() + t->replyLimit;
  return CURL_PREREQFUNC_OK;
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(userdata);
  if (t->cancel != nullptr && t->cancel->load()) return 1;
  if (t->connected && Clock::now() >= t->deadline) {
    t->overTime = true;
    return 1;
  }
  return 0;
}

// The address as it is requested: without user, password or fragment. Host is "host" or
// "host:port", the port only when the address itself names one.
bool requestTarget(const std::string& address, std::string& target, std::string& host,
                   std::string& error) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) {
    error = "out of memory";
    return false;
  }
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS);
      rc != CURLUE_OK) {
    error = std::string("bad address: ") + curl_url_strerror(rc);
    return false;
  }
  for (CURLUPart part :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    curl_url_set(url.get(), part, nullptr, 0);
  }
  char* name = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &name, 0) != CURLUE_OK || name == nullptr) {
    error = "the address names no host";
    return false;
  }
  CurlString nameOwner(name);
  host = std::string("Host: ") + name;
  char* port = nullptr;
  if (curl_url_get(url.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK && port != nullptr) {
    CurlString portOwner(port);
    host += std::string(":") + port;
  }
  char* whole = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK || whole == nullptr) {
    error = "bad address";
    return false;
  }
  CurlString wholeOwner(whole);
  target = whole;
  return true;
}

}  // namespace

FetchResult FetchLookup(const std::string& address, const FetchOptions& options,
                        const std::atomic<bool>* cancel) {
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  FetchResult result;
  std::string target;
  std::string host;
  if (!requestTarget(address, target, host, result.error)) return result;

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
  t.replyLimit = std::chrono::milliseconds(options.replyTimeoutMs);
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  // No proxy, whatever the environment says; a connection of its own, closed afterwards.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
  // The reply's own limit runs from the connection (onConnected); this whole-transfer limit
  // only backs it up and can never fall before it.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.connectTimeoutMs + options.replyTimeoutMs + 1000);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  // The peer's certificate and name are always checked. Its authorities are the system's,
  // or those of the file that SSL_CERT_FILE names, the account's own setting that every
  // OpenSSL client honours; it can only name what is trusted, never turn the check off.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
  }
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (t.overCap) {
      result.error = "the reply is larger than the limit";
    } else if (t.badStatusLine) {
      result.error = "the reply is not HTTP/1.0 or HTTP/1.1";
    } else if (t.overTime) {
      result.error = "the reply was not complete within its time limit";
    } else {
      result.error = curl_easy_strerror(rc);
    }
    return result;
  }
  if (t.head != Transfer::Head::Complete) {
    result.error = "the reply ends inside its header block";
    return result;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    result.error = "status " + std::to_string(status);
    char* location = nullptr;
    if (status >= 300 && status < 400 &&
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
      result.redirect = location;
    return result;
  }
  result.ok = true;
  result.body = std::move(t.body);
  return result;
}
