// The words of an AI request and of its failure, as the model and the DJ
// see them.
#pragma once

#include <string>
#include <string_view>

namespace mixlore::ai {

// The model that answers every request.
inline constexpr std::string_view MODEL_NAME = "gemini-2.5-flash-lite";

// The request for twenty tracks to follow `song_title`, with popular hits in
// `request_language`. Both are inserted as they are, without escaping.
std::string build_prompt(std::string_view song_title, std::string_view request_language);

// The two-line text shown in place of an answer when a request failed;
// `reason` is the failure's own text (it may be empty).
std::string ai_error_text(std::string_view reason);

}  // namespace mixlore::ai
