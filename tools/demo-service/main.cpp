// The demo exam service: a login page, lookup replies written the way a typical service
// writes them (escaped slashes, \u escapes for Chinese text), a few exam pages, and
// switches that make the lookup misbehave. It is also the peer of the end-to-end tests,
// and it always stops by itself after its lifetime.
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Exam {
  std::string name;      // UTF-8
  std::string lock;      // "1" locks
  std::string onKey;     // lock-on marker
  std::string offKey;    // lock-off marker
  std::string password;  // exit password
  std::string uiTop;
  std::string uiBottom;
};

const std::map<std::string, Exam> kExams = {
    {"123456", {"期中考试（锁屏）", "1", "lock=on", "lock=off", "314159", "1", "1"}},
    {"234567", {"随堂测验（全屏）", "0", "", "", "271828", "0", "0"}},
    {"345678", {"模拟练习", "0", "lock=on", "lock=off", "161803", "1", "1"}},
};

struct Options {
  int port = 18080;
  int lookupStatus = 200;
  int lookupDelayMs = 0;
  bool lookupHang = false;
  int lifetimeSeconds = 3600;
  std::string logPath;
  // With both, the service answers over TLS (https) with this certificate chain and key.
  std::string tlsCert;
  std::string tlsKey;
  // Unattended cycling for long runs: this many lookups, each page moving on by itself.
  int cycle = 0;
};

// The code that failing lookups use: its lookup answers 500.
const char* kFailingCode = "500500";
std::atomic<int> g_cycled{0};

std::mutex g_logMutex;
std::atomic<bool> g_stopping{false};

// Non-ASCII as \u escapes of UTF-16 code units, slashes escaped, as such services do.
std::string jsonEscape(const std::string& s) {
  std::string out;
  size_t i = 0;
  auto hex4 = [&](unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '/') {
      out += "\\/";
      ++i;
    } else if (c < 0x20) {
      hex4(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      unsigned cp = 0;
      int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      cp = c & (0xFF >> (len + 1));
      for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      i += len;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        hex4(0xD800 + (cp >> 10));
        hex4(0xDC00 + (cp & 0x3FF));
      } else {
        hex4(cp);
      }
    }
  }
  return out;
}

std::string baseUrl(const Options& o) {
  return (o.tlsCert.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(o.port);
}

std::string lookupReply(const Options& o, const std::string& code) {
  auto it = kExams.find(code);
  if (it == kExams.end())
    return R"({"code":0,"msg":")" + jsonEscape("找不到考试") + R"(","data":null})";
  const Exam& e = it->second;
  auto field = [](const char* k, const std::string& v) {
    return std::string("\"") + k + "\":\"" + jsonEscape(v) + "\"";
  };
  return std::string("{\"code\":1,\"msg\":\"ok\",\"data\":{") +
         field("exam_url", baseUrl(o) + "/exam/" + code + "/paper") + "," +
         field("exam_name", e.name) + "," + field("exam_lock", e.lock) + "," +
         field("exam_lock_on_key", e.onKey) + "," + field("exam_lock_off_key", e.offKey) + "," +
         field("exam_lock_password", e.password) + "," + field("exam_ui_top", e.uiTop) + "," +
         field("exam_ui_bottom", e.uiBottom) + "}}";
}

const char* kLoginPage = R"(<!doctype html>
<html lang="zh"><head><meta charset="utf-8"><title>考试登录</title>
<style>body{font-family:sans-serif;margin:0;background:#f4f6f8}
main{max-width:420px;margin:80px auto;background:#fff;padding:32px;border:1px solid #ddd}
input{font-size:20px;width:100%;box-sizing:border-box;padding:8px;margin:12px 0}
button{font-size:18px;padding:8px 24px}</style></head>
<body><main><h1>考试登录</h1><p>请输入考试口令（六位数字）：</p>
<form id="f"><input id="code" name="code" autocomplete="off" autofocus>
<button type="submit">进入考试</button></form>
<p style="color:#888">演示考试：123456（锁屏）、234567（全屏）、345678（练习）</p></main>
<script>
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  location.href = '/login/exam/' + encodeURIComponent(document.getElementById('code').value.trim());
});
</script></body></html>)";

std::string examPage(const std::string& code, const Exam& e) {
  return "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>" + e.name +
         "</title><style>body{font-family:sans-serif;margin:40px}a{display:inline-block;"
         "margin:12px 24px 12px 0;font-size:18px}</style></head><body><h1 id=\"title\">" +
         e.name +
         "</h1><p>附件：<input type=\"file\" id=\"upload\"> 颜色：<input type=\"color\" "
         "id=\"colour\"></p><p>考试口令 " +
         code + "。第一题：1 + 1 = ?</p><input id=\"answer\" style=\"font-size:18px\"><p>" +
         (e.onKey.empty() ? "" : "<a id=\"lock-on\" href=\"?" + e.onKey + "\">开启锁屏</a>") +
         (e.offKey.empty() ? ""
                           : "<a id=\"lock-off\" href=\"?" + e.offKey + "\">交卷并退出锁屏</a>") +
         "</p></body></html>";
}

