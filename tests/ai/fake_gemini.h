// A fake Gemini service on the loopback, for tests of the client and of
// the window's AI requests.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mixlore::ai {

// What the service saw of one request.
struct Received {
  std::string method;
  std::string target;  // Path and query, as sent.
  std::string path;
  std::size_t query_params = 0;
  std::string api_key;
  std::string content_type;
  std::string body;
};

// A fake Gemini service on the loopback. Every request is recorded and then
// answered by `handler`, on a thread of the server. Handlers that wait should
// use wait_until(), which the destructor cuts short so the server stops at once.
class FakeGemini {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit FakeGemini(Handler handler) : handler_(std::move(handler)) {
    server_.set_keep_alive_max_count(1);
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      handler_(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~FakeGemini() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Waits until `done` holds (checked under the service's lock whenever a
  // request arrives), the service stops, or `limit` passes. True if `done`.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return stopping_ || done(); });
    return done();
  }

  std::size_t arrived() const { return arrived_; }  // Only under wait_until().

 private:
  void record(const httplib::Request& request) {
    {
      std::lock_guard lock(mutex_);
      received_.push_back({request.method, request.target, request.path, request.params.size(),
                           request.get_header_value("x-goog-api-key"),
                           request.get_header_value("Content-Type"), request.body});
      ++arrived_;
    }
    changed_.notify_all();
  }

  Handler handler_;
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;           // Guarded by mutex_.
  std::size_t arrived_ = 0;         // Guarded by mutex_.
  std::vector<Received> received_;  // Guarded by mutex_.
};

// An answer handler that sends `body` as JSON with `status`.
inline FakeGemini::Handler answer(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json");
  };
}

// A normal answer whose first candidate holds `parts`.
inline std::string text_answer(const nlohmann::json& parts) {
  return nlohmann::json{
      {"candidates",
       {{{"content", {{"role", "model"}, {"parts", parts}}}, {"finishReason", "STOP"}}}}}
      .dump();
}

// A proxy from the environment must not come between the client and the
// fake service.
inline void bypass_proxies_for_loopback() {
#if defined(_WIN32)
  _putenv_s("NO_PROXY", "127.0.0.1");
#else
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
#endif
}

}  // namespace mixlore::ai
