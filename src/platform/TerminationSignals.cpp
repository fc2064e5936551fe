// POSIX: a self-pipe; the signal handler only writes a byte and the GUI thread turns it into
// close().
#include "platform/TerminationSignals.h"

#ifdef _WIN32
void WatchTerminationSignals(QWidget*) {}
#else

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

#include "platform/Journal.h"

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int) {
  const char b = 1;
  [[maybe_unused]] ssize_t n = ::write(g_fds[0], &b, 1);
}
}  // namespace

void WatchTerminationSignals(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) return;
  auto* notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char buf[16];
    while (::read(g_fds[1], buf, sizeof buf) > 0) {
    }
    JournalNote("exit: a termination signal asked the client to close");
    if (!target.isNull()) target->close();
  });
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}
#endif
