// Which kind of export each file of a folder is: format, encoding and line
// ending.
//
// The first eight exports of every folder take OPENING_KINDS in order, so
// that a folder of eight or more holds every format, both Rekordbox
// headers, every encoding and every line ending. Later exports draw their
// kind: Serato files are mostly UTF-8 with CR LF, Rekordbox files mostly
// UTF-16LE with CR LF.
#pragma once

#include <array>

#include "history_generator.h"
#include "random_source.h"

namespace mixlore::testing {

struct ExportKind {
  ExportFormat format;
  TextEncoding encoding;
  LineEnding line_ending;
};

inline constexpr std::array<ExportKind, 8> OPENING_KINDS{{
    {ExportFormat::serato, TextEncoding::utf8, LineEnding::cr_lf},
    {ExportFormat::rekordbox_with_artwork, TextEncoding::utf16le_bom, LineEnding::cr_lf},
    {ExportFormat::serato, TextEncoding::utf8_bom, LineEnding::lf},
    {ExportFormat::rekordbox_plain, TextEncoding::utf16be_bom, LineEnding::cr},
    {ExportFormat::serato, TextEncoding::utf16le_bom, LineEnding::cr},
    {ExportFormat::rekordbox_plain, TextEncoding::utf8, LineEnding::lf},
    {ExportFormat::serato, TextEncoding::utf16be_bom, LineEnding::cr_lf},
    {ExportFormat::rekordbox_with_artwork, TextEncoding::utf8_bom, LineEnding::lf},
}};

// A kind drawn with the weights of real folders.
ExportKind random_export_kind(RandomSource& rng);

}  // namespace mixlore::testing
