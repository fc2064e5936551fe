// A loopback TCP server that records each request's bytes and answers with scripted bytes:
// the peer for tests that pin what goes on the wire. It stops when destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawServer {
 public:
  struct Reply {
    std::string bytes;            // Sent once the request's head has arrived.
    int delayMs = 0;              // Before sending.
    bool hang = false;            // Never answer (until the server stops).
    int trickleMs = 0;            // Send byte by byte with this pause...
    std::size_t trickleFrom = 0;  // ...from this byte on; the bytes before go at once.
    bool endless = false;         // After the bytes, send filler until the peer goes away.
  };

  // One reply per accepted connection, in order; the last repeats. port 0: any free port.
  explicit RawServer(std::vector<Reply> replies, int port = 0);
  ~RawServer();

  bool listening() const { return m_fd >= 0; }
  int port() const { return m_port; }
  std::vector<std::string> requests() const;
  int connections() const { return m_connections; }

 private:
  void run();
  void serve(int fd, const Reply& reply);

  std::vector<Reply> m_replies;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// A listening socket whose backlog is full and which never accepts: connecting to it
// stays pending until the client gives up.
class BlackholeListener {
 public:
  BlackholeListener();
  ~BlackholeListener();
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::vector<int> m_fillers;
};
