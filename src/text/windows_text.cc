#include "text/windows_text.h"

#include <windows.h>

#include <limits>

namespace mixlore::text {
namespace {

std::optional<std::wstring> to_wide(UINT code_page, std::string_view bytes, IllFormed ill_formed) {
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const DWORD flags = ill_formed == IllFormed::refuse ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::optional<std::wstring> utf8_to_wide(std::string_view utf8, IllFormed ill_formed) {
  return to_wide(CP_UTF8, utf8, ill_formed);
}

std::optional<std::wstring> ansi_to_wide(std::string_view ansi, IllFormed ill_formed) {
  return to_wide(CP_ACP, ansi, ill_formed);
}

std::optional<std::string> wide_to_utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace mixlore::text
