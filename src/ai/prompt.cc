#include "ai/prompt.h"

namespace mixlore::ai {

std::string build_prompt(std::string_view song_title, std::string_view request_language) {
  std::string prompt = "You are a song suggestion engine for a DJ. The DJ just played: \"";
  prompt += song_title;
  prompt += "\".\n";
  prompt += "Suggest 20 harmonically compatible party tracks based on the Camelot wheel system.\n";
  prompt += "Include popular hits in the ";
  prompt += request_language;
  prompt += " language and worldwide hits.\n";
  prompt += "Your response MUST be ONLY a numbered list of 'Artist - Title'.\n";
  prompt +=
      "Do not write any other text, introduction, or explanation. Your entire response must "
      "start with '1.'.";
  return prompt;
}

std::string ai_error_text(std::string_view reason) {
  std::string text = "AI Error: Could not get suggestions.\nReason: ";
  text += reason;
  return text;
}

}  // namespace mixlore::ai
