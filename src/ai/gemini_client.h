// A small client for Google's Gemini REST API, used in four steps:
//
//   GeminiClient client;
//   client.configure(api_key);
//   GenerativeModel model = client.model("gemini-2.5-flash-lite");
//   std::string answer = model.generate_content(prompt).text();
//
// Every step reports failure by throwing AiError, whose text is fit to show
// the DJ. The API key travels only in the `x-goog-api-key` request header; it
// is never put into a URL, an error text or any output.
//
// Threads: a client, its models and their answers are plain values that
// nothing else shares. One request uses one curl handle of its own, so
// requests on different threads run side by side.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace mixlore::ai {

// The service every request of the program goes to.
inline constexpr std::string_view GEMINI_SERVICE_URL = "https://generativelanguage.googleapis.com";

// How long a request may take to connect, and to finish altogether.
struct GeminiTimeouts {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds overall{60'000};
};

// A failed step; what() says why in plain English.
class AiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer to one request.
class GenerateContentResponse {
 public:
  // The text of the first candidate's parts joined, thoughts left out.
  // Throws AiError when the answer holds no text part, naming the block
  // reason of the prompt or the finish reason of the candidate.
  const std::string& text() const;

 private:
  friend class GenerativeModel;
  GenerateContentResponse(std::optional<std::string> text, std::string no_text_reason)
      : text_(std::move(text)), no_text_reason_(std::move(no_text_reason)) {}

  std::optional<std::string> text_;
  std::string no_text_reason_;  // Used only when there is no text.
};

// One model of the service, bound to the key the client held when the
// model was made.
class GenerativeModel {
 public:
  const std::string& name() const { return name_; }

  // Sends `prompt` as the one user turn and waits for the answer. Throws
  // AiError when the request fails: the transfer's own error (refused
  // connection, time-out, unknown host), "<status> <service's message>" for
  // an HTTP error status, or a note that the answer is not valid JSON.
  GenerateContentResponse generate_content(std::string_view prompt) const;

 private:
  friend class GeminiClient;
  GenerativeModel(std::string name, std::string url, std::string api_key, GeminiTimeouts timeouts)
      : name_(std::move(name)),
        url_(std::move(url)),
        api_key_(std::move(api_key)),
        timeouts_(timeouts) {}

  std::string name_;
  std::string url_;
  std::string api_key_;
  GeminiTimeouts timeouts_;
};

class GeminiClient {
 public:
  // `service_url` is the scheme and host (and port) without a trailing
  // slash. Only tests pass anything but the default.
  explicit GeminiClient(std::string service_url = std::string(GEMINI_SERVICE_URL),
                        GeminiTimeouts timeouts = {});

  // Sets the key for the models made from now on. Throws AiError when the
  // key is empty or holds characters that cannot go into a header.
  void configure(std::string api_key);

  // The model called `name` ("gemini-2.5-flash-lite"; a leading "models/"
  // is accepted). Throws AiError when no key was configured or the name is
  // not a plain model name.
  GenerativeModel model(std::string_view name) const;

 private:
  std::string service_url_;
  GeminiTimeouts timeouts_;
  std::string api_key_;
};

}  // namespace mixlore::ai
