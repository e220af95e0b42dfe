/*
 * Hands closures from the game thread to the main thread under one mutex. Call queues a shared
 * Request and sleeps on m_DoneCv. The main thread pops and runs requests in ServeAll, either
 * directly or after WaitAndServe's timed wait on m_RequestCv, and marks each one done. Cancel sets
 * the flag, marks queued requests cancelled and wakes both sides; from then on Call returns
 * Cancelled at once.
 */
#include "scenes/main_thread_queue.h"

#include <chrono>

cMainThreadQueue::Result cMainThreadQueue::Call(std::function<void()> work) {
  // Inline mode runs the work on the caller's own thread.
  if (m_bInline) {
    if (Cancelled()) return Result::Cancelled;
    work();
    return Result::Done;
  }
  // The shared pointer keeps the request alive for the waiting caller after Cancel clears the
  // queue.
  auto req = std::make_shared<Request>();
  req->work = std::move(work);
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_bCancelled) return Result::Cancelled;
  m_Queue.push_back(req);
  m_RequestCv.notify_all();
  m_DoneCv.wait(lock, [&] { return req->done || req->cancelled; });
  return req->done ? Result::Done : Result::Cancelled;
}

void cMainThreadQueue::ServeAll() {
  for (;;) {
    std::shared_ptr<Request> req;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_Queue.empty()) return;
      req = m_Queue.front();
      m_Queue.pop_front();
    }
    // The work runs outside the lock, so it may take time or call Cancelled() without blocking the
    // queue.
    req->work();
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      req->done = true;
    }
    m_DoneCv.notify_all();
  }
}

void cMainThreadQueue::WaitAndServe(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_RequestCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return !m_Queue.empty() || m_bWoken || m_bCancelled; });
    // One Wake is used up by one wait.
    m_bWoken = false;
  }
  ServeAll();
}

void cMainThreadQueue::Wake() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bWoken = true;
  m_RequestCv.notify_all();
}

void cMainThreadQueue::Cancel() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bCancelled = true;
    for (auto& req : m_Queue) req->cancelled = true;
    m_Queue.clear();
  }
  m_DoneCv.notify_all();
  m_RequestCv.notify_all();
}

bool cMainThreadQueue::Cancelled() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_bCancelled;
}
