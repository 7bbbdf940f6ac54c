// Bytes of the DJ software's log: the keywords the watcher takes from a
// line, and the lines the watcher cuts from the bytes however they arrive.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "live/keywords.h"
#include "live/log_watcher.h"
#include "text/text.h"

namespace {

namespace text = mixlore::text;
using mixlore::fuzz::require;
using mixlore::live::LineSplitter;
using mixlore::live::MAX_LOG_LINE;

bool is_keyword_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool all_digits(std::string_view word) {
  return word.find_first_not_of("0123456789") == std::string_view::npos;
}

// The keywords of one line as the watcher computes them: undecodable bytes
// dropped first.
void check_keywords(std::string_view bytes) {
  std::string line = text::decode_utf8_lossy(bytes);
  require(text::is_valid_utf8(line), "lossy decoding gives valid UTF-8");
  std::string keywords = mixlore::live::keywords_for_log_line(line);
  if (keywords.empty()) return;
  require(line.find(mixlore::live::LOADED_TRACK_PHRASE) != std::string::npos,
          "keywords come only from a line about a loaded track");
  // One or two words of a-z and 0-9, joined by one space; words longer than
  // two characters, or else all of two; none all digits.
  std::vector<std::string_view> words;
  std::string_view rest = keywords;
  for (std::size_t space; (space = rest.find(' ')) != std::string_view::npos;) {
    words.push_back(rest.substr(0, space));
    rest.remove_prefix(space + 1);
  }
  words.push_back(rest);
  require(words.size() <= 2, "at most two keywords");
  for (std::string_view word : words) {
    require(!word.empty(), "keywords are joined by one space");
    for (char c : word) require(is_keyword_char(c), "a keyword is made of a-z and 0-9");
    require(!all_digits(word), "no keyword is all digits");
    require(word.size() >= 2, "a keyword is longer than one character");
    require((word.size() == 2) == (words[0].size() == 2),
            "two-character keywords only when no longer word is found");
  }
}

// Takes every complete line.
std::vector<std::string> take_lines(LineSplitter& splitter) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = splitter.next_line()) lines.push_back(std::move(*line));
  return lines;
}

// A line longer than the splitter keeps: it is dropped whole, however it
// arrives.
const std::string& long_line() {
  static const std::string line = std::string(MAX_LOG_LINE + 4000, 'x') + "\n";
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = mixlore::fuzz::bytes_of(data, size);
  check_keywords(bytes);

  LineSplitter whole;
  whole.append(bytes);
  std::vector<std::string> lines = take_lines(whole);

  // The lines of the text up to its last line end, as split_lines cuts them,
  // but for those longer than the splitter keeps.
  std::size_t last_end = bytes.find_last_of("\r\n");
  std::vector<std::string> expected;
  if (last_end != std::string_view::npos) {
    for (std::string_view line : text::split_lines(bytes.substr(0, last_end + 1))) {
      if (line.size() <= MAX_LOG_LINE) expected.emplace_back(line);
    }
  }
  require(expected == lines, "the splitter cuts lines as split_lines does, dropping long ones");

  // The same bytes in pieces. How they arrive is read from the end of the
  // input: whether the long line comes first, with the first piece (now and
  // then: it is slow), where the pieces end, when lines are taken.
  FuzzedDataProvider arrival(data, size);
  const bool after_long_line = arrival.ConsumeIntegralInRange(0, 7) == 0;
  const std::string stream = (after_long_line ? long_line() : std::string()) + std::string(bytes);
  LineSplitter pieces;
  std::vector<std::string> piece_lines;
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t least = at == 0 && after_long_line ? long_line().size() : 0;
    std::size_t n =
        arrival.remaining_bytes() == 0
            ? stream.size() - at
            : least + arrival.ConsumeIntegralInRange<std::size_t>(0, stream.size() - at - least);
    pieces.append(std::string_view(stream).substr(at, n));
    at += n;
    if (arrival.ConsumeBool()) {
      for (std::string& line : take_lines(pieces)) piece_lines.push_back(std::move(line));
    }
  }
  for (std::string& line : take_lines(pieces)) piece_lines.push_back(std::move(line));
  require(piece_lines == lines,
          "the lines do not depend on how the bytes arrive, and a long line before them is dropped");

  for (const std::string& line : lines) check_keywords(line);
  return 0;
}
