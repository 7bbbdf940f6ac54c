#include "app/commands.h"

#include <utility>
#include <vector>

namespace mixlore::app {

void add_command(tk::Interpreter& tcl, std::string_view name, std::function<void()> action) {
  tcl.create_command(name, [action = std::move(action)](auto) {
    action();
    return tk::Flow::ok;
  });
}

void bind_command(tk::Interpreter& tcl, const char* widget, const char* event, const char* command,
                  std::initializer_list<const char*> substitutions) {
  std::vector<tk::Word> script{tk::Word(command)};
  for (const char* s : substitutions) script.emplace_back(s);
  tcl.call({"bind", widget, event, tk::Word(std::move(script))});
}

int int_arg(Tcl_Obj* obj) {
  int value = 0;
  Tcl_GetIntFromObj(nullptr, obj, &value);
  return value;
}

}  // namespace mixlore::app
