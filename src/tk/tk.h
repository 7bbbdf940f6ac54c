// The Tcl/Tk interpreter that the window is built on, driven from C++.
//
// Every Tcl command is run as a vector of words, one Tcl object per word
// (Tcl_EvalObjv), so text from the user's data is never parsed as script:
// brackets, dollars, braces and backslashes in a track title stay literal.
//
// Threads: an Interpreter belongs to the thread that created it. Every
// member function called from any other thread throws WrongThreadError
// before touching Tcl; other threads hand their results to the owner thread
// through a queue that it polls with a timer.
//
// C++ exceptions never unwind through Tcl: an exception thrown by a command
// handler becomes a Tcl error carrying its message, and one thrown by a timer
// callback is reported as a background error.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tk/tcl_obj.h"

namespace mixlore::tk {

// A Tcl command failed; what() is Tcl's error message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An Interpreter was used from a thread other than the one that created it.
class WrongThreadError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// What a command handler tells Tcl: carry on, or stop (TCL_BREAK). A widget
// binding that answers break_ keeps the class bindings (the widget's own
// behaviour, such as inserting the typed character) from running.
enum class Flow { ok, break_ };

// A C++ Tcl command. `args` are the words after the command name; the
// objects are only valid during the call.
using CommandHandler = std::function<Flow(std::span<Tcl_Obj* const> args)>;

// Names a timer set with Interpreter::after.
struct TimerToken {
  std::uint64_t id = 0;
};

class Interpreter {
 public:
  // Starts Tcl and Tk on the calling thread, which becomes the owner.
  // `argv0` (may be null) helps Tcl find its library and names the Tk
  // application. Throws TclError with Tcl's message when Tcl or Tk cannot
  // start, for instance when there is no display.
  explicit Interpreter(const char* argv0 = nullptr);
  // Cancels the pending timers and deletes the interpreter with its windows
  // and commands. REQUIRES: called on the owner thread, not from inside a
  // callback of this interpreter.
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs one command, `words[0]` being its name, in the global scope.
  // Throws TclError with Tcl's message if it fails. The variants return the
  // result as text, as an int, or as a list of texts.
  std::string call(std::initializer_list<Word> words) { return eval(words).text(); }
  std::string call(std::span<const Word> words) { return eval(words).text(); }
  int call_int(std::initializer_list<Word> words) { return to_int(eval(words)); }
  int call_int(std::span<const Word> words) { return to_int(eval(words)); }
  std::vector<std::string> call_list(std::initializer_list<Word> words) {
    return to_list(eval(words));
  }
  std::vector<std::string> call_list(std::span<const Word> words) { return to_list(eval(words)); }

  // Creates the Tcl command `name` running `handler`; a command of that name
  // is replaced. The handler is freed when the command is deleted (by
  // `rename name {}` or by the interpreter's end); one running while its own
  // command is deleted finishes safely. A thrown exception becomes a Tcl
  // error with the exception's message. Otherwise the command's result is
  // that of the last command the handler ran through this interpreter, or
  // "" when it ran none.
  void create_command(std::string_view name, CommandHandler handler);

  // Handles errors that arise outside any call: in a binding or a timer.
  // Until one is set, they are written to standard error (instead of Tk's
  // error dialog).
  void on_background_error(std::function<void(const std::string& message)> handler);

  // Runs `callback` once, `milliseconds` from now, while events are being
  // processed. Timers fire in order of due time. The callback is freed once
  // it has run, when cancelled, or when the interpreter is destroyed.
  TimerToken after(int milliseconds, std::function<void()> callback);
  // Cancels a pending timer; returns false if it already ran or was
  // cancelled.
  bool cancel(TimerToken token);

  // Processes one event of any kind (window, file, timer, idle). With `wait`
  // blocks until there is one; otherwise returns false at once if there is
  // none.
  bool do_one_event(bool wait);
  // Processes every pending event without waiting for new ones.
  void update();
  // Processes events until no Tk main window is left.
  void main_loop();

 private:
  struct Timer;
  static int command_proc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void command_delete_proc(ClientData data);
  static void timer_proc(ClientData data);

  void check_thread() const;
  Obj eval(std::span<const Word> words);
  int to_int(const Obj& result);
  std::vector<std::string> to_list(const Obj& result);
  void report_background_error(const std::string& message);

  // Constant after construction.
  std::thread::id owner_;
  Tcl_Interp* interp_ = nullptr;

  std::map<std::uint64_t, std::unique_ptr<Timer>> timers_;
  std::uint64_t last_timer_id_ = 0;
};

}  // namespace mixlore::tk
