// The two analyses that cache_writer writes in turn.
#pragma once

#include <string>

#include "history/history_types.h"

namespace mixlore::test {

// `titles` tracks named "{name} {i}", each followed by the next one.
inline history::HistoryData writer_data(const std::string& name, std::size_t titles) {
  history::HistoryData data;
  for (std::size_t i = 0; i < titles; ++i) {
    std::string title = name + " " + std::to_string(i);
    data.transitions[title][name + " " + std::to_string((i + 1) % titles)] = i + 1;
    data.variants[title] = {title};
    data.all_known_songs.push_back(title);
  }
  return data;
}

}  // namespace mixlore::test
