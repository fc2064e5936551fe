// RawServer and BlackholeListener on plain POSIX sockets.
#include "RawServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {
int listenOn(int port, int backlog, int& boundPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  boundPort = ntohs(a.sin_port);
  return fd;
}
}  // namespace

RawServer::RawServer(std::vector<Reply> replies, int port) : m_replies(std::move(replies)) {
  m_fd = listenOn(port, 16, m_port);
  if (m_fd >= 0) m_thread = std::thread([this] { run(); });
}

RawServer::~RawServer() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void RawServer::run() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!m_stop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    const int n = m_connections++;
    const Reply& r = m_replies[std::min<size_t>(static_cast<size_t>(n), m_replies.size() - 1)];
    serve(c, r);
    ::close(c);
  }
}

void RawServer::serve(int fd, const Reply& reply) {
  std::string req;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (req.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    req.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(req);
  }
  auto sleepFor = [this](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  if (reply.hang) {
    sleepFor(30000);
    return;
  }
  sleepFor(reply.delayMs);
  if (reply.trickleMs > 0) {
    const std::size_t atOnce = std::min(reply.trickleFrom, reply.bytes.size());
    if (atOnce > 0 && ::send(fd, reply.bytes.data(), atOnce, MSG_NOSIGNAL) < 0) return;
    for (std::size_t i = atOnce; i < reply.bytes.size(); ++i) {
      if (m_stop || ::send(fd, &reply.bytes[i], 1, MSG_NOSIGNAL) != 1) return;
      sleepFor(reply.trickleMs);
    }
  } else {
    ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
  }
  if (reply.endless) {
    // Until the peer closes (the send fails), the server stops, or half a minute is up.
    const std::string filler(64 * 1024, 'x');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if ((p.revents & (POLLERR | POLLHUP)) != 0) break;
      if (::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN && errno != EWOULDBLOCK) {
        break;
      }
    }
  }
  ::shutdown(fd, SHUT_WR);
}

BlackholeListener::BlackholeListener() {
  m_fd = listenOn(0, 0, m_port);
  // Fill the accept queue so that further connection attempts get no answer at all.
  for (int i = 0; i < 4; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    m_fillers.push_back(c);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

BlackholeListener::~BlackholeListener() {
  for (int c : m_fillers) ::close(c);
  if (m_fd >= 0) ::close(m_fd);
}
