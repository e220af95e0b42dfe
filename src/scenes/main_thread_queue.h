#pragma once
// Work that must run on the main thread (the window's thread under SDL): presenting a
// picture, dialogs, message boxes. The game thread calls Call(), which blocks until the
// main thread has run the request, as the original's blocking window messages did.
// While closing, pending and new requests are answered "cancelled" so nobody waits
// forever. In headless runs there is no second thread and requests run inline.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class cMainThreadQueue {
 public:
  enum class Result { Done, Cancelled };

  explicit cMainThreadQueue(bool inline_) : m_bInline(inline_) {}

  // Runs `work` on the main thread and waits for it.
  Result Call(std::function<void()> work);
  // Main thread: runs every queued request.
  void ServeAll();
  // Main thread: waits up to `timeoutMs` for a request (or a Wake), then serves.
  void WaitAndServe(int timeoutMs);
  // Wakes a main thread that waits in WaitAndServe.
  void Wake();
  // Answers every pending request "cancelled" and refuses new ones.
  void Cancel();
  bool Cancelled() const;

 private:
  struct Request {
    std::function<void()> work;
    bool done = false;
    bool cancelled = false;
  };
  bool m_bInline;
  mutable std::mutex m_Mutex;
  std::condition_variable m_RequestCv;
  std::condition_variable m_DoneCv;
  std::deque<std::shared_ptr<Request>> m_Queue;
  bool m_bCancelled = false;
  bool m_bWoken = false;
};
