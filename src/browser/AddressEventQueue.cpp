// AddressEventQueue: a counter of undelivered events, drained by queued calls on the
// owner's thread.
#include "browser/AddressEventQueue.h"

#include <QMetaObject>

AddressEventQueue::Hold::Hold(AddressEventQueue* q) : m_queue(q) {}

AddressEventQueue::Hold::~Hold() { Release(); }

void AddressEventQueue::Hold::Release() {
  if (m_queue.isNull()) return;
  AddressEventQueue* q = m_queue.data();
  m_queue = nullptr;
  q->m_holds -= 1;
  if (q->m_holds == 0) q->scheduleDispatch();
}

AddressEventQueue::AddressEventQueue(QObject* parent) : QObject(parent) {}

AddressEventQueue::Hold AddressEventQueue::HoldDelivery() {
  m_holds += 1;
  return Hold(this);
}

std::uint64_t AddressEventQueue::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending;
}

void AddressEventQueue::Post() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending += 1;
  }
  scheduleDispatch();
}

void AddressEventQueue::scheduleDispatch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_scheduled) return;
    m_scheduled = true;
  }
  QMetaObject::invokeMethod(this, &AddressEventQueue::dispatch, Qt::QueuedConnection);
}

void AddressEventQueue::dispatch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scheduled = false;
  }
  // Runs on the owner's thread only. A nested event loop (a modal box inside the handler)
  // may call this again: m_delivering keeps that from delivering the next event early.
  if (m_delivering || m_holds > 0) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending == 0) return;
    m_pending -= 1;
  }
  m_delivering = true;
  struct Reset {
    AddressEventQueue* q;
    // Continue with the next event, unless the handler took a hold.
    ~Reset() {
      q->m_delivering = false;
      if (q->m_holds == 0 && q->Pending() > 0) q->scheduleDispatch();
    }
  } reset{this};
  if (OnEvent) OnEvent();
}
