#include "spelling_variants.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ascii.h"
#include "name_edits.h"
#include "track_identity.h"
#include "word_lists.h"

namespace mixlore::testing {
namespace {

// The ways a variant can differ from the usual spelling.
enum SpellingChange : std::size_t {
  MIX_TAG,      // "(Radio Edit)" / "(Original Mix)" dropped, or one added
  FEAT_STYLE,   // "feat." vs "ft." vs "Feat."
  AMPERSAND,    // "&" vs "and"
  ACCENTS,      // "Beyoncé" -> "Beyonce"
  LETTER_CASE,  // all lower or all upper case
  TYPO,         // one-letter slip
  SPACES,       // a doubled space
  CHANGE_COUNT
};

// A one-letter slip inside an ASCII word of four or more letters, never on
// the word's first letter: two letters swapped, one dropped or one doubled.
bool apply_typo(std::string& s, RandomSource& rng) {
  std::vector<std::size_t> spots;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_ascii_letter(s[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && is_ascii_letter(s[end])) ++end;
    if (end - i >= 4) {
      for (std::size_t k = i + 1; k < end; ++k) spots.push_back(k);
    }
    i = end;
  }
  if (spots.empty()) return false;
  const std::size_t at = spots[rng.below(spots.size())];
  const std::size_t how = rng.below(3);
  if (how == 0 && at + 1 < s.size() && is_ascii_letter(s[at + 1]) &&
      ascii_lower(s[at]) != ascii_lower(s[at + 1])) {
    std::swap(s[at], s[at + 1]);
  } else if (how <= 1) {
    s.erase(at, 1);
  } else {
    s.insert(at, 1, s[at]);
  }
  return true;
}

bool change_case(Spelling& s, RandomSource& rng) {
  std::string* part = nullptr;
  const bool artist_ok =
      is_ascii(s.artist) && std::any_of(s.artist.begin(), s.artist.end(), is_ascii_letter);
  const bool title_ok =
      is_ascii(s.title) && std::any_of(s.title.begin(), s.title.end(), is_ascii_letter);
  if (artist_ok && title_ok) {
    part = rng.chance(300) ? &s.artist : &s.title;
  } else if (artist_ok) {
    part = &s.artist;
  } else if (title_ok) {
    part = &s.title;
  } else {
    return false;
  }
  const std::string before = *part;
  if (rng.chance(500)) {
    for (char& c : *part) c = ascii_lower(c);
  } else {
    for (char& c : *part) c = ascii_upper(c);
  }
  return *part != before;
}

}  // namespace

bool make_variant(const TrackParts& original, RandomSource& rng, Spelling& spelling,
                  TrackParts& parts) {
  TrackParts p = original;
  const std::size_t changes = rng.chance(700) ? 1 : 2;
  std::array<bool, CHANGE_COUNT> wanted{};
  for (std::size_t i = 0; i < changes; ++i) wanted[rng.below(CHANGE_COUNT)] = true;

  bool changed = false;
  if (wanted[MIX_TAG]) {  // mix tag dropped or added
    if (p.mix == RADIO_EDIT || p.mix == ORIGINAL_MIX) {
      p.mix.clear();
      changed = true;
    } else if (p.mix.empty()) {
      p.mix = rng.chance(500) ? RADIO_EDIT : ORIGINAL_MIX;
      changed = true;
    }
  }
  if (wanted[FEAT_STYLE] && !p.guest.empty()) {
    p.feat_style = (p.feat_style + 1 + rng.below(2)) % FEAT_STYLES.size();
    changed = true;
  }
  if (wanted[AMPERSAND] && !p.second_artist.empty()) {
    p.second_with_and = !p.second_with_and;
    changed = true;
  } else if (wanted[AMPERSAND]) {
    changed |= replace_first(p.title, " & ", " and ") || replace_first(p.title, " and ", " & ");
  }
  if (wanted[TYPO]) changed |= apply_typo(p.title, rng);
  Spelling s = spell(p);
  if (wanted[ACCENTS]) {
    std::string artist = fold_accents(s.artist);
    std::string title = fold_accents(s.title);
    changed |= artist != s.artist || title != s.title;
    s.artist = std::move(artist);
    s.title = std::move(title);
  }
  if (wanted[LETTER_CASE]) changed |= change_case(s, rng);
  if (wanted[SPACES]) {
    std::string& part = single_spaces(s.title).empty() ? s.artist : s.title;
    const std::vector<std::size_t> spaces = single_spaces(part);
    if (!spaces.empty()) {
      part.insert(spaces[rng.below(spaces.size())], 1, ' ');
      changed = true;
    }
  }
  spelling = std::move(s);
  parts = std::move(p);
  return changed;
}

}  // namespace mixlore::testing
