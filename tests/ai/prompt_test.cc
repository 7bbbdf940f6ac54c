#include "ai/prompt.h"

#include <gtest/gtest.h>

namespace mixlore::ai {
namespace {

TEST(PromptTest, FiveLinesWithTitleAndLanguageAsGiven) {
  EXPECT_EQ(build_prompt("Nova \"Lights\" {x} $y", "En-us"),
            "You are a song suggestion engine for a DJ. The DJ just played: "
            "\"Nova \"Lights\" {x} $y\".\n"
            "Suggest 20 harmonically compatible party tracks based on the Camelot wheel system.\n"
            "Include popular hits in the En-us language and worldwide hits.\n"
            "Your response MUST be ONLY a numbered list of 'Artist - Title'.\n"
            "Do not write any other text, introduction, or explanation. Your entire response "
            "must start with '1.'.");
}

TEST(PromptTest, ErrorTextKeepsAnEmptyReason) {
  EXPECT_EQ(ai_error_text("429 quota"), "AI Error: Could not get suggestions.\nReason: 429 quota");
  EXPECT_EQ(ai_error_text(""), "AI Error: Could not get suggestions.\nReason: ");
}

}  // namespace
}  // namespace mixlore::ai
