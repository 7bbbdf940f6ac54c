#include "tk/tcl_obj.h"

#include <utility>

namespace mixlore::tk {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A 3-byte sequence at `i` encoding a UTF-16 surrogate (U+D800..U+DFFF).
bool is_surrogate_at(std::string_view s, size_t i) {
  return i + 2 < s.size() && byte_at(s, i) == 0xED && byte_at(s, i + 1) >= 0xA0 &&
         byte_at(s, i + 1) <= 0xBF && is_continuation(byte_at(s, i + 2));
}

unsigned surrogate_at(std::string_view s, size_t i) {
  return 0xD000u | ((byte_at(s, i + 1) & 0x3Fu) << 6) | (byte_at(s, i + 2) & 0x3Fu);
}

void append_utf8_4(std::string& out, unsigned code_point) {
  out += static_cast<char>(0xF0 | (code_point >> 18));
  out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code_point & 0x3F));
}

}  // namespace

Tcl_Obj* to_tcl(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) {
    return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
  }
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0') {
      escaped += "\xC0\x80";
    } else {
      escaped += c;
    }
  }
  return Tcl_NewStringObj(escaped.data(), static_cast<int>(escaped.size()));
}

std::string from_tcl(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return normalize_tcl_text(std::string_view(bytes, static_cast<size_t>(length)));
}

std::string normalize_tcl_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (byte_at(s, i) == 0xC0 && i + 1 < s.size() && byte_at(s, i + 1) == 0x80) {
      out += '\0';
      i += 2;
    } else if (is_surrogate_at(s, i)) {
      unsigned first = surrogate_at(s, i);
      bool high = first < 0xDC00;
      if (high && is_surrogate_at(s, i + 3) && surrogate_at(s, i + 3) >= 0xDC00) {
        unsigned second = surrogate_at(s, i + 3);
        append_utf8_4(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        i += 6;
      } else {
        out += REPLACEMENT_CHARACTER;
        i += 3;
      }
    } else {
      out += s[i];
      ++i;
    }
  }
  return out;
}

Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
  if (obj_ != nullptr) Tcl_IncrRefCount(obj_);
}

Obj::Obj(const Obj& other) : Obj(other.obj_) {}

Obj::Obj(Obj&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}

Obj& Obj::operator=(Obj other) noexcept {
  std::swap(obj_, other.obj_);
  return *this;
}

Obj::~Obj() {
  if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
}

std::string Obj::text() const { return obj_ == nullptr ? std::string() : from_tcl(obj_); }

Tcl_Obj* Word::make() const {
  struct Maker {
    Tcl_Obj* operator()(std::string_view text) const { return to_tcl(text); }
    Tcl_Obj* operator()(const std::string& text) const { return to_tcl(text); }
    Tcl_Obj* operator()(long long number) const {
      return Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(number));
    }
    Tcl_Obj* operator()(double number) const { return Tcl_NewDoubleObj(number); }
    Tcl_Obj* operator()(const std::vector<Word>& list) const {
      // Tcl_NewListObj takes its own reference to each element.
      std::vector<Tcl_Obj*> elements;
      elements.reserve(list.size());
      for (const Word& w : list) elements.push_back(w.make());
      return Tcl_NewListObj(static_cast<int>(elements.size()), elements.data());
    }
    Tcl_Obj* operator()(Tcl_Obj* obj) const { return obj; }
  };
  return std::visit(Maker{}, value_);
}

}  // namespace mixlore::tk
