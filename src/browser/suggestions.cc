#include "browser/suggestions.h"

#include <algorithm>

#include "text/text.h"

namespace mixlore::browser {

namespace {

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    if (text::is_white_space(text::next_code_point(s, i))) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(s.substr(start, i - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace

std::vector<std::string> lower_case_forms(const std::vector<std::string>& titles) {
  std::vector<std::string> lowered;
  lowered.reserve(titles.size());
  for (const std::string& title : titles) lowered.push_back(text::to_lower(title));
  return lowered;
}

std::vector<std::size_t> search_lowered(const std::vector<std::string>& lowered,
                                        std::string_view query) {
  std::vector<std::string> keywords = split_words(text::to_lower(query));
  std::vector<std::size_t> found;
  if (keywords.empty()) return found;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    bool all = std::all_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
      return lowered[i].find(k) != std::string::npos;
    });
    if (all) found.push_back(i);
  }
  return found;
}

std::vector<std::string> search_known_songs(const std::vector<std::string>& all_known_songs,
                                            std::string_view query) {
  std::vector<std::string> found;
  for (std::size_t i : search_lowered(lower_case_forms(all_known_songs), query)) {
    found.push_back(all_known_songs[i]);
  }
  return found;
}

std::string format_suggestions(const history::HistoryData& data, std::string_view title) {
  const std::string separator(30, '=');
  std::string out = "Suggestions for: ";
  out.append(title);
  const std::vector<std::string>* variants = data.variants.find(title);
  if (variants && !variants->empty()) {
    out += " (group of " + std::to_string(variants->size() + 1) + " variants)\n\n";
  } else {
    out += "\n";
  }
  out += separator + "\n\n";

  const history::SuccessorMap& successors = history::successors_of(data.transitions, title);
  if (successors.empty()) return out + "No suggestions for this track group.";
  std::vector<const history::SuccessorMap::Entry*> ranked;
  ranked.reserve(successors.size());
  for (const auto& entry : successors) ranked.push_back(&entry);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto* a, const auto* b) { return a->second > b->second; });
  for (std::size_t rank = 0; rank < std::min(ranked.size(), TOP_SUGGESTIONS); ++rank) {
    out += std::to_string(rank + 1) + ". " + ranked[rank]->first + " (played " +
           std::to_string(ranked[rank]->second) + " times)\n";
  }
  return out;
}

}  // namespace mixlore::browser
