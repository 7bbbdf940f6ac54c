#include "ai/gemini_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace mixlore::ai {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

// A key no message would contain by chance.
constexpr std::string_view API_KEY = "AIzaTEST-7f3e9c1b-do-not-show";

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
FakeGemini::Handler answer(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json");
  };
}

std::string text_answer(const json& parts) {
  return json{{"candidates",
               {{{"content", {{"role", "model"}, {"parts", parts}}}, {"finishReason", "STOP"}}}}}
      .dump();
}

class GeminiClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy from the environment must not come between us and the fake.
#if defined(_WIN32)
    _putenv_s("NO_PROXY", "127.0.0.1");
#else
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
#endif
  }

  static GenerativeModel model_at(const std::string& url, GeminiTimeouts timeouts = {}) {
    GeminiClient client(url, timeouts);
    client.configure(std::string(API_KEY));
    return client.model("gemini-2.5-flash-lite");
  }

  // The error text of whichever step fails first, or "" when none fails.
  static std::string error_of(const GenerativeModel& model, std::string_view prompt = "Hi") {
    try {
      model.generate_content(prompt).text();
    } catch (const AiError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(GeminiClientTest, SendsThePromptAsJsonAndTheKeyOnlyInItsHeader) {
  FakeGemini service(answer(200, text_answer({{{"text", "ok"}}})));
  const std::string prompt = "Nova \"Lights\" \\ {x}\nÄ – 夜";
  GeminiClient client(service.url());
  client.configure(std::string(API_KEY));
  for (std::string_view name : {"gemini-2.5-flash-lite", "models/gemini-2.5-flash-lite"}) {
    EXPECT_EQ(client.model(name).generate_content(prompt).text(), "ok");
  }

  std::vector<Received> received = service.received();
  ASSERT_EQ(received.size(), 2u);
  for (const Received& r : received) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1beta/models/gemini-2.5-flash-lite:generateContent");
    EXPECT_EQ(r.target, r.path);  // No query string at all.
    EXPECT_EQ(r.query_params, 0u);
    EXPECT_EQ(r.api_key, API_KEY);
    EXPECT_EQ(r.content_type, "application/json");
    EXPECT_EQ(json::parse(r.body, nullptr, false),
              json({{"contents", {{{"role", "user"}, {"parts", {{{"text", prompt}}}}}}}}));
    EXPECT_THAT(r.body, Not(HasSubstr(API_KEY)));
  }
}

TEST_F(GeminiClientTest, IllFormedUtf8InThePromptIsReplacedNotRefused) {
  FakeGemini service(answer(200, text_answer({{{"text", "ok"}}})));
  EXPECT_EQ(model_at(service.url()).generate_content("A\xFF B").text(), "ok");
  std::vector<Received> received = service.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(json::parse(received[0].body)["contents"][0]["parts"][0]["text"], "A\uFFFD B");
}

TEST_F(GeminiClientTest, TextJoinsTheTextPartsOfTheFirstCandidate) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"two parts", text_answer({{{"text", "1. A - B\n"}}, {{"text", "2. C - D"}}}),
       "1. A - B\n2. C - D"},
      {"final line feed kept", text_answer({{{"text", "1. A - B\n"}}}), "1. A - B\n"},
      {"thoughts skipped",
       text_answer({{{"text", "Let me think."}, {"thought", true}}, {{"text", "1. A - B"}}}),
       "1. A - B"},
      {"parts without text skipped",
       text_answer({{{"inlineData", {{"mimeType", "image/png"}, {"data", "AA=="}}}},
                    {{"text", "1. A - B"}}}),
       "1. A - B"},
      {"later candidates ignored",
       json{{"candidates",
             {{{"content", {{"parts", {{{"text", "first"}}}}}}},
              {{"content", {{"parts", {{{"text", "second"}}}}}}}}}}
           .dump(),
       "first"},
  };
  for (const Case& c : cases) {
    FakeGemini service(answer(200, c.body));
    EXPECT_EQ(model_at(service.url()).generate_content("Hi").text(), c.text) << c.name;
  }
}

