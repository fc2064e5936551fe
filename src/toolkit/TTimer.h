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

  // While a TickHold lives, no timer's tick is handled, not even in a loop that a modal box
  // runs meanwhile: a timer that comes due keeps one tick owed (a count started afresh
  // drops it). When the last hold ends, each owed tick follows from the event loop, in the
  // order the timers came due, if its timer is still enabled by then; Drop() forgets them.
  class TickHold {
   public:
    TickHold();
    ~TickHold();
    TickHold(const TickHold&) = delete;
    TickHold& operator=(const TickHold&) = delete;
    void Drop();

   private:
    bool m_drop = false;
  };

 private:
  void tick();
  void deliverOwed();

  QTimer m_timer;
  int m_interval;
  bool m_enabled;
  bool m_owed = false;
};
