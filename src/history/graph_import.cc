#include "history/graph_import.h"

#include <string>
#include <vector>

#include "history/export_reader.h"
#include "text/text.h"

namespace mixlore::history {

bool is_export_name(const std::filesystem::path& name) {
  std::u8string u8 = name.u8string();
  std::string lower = text::to_lower(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
  return lower.ends_with(".txt");
}

void merge_transitions(const std::vector<std::string>& titles, TransitionGraph& transitions) {
  for (std::size_t k = 1; k < titles.size(); ++k) {
    transitions[titles[k - 1]][titles[k]] += 1;
  }
}

TransitionGraph& parse_and_merge_transitions(const std::filesystem::path& filepath,
                                             TransitionGraph& transitions) {
  merge_transitions(parse_txt_file_robust(filepath), transitions);
  return transitions;
}

ImportResult load_history_from_txt(const std::optional<std::filesystem::path>& folder_path,
                                   ProgressQueue* q) {
  ImportResult result;
  std::error_code ec;
  if (!folder_path || !std::filesystem::exists(*folder_path, ec)) return result;

  std::vector<std::filesystem::path> exports;
  for (const auto& entry : std::filesystem::directory_iterator(*folder_path)) {
    if (is_export_name(entry.path().filename())) exports.push_back(entry.path());
  }
  result.total_files = exports.size();
  TransitionGraph& graph = result.raw_transitions.emplace();
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (q) {
      q->post({ProgressKind::status, "Loading " + std::to_string(i + 1) + " of " +
                                         std::to_string(exports.size()) + " files..."});
    }
    parse_and_merge_transitions(exports[i], graph);
  }
  return result;
}

}  // namespace mixlore::history
