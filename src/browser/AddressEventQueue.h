// Hands address-changed events to the GUI thread: posted from any thread, delivered one at a
// time in the order reported, never re-entrantly, and held back while the handler of an
// earlier event has work outstanding (the lookup's fetch). An event carries no text: the
// handler reads the address it needs when it runs, so a flood of reports costs a counter.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <mutex>

class AddressEventQueue : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void()>;

  explicit AddressEventQueue(QObject* parent = nullptr);

  // Thread-safe: one more event, delivered later on the thread that owns this object.
  void Post();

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
    bool Held() const { return !m_queue.isNull(); }

   private:
    friend class AddressEventQueue;
    explicit Hold(AddressEventQueue* q);
    QPointer<AddressEventQueue> m_queue;
  };
  Hold HoldDelivery();

  std::uint64_t Pending() const;

 private:
  void scheduleDispatch();
  void dispatch();

  mutable std::mutex m_mutex;
  std::uint64_t m_pending = 0;
  bool m_delivering = false;
  int m_holds = 0;
  bool m_scheduled = false;
};
