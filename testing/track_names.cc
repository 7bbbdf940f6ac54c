#include "track_names.h"

#include <array>
#include <string_view>

#include "number_text.h"
#include "utf8.h"
#include "word_lists.h"

namespace mixlore::testing {
namespace {

// A word outside ASCII: accented Latin, Cyrillic, Greek, Japanese or Korean.
std::string_view world_word(RandomSource& rng) {
  switch (weighted_index(rng, std::array<unsigned, 5>{400, 150, 100, 200, 150})) {
    case 0:
      return rng.pick(ACCENTED_WORDS);
    case 1:
      return rng.pick(CYRILLIC_WORDS);
    case 2:
      return rng.pick(GREEK_WORDS);
    case 3:
      return rng.pick(JAPANESE_WORDS);
    default:
      return rng.pick(KOREAN_WORDS);
  }
}

// Appends `count` English title words, each after a space unless `out` is
// empty.
void append_words(std::string& out, RandomSource& rng, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    out += rng.pick(TITLE_WORDS);
  }
}

// The odd endless title, live-recording style: over 200 code points.
std::string endless_title(RandomSource& rng) {
  std::string t;
  append_words(t, rng, 3);
  t += " (Live at the ";
  const std::size_t target = 205 + rng.below(90);
  while (code_point_length(t) < target) append_words(t, rng, 1);
  t += ')';
  return t;
}

// One or two words outside ASCII.
std::string world_title(RandomSource& rng) {
  std::string t(world_word(rng));
  if (rng.chance(400)) {
    t += ' ';
    t += rng.chance(500) ? world_word(rng) : rng.pick(TITLE_WORDS);
  }
  return t;
}

// English words and phrases.
std::string english_title(RandomSource& rng) {
  std::string t;
  switch (weighted_index(rng, std::array<unsigned, 7>{250, 300, 150, 80, 80, 70, 70})) {
    case 0:
      append_words(t, rng, 1);
      break;
    case 1:
      append_words(t, rng, 2);
      break;
    case 2:
      append_words(t, rng, 3);
      break;
    case 3:
      append_words(t, rng, 1);
      t += rng.chance(500) ? " of the " : " in the ";
      t += rng.pick(TITLE_WORDS);
      break;
    case 4:
      t = rng.pick(PHRASE_STARTS);
      append_words(t, rng, 1);
      break;
    case 5:
      append_words(t, rng, 1);
      t += rng.chance(700) ? " & " : " and ";
      t += rng.pick(TITLE_WORDS);
      break;
    default:
      t = "The ";
      t += rng.pick(TITLE_WORDS);
      break;
  }
  return t;
}

// A number somewhere in the title: "Title 3", "Title Part 2", "7 AM Title"
// or "Title '05".
void add_number(std::string& t, RandomSource& rng) {
  switch (rng.below(4)) {
    case 0:
      t += ' ';
      append_number(t, 2 + rng.below(4), 1);
      break;
    case 1:
      t += " Part ";
      append_number(t, 1 + rng.below(3), 1);
      break;
    case 2: {
      std::string hour;
      append_number(hour, 1 + rng.below(12), 1);
      hour += " AM ";
      t.insert(0, hour);
      break;
    }
    default:
      t += " '";
      append_number(t, rng.below(100), 2);
      break;
  }
}

}  // namespace

Spelling spell(const TrackParts& p) {
  Spelling s;
  s.artist = p.main_artist;
  if (!p.second_artist.empty()) {
    s.artist += p.second_with_and ? " and " : " & ";
    s.artist += p.second_artist;
  }
  const std::string_view feat = FEAT_STYLES[p.feat_style];
  if (!p.guest.empty() && !p.guest_in_title) {
    s.artist += ' ';
    s.artist += feat;
    s.artist += ' ';
    s.artist += p.guest;
  }
  s.title = p.title;
  if (!p.guest.empty() && p.guest_in_title) {
    s.title += " (";
    s.title += feat;
    s.title += ' ';
    s.title += p.guest;
    s.title += ')';
  }
  if (!p.mix.empty()) {
    s.title += ' ';
    s.title += p.mix;
  }
  return s;
}

std::string make_artist(RandomSource& rng) {
  std::string a;
  if (rng.chance(70)) return std::string(rng.pick(WORLD_ARTISTS));
  switch (weighted_index(rng, std::array<unsigned, 6>{360, 160, 150, 140, 110, 80})) {
    case 0:
      a = rng.pick(FIRST_NAMES);
      a += ' ';
      a += rng.pick(LAST_NAMES);
      break;
    case 1:
      a = rng.pick(ADJECTIVES);
      a += ' ';
      a += rng.pick(NOUNS);
      break;
    case 2:
      a = "The ";
      if (rng.chance(400)) {
        a += rng.pick(ADJECTIVES);
        a += ' ';
      }
      a += rng.pick(BAND_NOUNS);
      break;
    case 3:
      a = rng.pick(SYLLABLES);
      a += rng.pick(SUFFIXES);
      break;
    case 4:
      a = rng.pick(HANDLE_PREFIXES);
      a += ' ';
      a += rng.chance(500) ? rng.pick(FIRST_NAMES) : rng.pick(NOUNS);
      break;
    default:
      a = rng.pick(NOUNS);
      a += ' ';
      append_number(a, 1 + rng.below(999), 1);
      break;
  }
  return a;
}

std::string make_title(RandomSource& rng) {
  if (rng.chance(3)) return endless_title(rng);
  std::string t = rng.chance(90) ? world_title(rng) : english_title(rng);
  if (rng.chance(80)) add_number(t, rng);
  if (rng.chance(6)) {
    t += ' ';
    t += FIRE;
    if (rng.chance(500)) t += FIRE;
  }
  return t;
}

std::string make_mix(RandomSource& rng, const std::vector<std::string>& artists) {
  switch (weighted_index(rng, std::array<unsigned, 9>{520, 130, 120, 50, 30, 30, 40, 60, 20})) {
    case 0:
      return "";
    case 1:
      return std::string(ORIGINAL_MIX);
    case 2:
      return std::string(RADIO_EDIT);
    case 3:
      return "(Club Mix)";
    case 4:
      return "(VIP)";
    case 5:
      return "[Bootleg]";
    case 6: {
      std::string remaster(1, '(');
      append_number(remaster, 2005 + rng.below(20), 4);
      remaster += " Remaster)";
      return remaster;
    }
    case 7: {
      std::string remix(1, '(');
      remix += artists[rng.below(artists.size())];
      remix += " Remix)";
      return remix;
    }
    default:
      return "(Dub Mix)";
  }
}

}  // namespace mixlore::testing
