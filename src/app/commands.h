// The panels' Tcl commands and bindings, made the same way everywhere.
// GUI thread only, as every Tcl call.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <string_view>

#include "tk/tk.h"

namespace mixlore::app {

// Creates the command `name`, which runs `action` and lets Tcl carry on.
void add_command(tk::Interpreter& tcl, std::string_view name, std::function<void()> action);

// Binds the command `command` to `event` on `widget` itself, so that it
// runs before the class bindings; `substitutions` (such as "%K") are its
// arguments.
void bind_command(tk::Interpreter& tcl, const char* widget, const char* event, const char* command,
                  std::initializer_list<const char*> substitutions = {});

// A binding's integer argument, such as "%s"; 0 when it is none.
int int_arg(Tcl_Obj* obj);

}  // namespace mixlore::app
