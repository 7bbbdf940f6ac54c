#include "history/history_types.h"

namespace mixlore::history {

const SuccessorMap& successors_of(const TransitionGraph& graph, std::string_view title) {
  static const SuccessorMap NO_SUCCESSORS;
  const SuccessorMap* found = graph.find(title);
  return found ? *found : NO_SUCCESSORS;
}

const char* kind_name(ProgressKind kind) {
  switch (kind) {
    case ProgressKind::total:
      return "total";
    case ProgressKind::progress:
      return "progress";
    case ProgressKind::status:
      return "status";
    case ProgressKind::set_indeterminate:
      return "set_indeterminate";
    case ProgressKind::done:
      return "done";
    case ProgressKind::error:
      return "error";
  }
  return "";
}

}  // namespace mixlore::history