void logRequest(const Options& o, const httplib::Request& req) {
  if (o.logPath.empty()) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::ofstream log(o.logPath, std::ios::app);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string target = req.path;
  if (!req.params.empty()) {
    target += "?";
    bool first = true;
    for (const auto& [k, v] : req.params) {
      target += (first ? "" : "&") + k + (v.empty() ? "" : "=" + v);
      first = false;
    }
  }
  log << now << " " << req.method << " " << target
      << " ua=" << (req.has_header("User-Agent") ? "browser" : "none") << "\n";
}

int usage() {
  std::cerr << "usage: quorvex-demo-service [--port N] [--lookup-status N] [--lookup-delay-ms N]\n"
               "                            [--lookup-hang] [--lifetime-seconds N] [--log FILE]\n"
               "                            [--cycle N] [--tls-cert PEM --tls-key PEM]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--port" && (v = next())) {
      o.port = std::atoi(v);
    } else if (a == "--lookup-status" && (v = next())) {
      o.lookupStatus = std::atoi(v);
    } else if (a == "--lookup-delay-ms" && (v = next())) {
      o.lookupDelayMs = std::atoi(v);
    } else if (a == "--lookup-hang") {
      o.lookupHang = true;
    } else if (a == "--lifetime-seconds" && (v = next())) {
      o.lifetimeSeconds = std::atoi(v);
    } else if (a == "--cycle" && (v = next())) {
      o.cycle = std::atoi(v);
    } else if (a == "--tls-cert" && (v = next())) {
      o.tlsCert = v;
    } else if (a == "--tls-key" && (v = next())) {
      o.tlsKey = v;
    } else if (a == "--log" && (v = next())) {
      o.logPath = v;
    } else {
      return usage();
    }
  }

  if (o.tlsCert.empty() != o.tlsKey.empty()) return usage();
  std::unique_ptr<httplib::Server> tlsOrPlain;
  if (o.tlsCert.empty()) {
    tlsOrPlain = std::make_unique<httplib::Server>();
  } else {
    auto tls = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
    if (!tls->is_valid()) {
      std::cerr << "quorvex-demo-service: cannot use the certificate " << o.tlsCert << " and key "
                << o.tlsKey << "\n";
      return 1;
    }
    tlsOrPlain = std::move(tls);
  }
  httplib::Server& server = *tlsOrPlain;
  // The library's default (SO_REUSEPORT alone on Linux) leaves the connections it closed in
  // a TIME_WAIT that blocks the next server of the port, the tests' stand-ins among them.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  });
  server.set_logger([&o](const httplib::Request& req, const httplib::Response&) {
    if (req.path.rfind("/login/exam/", 0) != 0) logRequest(o, req);
  });
  server.set_pre_routing_handler([&o](const httplib::Request& req, httplib::Response&) {
    if (req.path.rfind("/login/exam/", 0) == 0 && req.method == "GET") {
      // Logged when the request arrives, so a stalled reply is still seen.
      logRequest(o, req);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/login"); });
  server.Get("/login", [&o](const httplib::Request&, httplib::Response& res) {
    std::string page = kLoginPage;
    const int n = g_cycled.load();
    if (n < o.cycle) {
      // Found, not found, failing, found without lock, in turn.
      static const char* const codes[] = {"123456", "999999", kFailingCode, "345678"};
      g_cycled.fetch_add(1);
      page += std::string("<script>setTimeout(function(){location.href='/login/exam/") +
              codes[n % 4] + "';},100);</script>";
    }
    res.set_content(page, "text/html; charset=utf-8");
  });
  server.Get(R"(/login/exam/(.*))", [&o](const httplib::Request& req, httplib::Response& res) {
    if (o.lookupHang) {
      for (int i = 0; i < o.lifetimeSeconds * 10 && !g_stopping; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      res.status = 503;
      return;
    }
    if (o.lookupDelayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(o.lookupDelayMs));
    res.status = req.matches[1] == kFailingCode ? 500 : o.lookupStatus;
    res.set_content(lookupReply(o, req.matches[1]), "application/json");
  });
  server.Get(R"(/exam/(\d+)/paper)", [&o](const httplib::Request& req, httplib::Response& res) {
    auto it = kExams.find(req.matches[1]);
    if (it == kExams.end()) {
      res.status = 404;
      return;
    }
    std::string page = examPage(it->first, it->second);
    if (o.cycle > 0) {
      // Lock on, lock off (with its notice), back to the login page.
      const std::string next = req.has_param("lock")
                                   ? (req.get_param_value("lock") == "on" ? "?lock=off" : "/login")
                                   : "?lock=on";
      page += "<script>setTimeout(function(){location.href='" + next + "';},100);</script>";
    }
    res.set_content(page, "text/html; charset=utf-8");
  });

  std::thread lifetime([&] {
    for (int i = 0; i < o.lifetimeSeconds * 10 && !g_stopping; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    g_stopping = true;
    server.stop();
  });
  if (!server.bind_to_port("127.0.0.1", o.port)) {
    std::cerr << "quorvex-demo-service: cannot listen on 127.0.0.1:" << o.port << "\n";
    g_stopping = true;
    lifetime.join();
    return 1;
  }
  std::cout << "quorvex-demo-service: listening on " << baseUrl(o) << "/login" << std::endl;
  server.listen_after_bind();
  g_stopping = true;
  lifetime.join();
  return 0;
}
