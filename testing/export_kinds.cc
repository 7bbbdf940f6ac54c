#include "export_kinds.h"

namespace mixlore::testing {

ExportKind random_export_kind(RandomSource& rng) {
  constexpr std::array<ExportFormat, 3> FORMATS{
      ExportFormat::serato, ExportFormat::rekordbox_with_artwork, ExportFormat::rekordbox_plain};
  constexpr std::array<TextEncoding, 4> ENCODINGS{TextEncoding::utf8, TextEncoding::utf8_bom,
                                                  TextEncoding::utf16le_bom,
                                                  TextEncoding::utf16be_bom};
  constexpr std::array<LineEnding, 3> ENDINGS{LineEnding::cr_lf, LineEnding::lf, LineEnding::cr};
  ExportKind kind;
  kind.format = FORMATS[weighted_index(rng, std::array<unsigned, 3>{550, 250, 200})];
  if (kind.format == ExportFormat::serato) {
    kind.encoding = ENCODINGS[weighted_index(rng, std::array<unsigned, 4>{650, 150, 120, 80})];
    kind.line_ending = ENDINGS[weighted_index(rng, std::array<unsigned, 3>{700, 200, 100})];
  } else {
    kind.encoding = ENCODINGS[weighted_index(rng, std::array<unsigned, 4>{60, 80, 800, 60})];
    kind.line_ending = ENDINGS[weighted_index(rng, std::array<unsigned, 3>{850, 100, 50})];
  }
  return kind;
}

}  // namespace mixlore::testing
