// A timer with the toolkit's rules: created running, Enabled and Interval that change
// nothing when set to the value they have, and restart the count when they change.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
  Q_OBJECT

 public:
  explicit TTimer(QObject* owner, int interval = 1000, bool enabled = true);

  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  int Interval() const { return m_interval; }
  void SetInterval(int interval);

  // Called on every tick with this timer as the sender.
  std::function<void(QObject* sender)> OnTimer;

  // Starts the count afresh with the current interval, if the timer is enabled. Used when
  // the timer is created, so that its first count begins at the end of its owner's creation.
  void Start();

 private:
  void tick();

  QTimer m_timer;
  int m_interval;
  bool m_enabled;
};
