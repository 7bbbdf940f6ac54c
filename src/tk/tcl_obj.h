// Values crossing between C++ and Tcl: text conversion, counted object
// references, and the words a Tcl command is built from.
//
// All text that goes into Tcl or comes out of it passes through to_tcl and
// from_tcl, so C++ only ever sees standard UTF-8. Tcl keeps strings in its
// own UTF-8 variant: NUL is stored as the two bytes C0 80, and a string
// rebuilt from Tcl's 16-bit form (string range, string map, ...) writes a
// character outside the BMP as a CESU-8 surrogate pair of two 3-byte
// sequences.
//
// Tcl objects belong to the thread that made them: build and release them on
// the interpreter's thread only.
#pragma once

#include <tcl.h>

#include <concepts>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mixlore::tk {

// Returns a new Tcl string object (reference count 0) holding `text`, which
// is UTF-8. An embedded NUL is stored as C0 80, the form Tcl expects.
Tcl_Obj* to_tcl(std::string_view text);

// Returns the string value of `obj` as standard UTF-8 (see
// normalize_tcl_text). May change `obj`'s internal form, never its value.
std::string from_tcl(Tcl_Obj* obj);

// Turns bytes in Tcl's UTF-8 variant into standard UTF-8:
//   C0 80                              -> NUL
//   ED A0-AF xx ED B0-BF xx (a pair)   -> the 4-byte sequence of that character
//   a lone surrogate (ED A0-BF xx)     -> U+FFFD
// Every other byte is copied unchanged.
std::string normalize_tcl_text(std::string_view bytes);

// One counted reference to a Tcl object, or nothing. Copying takes another
// reference; destruction gives it back.
class Obj {
 public:
  Obj() = default;
  // Takes a reference to `obj` (which may be null).
  explicit Obj(Tcl_Obj* obj);
  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  Tcl_Obj* get() const { return obj_; }
  // The value as standard UTF-8; "" for an empty Obj.
  std::string text() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// One word of a Tcl command, converted to a Tcl object only when the command
// runs. Text is passed through to_tcl; a braced list of words becomes one
// Tcl list word. A Word built from a string_view, a const char* or a
// std::string lvalue borrows that text: build Words in the argument list of
// the call that uses them (a std::string rvalue is moved in and owned).
class Word {
 public:
  Word(std::string_view text) : value_(text) {}
  Word(const char* text) : value_(std::string_view(text)) {}
  Word(const std::string& text) : value_(std::string_view(text)) {}
  Word(std::string&& text) : value_(std::move(text)) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Word(T number)
      : value_(integer_value(number)) {}
  Word(double number) : value_(number) {}
  Word(std::initializer_list<Word> list) : value_(std::vector<Word>(list)) {}
  Word(std::vector<Word> list) : value_(std::move(list)) {}
  // Uses `obj` itself. A new object (reference count 0) is used up by the
  // call it is passed to; keep a reference (an Obj) to use it again.
  Word(Tcl_Obj* obj) : value_(obj) {}
  Word(const Obj& obj) : value_(obj.get()) {}

  // Returns the word as a Tcl object: a new one (reference count 0), or the
  // object this Word was built from.
  Tcl_Obj* make() const;

 private:
  using Value =
      std::variant<std::string_view, std::string, long long, double, std::vector<Word>, Tcl_Obj*>;

  // Integers beyond long long go in as decimal text, which Tcl reads as a
  // big integer.
  template <std::integral T>
  static Value integer_value(T number) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long)) {
      if (number > static_cast<T>(std::numeric_limits<long long>::max())) {
        return std::to_string(number);
      }
    }
    return static_cast<long long>(number);
  }

  Value value_;
};

}  // namespace mixlore::tk
