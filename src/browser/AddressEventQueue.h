// Hands address-changed events to the GUI thread: queued from any thread, delivered one at
// a time in the order reported, never re-entrantly, and held back while the handler of an
// earlier event has work outstanding (the lookup's fetch).
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AddressEventQueue : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const std::string& address)>;

  explicit AddressEventQueue(QObject* parent = nullptr);

  // Thread-safe. The event is delivered later on the thread that owns this object.
  void Post(std::string address);

  Handler OnEvent;

  // While a Hold lives, no further event is delivered. Dropping it (on the GUI thread)
  // resumes delivery with the next event in order.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : m_queue(other.m_queue) { other.m_queue = nullptr; }
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        Release();
        m_queue = other.m_queue;
        other.m_queue = nullptr;
      }
      return *this;
    }
    ~Hold();
    void Release();

   private:
    friend class AddressEventQueue;
    explicit Hold(AddressEventQueue* q);
    QPointer<AddressEventQueue> m_queue;
  };
  Hold HoldDelivery();

  std::size_t Pending() const;

 private:
  void scheduleDispatch();
  void dispatch();

  mutable std::mutex m_mutex;
  std::deque<std::string> m_events;
  bool m_delivering = false;
  int m_holds = 0;
  bool m_scheduled = false;
};
