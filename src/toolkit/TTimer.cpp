// TTimer over QTimer; the hold keeps the owed ticks in one list, in the order they came due.
#include "toolkit/TTimer.h"

#include <QPointer>
#include <vector>

namespace {
int g_holds = 0;
std::vector<QPointer<TTimer>> g_owed;
}  // namespace

TTimer::TTimer(QObject* owner, int interval, bool enabled)
    : QObject(owner), m_interval(interval), m_enabled(enabled) {
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &TTimer::tick);
  Start();
}

void TTimer::Start() {
  m_owed = false;
  if (m_enabled && m_interval > 0) {
    m_timer.start(m_interval);
  } else {
    m_timer.stop();
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  Start();
}

void TTimer::SetInterval(int interval) {
  if (interval == m_interval) return;
  m_interval = interval;
  Start();
}

void TTimer::tick() {
  if (g_holds > 0) {
    if (!m_owed) {
      m_owed = true;
      g_owed.emplace_back(this);
    }
    return;
  }
  if (OnTimer) OnTimer(this);
}

void TTimer::deliverOwed() {
  if (!m_owed) return;  // a count started afresh meanwhile
  m_owed = false;
  if (m_enabled) tick();
}

TTimer::TickHold::TickHold() { ++g_holds; }

void TTimer::TickHold::Drop() { m_drop = true; }

TTimer::TickHold::~TickHold() {
  if (--g_holds > 0) return;
  std::vector<QPointer<TTimer>> owed;
  owed.swap(g_owed);
  for (const QPointer<TTimer>& t : owed) {
    if (t.isNull()) continue;
    if (m_drop) {
      t->m_owed = false;
      continue;
    }
    QMetaObject::invokeMethod(
        t.data(),
        [t] {
          if (!t.isNull()) t->deliverOwed();
        },
        Qt::QueuedConnection);
  }
}
