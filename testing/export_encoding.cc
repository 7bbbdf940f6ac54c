#include "export_encoding.h"

#include "utf8.h"

namespace mixlore::testing {

std::string_view line_break(LineEnding ending) {
  switch (ending) {
    case LineEnding::cr_lf:
      return "\r\n";
    case LineEnding::lf:
      return "\n";
    case LineEnding::cr:
      return "\r";
  }
  return "\r\n";
}

std::string encode_text(std::string_view text, TextEncoding encoding) {
  std::string out;
  switch (encoding) {
    case TextEncoding::utf8:
      out = text;
      break;
    case TextEncoding::utf8_bom:
      out.reserve(text.size() + 3);
      out += "\xEF\xBB\xBF";
      out += text;
      break;
    case TextEncoding::utf16le_bom:
    case TextEncoding::utf16be_bom: {
      const ByteOrder order =
          encoding == TextEncoding::utf16le_bom ? ByteOrder::little_endian : ByteOrder::big_endian;
      append_utf16_unit(out, 0xFEFF, order);
      append_utf16(out, text, order);
      break;
    }
  }
  return out;
}

}  // namespace mixlore::testing
