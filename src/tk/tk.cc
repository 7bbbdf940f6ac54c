#include "tk/tk.h"

#include <tk.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mixlore::tk {

namespace {

// The Tcl command that receives background errors (see on_background_error).
constexpr std::string_view BACKGROUND_ERROR_COMMAND = "::mixlore_background_error";

std::string current_exception_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "C++ exception of unknown type";
  }
}

#if defined(_WIN32)
// The Windows bundle carries Tcl's and Tk's scripts in "lib" beside the
// program, where Tcl does not look by itself (it looks beside its DLL's
// parent folder). Points the interpreter there when they are present.
void use_bundled_libraries(Tcl_Interp* interp) {
  std::wstring module(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  if (length == 0 || length >= module.size()) return;
  module.resize(length);
  const std::filesystem::path lib = std::filesystem::path(module).parent_path() / "lib";
  std::error_code ec;
  for (const char* name : {"tcl", "tk"}) {
    const std::filesystem::path dir = lib / (std::string(name) + TCL_VERSION);
    if (!std::filesystem::is_directory(dir, ec)) continue;
    const std::u8string utf8 = dir.generic_u8string();
    Tcl_SetVar2Ex(interp, (std::string(name) + "_library").c_str(), nullptr,
                  to_tcl(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size())),
                  TCL_GLOBAL_ONLY);
  }
}
#endif

}  // namespace

struct Interpreter::Timer {
  Interpreter* owner;
  std::uint64_t id;
  std::function<void()> callback;
  Tcl_TimerToken token = nullptr;
};

// Starts Tcl then Tk by hand (not Tk_Main, which never returns), leaving the
// interpreter deleted and throwing if either fails.
Interpreter::Interpreter(const char* argv0) : owner_(std::this_thread::get_id()) {
  static std::once_flag executable_found;
  std::call_once(executable_found, [argv0] { Tcl_FindExecutable(argv0); });
  interp_ = Tcl_CreateInterp();
  if (argv0 != nullptr) {
    Tcl_SetVar2Ex(interp_, "argv0", nullptr, to_tcl(argv0), TCL_GLOBAL_ONLY);
  }
#if defined(_WIN32)
  use_bundled_libraries(interp_);
#endif
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    std::string message = from_tcl(Tcl_GetObjResult(interp_));
    Tcl_DeleteInterp(interp_);
    throw TclError("cannot start Tcl/Tk: " + message);
  }
  // Tk's `send` lets any client of the X display run Tcl in this program.
  // Deleting the command also takes the program's name off the display's
  // list of interpreters, so no request reaches it.
  Tcl_DeleteCommand(interp_, "::send");
  on_background_error(
      [](const std::string& message) { std::cerr << "Tcl background error: " << message << "\n"; });
}

Interpreter::~Interpreter() {
  for (auto& [id, timer] : timers_) Tcl_DeleteTimerHandler(timer->token);
  timers_.clear();
  Tcl_DeleteInterp(interp_);
}

void Interpreter::check_thread() const {
  if (std::this_thread::get_id() != owner_) {
    throw WrongThreadError("the Tcl interpreter was used from a thread that does not own it");
  }
}

// Holds a reference to every word for the length of the call, as
// Tcl_EvalObjv requires, and takes one to the result before anything else
// can replace it.
Obj Interpreter::eval(std::span<const Word> words) {
  check_thread();
  if (words.empty()) throw TclError("empty command");
  std::vector<Obj> held;
  std::vector<Tcl_Obj*> objv;
  held.reserve(words.size());
  objv.reserve(words.size());
  for (const Word& w : words) {
    held.emplace_back(w.make());
    objv.push_back(held.back().get());
  }
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  Obj result(Tcl_GetObjResult(interp_));
  if (code == TCL_ERROR) throw TclError(result.text());
  if (code != TCL_OK) throw TclError("command ended with Tcl return code " + std::to_string(code));
  return result;
}