TEST_F(GeminiClientTest, FailuresSayWhyAndNeverShowTheKey) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"bad key", 400,
       R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",
           "status":"INVALID_ARGUMENT","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",
           "reason":"API_KEY_INVALID","domain":"googleapis.com"}]}})",
       "400 API key not valid. Please pass a valid API key."},
      {"quota", 429,
       R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan and billing details.",
           "status":"RESOURCE_EXHAUSTED","details":[{"@type":"type.googleapis.com/google.rpc.RetryInfo",
           "retryDelay":"26s"}]}})",
       "429 You exceeded your current quota, please check your plan and billing details."},
      {"server error", 500,
       R"({"error":{"code":500,"message":"An internal error has occurred.","status":"INTERNAL"}})",
       "500 An internal error has occurred."},
      {"error page that is not JSON", 503, "<html><body>Unavailable</body></html>",
       "503 Service Unavailable"},
      {"error object without message", 404, R"({"error":{"code":404}})", "404 Not Found"},
      {"message that echoes the key", 400,
       R"({"error":{"code":400,"message":"Key AIzaTEST-7f3e9c1b-do-not-show is not valid."}})",
       "400 Key [API key] is not valid."},
      {"malformed JSON", 200, R"({"candidates": [{"content": )", "The answer is not valid JSON."},
      {"blocked prompt", 200,
       R"({"promptFeedback":{"blockReason":"SAFETY","safetyRatings":[]},"usageMetadata":{}})",
       "The request was blocked (reason: SAFETY)."},
      {"no candidates and no reason", 200, R"({"usageMetadata":{"promptTokenCount":5}})",
       "The answer holds no text (no candidates)."},
      {"blocked answer", 200, R"({"candidates":[{"finishReason":"SAFETY","index":0}]})",
       "The answer holds no text (finish reason: SAFETY)."},
      {"content without parts", 200,
       R"({"candidates":[{"content":{"role":"model"},"finishReason":"MAX_TOKENS"}]})",
       "The answer holds no text (finish reason: MAX_TOKENS)."},
      {"thoughts only", 200,
       R"({"candidates":[{"content":{"parts":[{"text":"Hm.","thought":true}]},
           "finishReason":"STOP"}]})",
       "The answer holds no text (finish reason: STOP)."},
      {"JSON that is not an object", 200, "[1, 2]", "The answer holds no text (no candidates)."},
  };
  for (const Case& c : cases) {
    FakeGemini service(answer(c.status, c.body));
    std::string error = error_of(model_at(service.url()));
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_THAT(error, Not(HasSubstr(API_KEY))) << c.name;
  }
}

TEST_F(GeminiClientTest, AServiceThatNeverAnswersTimesOut) {
  FakeGemini service([&service](const httplib::Request&, httplib::Response& response) {
    service.wait_until([] { return false; }, std::chrono::seconds(10));
    response.set_content(text_answer({{{"text", "too late"}}}), "application/json");
  });
  auto start = std::chrono::steady_clock::now();
  std::string error =
      error_of(model_at(service.url(), {.connect = std::chrono::milliseconds(300),
                                        .overall = std::chrono::milliseconds(300)}));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_THAT(error, HasSubstr("timed out"));
  EXPECT_THAT(error, Not(HasSubstr(API_KEY)));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(GeminiClientTest, ARefusedConnectionFails) {
  std::string url;
  {
    FakeGemini gone(answer(200, "{}"));
    url = gone.url();
  }  // Nothing listens on that port any more.
  std::string error = error_of(model_at(url));
  EXPECT_THAT(error, HasSubstr("connect"));
  EXPECT_THAT(error, Not(HasSubstr(API_KEY)));
}

TEST_F(GeminiClientTest, TwoRequestsInFlightAtOnce) {
  // Each request is answered only once both have arrived.
  std::atomic<int> saw_both{0};
  FakeGemini service([&](const httplib::Request& request, httplib::Response& response) {
    if (service.wait_until([&] { return service.arrived() == 2; }, std::chrono::seconds(5))) {
      ++saw_both;
    }
    auto prompt = json::parse(request.body)["contents"][0]["parts"][0]["text"].get<std::string>();
    response.set_content(text_answer({{{"text", "answer to " + prompt}}}), "application/json");
  });
  std::string answers[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      answers[i] = model_at(service.url()).generate_content("prompt " + std::to_string(i)).text();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answers[0], "answer to prompt 0");
  EXPECT_EQ(answers[1], "answer to prompt 1");
  EXPECT_EQ(saw_both, 2);
}

TEST_F(GeminiClientTest, RefusesBadKeysAndModelNamesBeforeSending) {
  GeminiClient client("http://127.0.0.1:9");
  auto message_of = [](const std::function<void()>& step) -> std::string {
    try {
      step();
    } catch (const AiError& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(message_of([&] { client.model("gemini-2.5-flash-lite"); }),
            "No API key is configured.");
  EXPECT_EQ(message_of([&] { client.configure(""); }), "The API key is empty.");
  std::string error = message_of([&] { client.configure(std::string(API_KEY) + "\r\nX-Evil: 1"); });
  EXPECT_EQ(error, "The API key holds characters that cannot be sent.");
  client.configure(std::string(API_KEY));
  for (std::string_view name : {"", "models/", "../v1/files", "gemini?key=1", "a b"}) {
    EXPECT_THAT(message_of([&] { client.model(name); }), HasSubstr("is not a model name")) << name;
  }
}

}  // namespace
}  // namespace mixlore::ai
