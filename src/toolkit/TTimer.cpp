// TTimer over QTimer.
#include "toolkit/TTimer.h"

TTimer::TTimer(QObject* owner, int interval, bool enabled)
    : QObject(owner), m_interval(interval), m_enabled(enabled) {
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &TTimer::tick);
  Start();
}

void TTimer::Start() {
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
  if (OnTimer) OnTimer(this);
}