int Interpreter::to_int(const Obj& result) {
  int value = 0;
  if (Tcl_GetIntFromObj(interp_, result.get(), &value) != TCL_OK) {
    throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  }
  return value;
}

std::vector<std::string> Interpreter::to_list(const Obj& result) {
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(interp_, result.get(), &count, &elements) != TCL_OK) {
    throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  }
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) texts.push_back(from_tcl(elements[i]));
  return texts;
}

// The client data is a counted handle to the handler, so that a handler that
// deletes its own command keeps running on a live object.
void Interpreter::create_command(std::string_view name, CommandHandler handler) {
  check_thread();
  auto* data =
      new std::shared_ptr<CommandHandler>(std::make_shared<CommandHandler>(std::move(handler)));
  Tcl_CreateObjCommand(interp_, std::string(name).c_str(), command_proc, data, command_delete_proc);
}

// Runs a handler for Tcl: returns TCL_OK or TCL_BREAK as the handler says,
// or TCL_ERROR with the exception's message as the result.
int Interpreter::command_proc(ClientData data, Tcl_Interp* interp, int objc,
                              Tcl_Obj* const objv[]) {
  std::shared_ptr<CommandHandler> handler = *static_cast<std::shared_ptr<CommandHandler>*>(data);
  Tcl_ResetResult(interp);
  try {
    Flow flow = (*handler)(std::span<Tcl_Obj* const>(objv + 1, static_cast<size_t>(objc - 1)));
    return flow == Flow::break_ ? TCL_BREAK : TCL_OK;
  } catch (...) {
    Tcl_SetObjResult(interp, to_tcl(current_exception_message()));
    return TCL_ERROR;
  }
}

void Interpreter::command_delete_proc(ClientData data) {
  delete static_cast<std::shared_ptr<CommandHandler>*>(data);
}

// Tcl calls the background error command with the message and the return
// options; it is installed with `interp bgerror`.
void Interpreter::on_background_error(std::function<void(const std::string& message)> handler) {
  check_thread();
  create_command(BACKGROUND_ERROR_COMMAND,
                 [handler = std::move(handler)](std::span<Tcl_Obj* const> args) {
                   handler(args.empty() ? std::string() : from_tcl(args[0]));
                   return Flow::ok;
                 });
  call({"interp", "bgerror", "", BACKGROUND_ERROR_COMMAND});
}

void Interpreter::report_background_error(const std::string& message) {
  Tcl_SetObjResult(interp_, to_tcl(message));
  Tcl_BackgroundException(interp_, TCL_ERROR);
}

TimerToken Interpreter::after(int milliseconds, std::function<void()> callback) {
  check_thread();
  auto timer = std::make_unique<Timer>(Timer{this, ++last_timer_id_, std::move(callback)});
  timer->token = Tcl_CreateTimerHandler(milliseconds, timer_proc, timer.get());
  TimerToken token{timer->id};
  timers_.emplace(token.id, std::move(timer));
  return token;
}

bool Interpreter::cancel(TimerToken token) {
  check_thread();
  auto it = timers_.find(token.id);
  if (it == timers_.end()) return false;
  Tcl_DeleteTimerHandler(it->second->token);
  timers_.erase(it);
  return true;
}

// Takes the timer out of the table before running it, so the callback may
// set or cancel timers freely; the callback is freed when this returns.
void Interpreter::timer_proc(ClientData data) {
  auto* timer = static_cast<Timer*>(data);
  Interpreter* owner = timer->owner;
  auto node = owner->timers_.extract(timer->id);
  try {
    node.mapped()->callback();
  } catch (...) {
    owner->report_background_error(current_exception_message());
  }
}

bool Interpreter::do_one_event(bool wait) {
  check_thread();
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
}

void Interpreter::update() {
  check_thread();
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

void Interpreter::main_loop() {
  check_thread();
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

}  // namespace mixlore::tk
