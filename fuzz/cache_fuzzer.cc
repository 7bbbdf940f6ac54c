// Bytes to the cache decoder. Bytes that are no record are refused with
// CacheUndecodable and nothing else; a record that decodes is written again
// and must decode to the same data.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "history/analysis_cache.h"
#include "text/text.h"

namespace {

using mixlore::fuzz::require;
using namespace mixlore::history;

bool same_data(const HistoryData& a, const HistoryData& b) {
  return a.transitions == b.transitions && a.variants == b.variants &&
         a.all_known_songs == b.all_known_songs;
}

// What the data type promises of every decoded record.
void check_graph(const TransitionGraph& graph) {
  for (const auto& [title, successors] : graph) {
    require(!title.empty() && mixlore::text::is_valid_utf8(title), "a key is a UTF-8 title");
    require(!successors.empty(), "every key has a successor");
    for (const auto& [next, count] : successors) {
      require(!next.empty() && mixlore::text::is_valid_utf8(next), "a successor is a UTF-8 title");
      require(count >= 1, "a count is 1 or more");
    }
  }
}

void check_decoding(std::string_view bytes) {
  HistoryData first;
  try {
    first = decode_cache(bytes);
  } catch (const CacheUndecodable&) {
    return;  // anything else thrown escapes, and libFuzzer reports it
  }
  check_graph(first.transitions);
  std::string again = encode_cache(first);
  HistoryData second;
  try {
    second = decode_cache(again);
  } catch (const CacheUndecodable&) {
    require(false, "a record written again decodes");
  }
  require(same_data(first, second), "a record written again decodes to the same data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = mixlore::fuzz::bytes_of(data, size);
  check_decoding(bytes);
  // Almost every change breaks the checksum, which keeps the members out of
  // reach: take the input once more with the checksum that its body needs.
  if (bytes.size() >= 12) {
    std::string fixed(bytes.substr(0, bytes.size() - 4));
    auto crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                reinterpret_cast<const Bytef*>(fixed.data()),
                                                static_cast<uInt>(fixed.size())));
    for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<char>(crc >> (8 * i)));
    if (fixed != bytes) check_decoding(fixed);
  }
  return 0;
}
