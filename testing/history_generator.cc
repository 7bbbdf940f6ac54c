#include "history_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace mixlore::testing {
namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64 to seed, xoshiro256** to draw. Everything below
// uses integer arithmetic (or sqrt/divide, which IEEE 754 rounds exactly), so
// the output does not depend on the platform's standard library.

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Seed of an independent stream, so that e.g. file 12 does not change when
// the catalogue code draws one more number.
std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t s = seed ^ (stream * 0xD1B54A32D192ED03ULL);
  return splitmix64(s);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (auto& word : s_) word = splitmix64(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, n); n == 0 gives 0. The modulo bias is far below anything
  // a test could notice for the small n used here.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  unsigned below_u(unsigned n) { return static_cast<unsigned>(below(n)); }
  // True with probability per_mille / 1000.
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }
  // True with probability p, p in [0, 1].
  bool chance_of(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> s_{};
};

// Index drawn with the given per-mille weights (which must add up to 1000).
template <std::size_t N>
std::size_t weighted(Rng& rng, const std::array<unsigned, N>& per_mille) {
  unsigned roll = rng.below_u(1000);
  for (std::size_t i = 0; i < N; ++i) {
    if (roll < per_mille[i]) return i;
    roll -= per_mille[i];
  }
  return N - 1;
}

// ---------------------------------------------------------------------------
// UTF-8 helpers. All strings here are valid UTF-8 by construction.

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += is_continuation(c) ? 0 : 1;
  return n;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_pure_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Latin letters whose accent a careless tagger drops.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> kAccentFolds{{
    {"á", "a"}, {"à", "a"}, {"â", "a"}, {"ä", "a"}, {"å", "a"}, {"ã", "a"},  {"é", "e"},
    {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"í", "i"}, {"ì", "i"}, {"î", "i"},  {"ï", "i"},
    {"ó", "o"}, {"ò", "o"}, {"ô", "o"}, {"ö", "o"}, {"ø", "o"}, {"õ", "o"},  {"ú", "u"},
    {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"ñ", "n"}, {"ç", "c"}, {"ß", "ss"}, {"æ", "ae"},
    {"ř", "r"}, {"Á", "A"}, {"Å", "A"}, {"Ä", "A"}, {"É", "E"}, {"Í", "I"},  {"Ó", "O"},
    {"Ö", "O"}, {"Ø", "O"}, {"Ú", "U"}, {"Ü", "U"}, {"Ñ", "N"}, {"Ç", "C"},  {"Æ", "AE"},
    {"Ł", "L"}, {"ł", "l"},
}};

std::string fold_accents(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      bool folded = false;
      for (const auto& [from, to] : kAccentFolds) {
        if (s.substr(i, from.size()) == from) {
          out += to;
          i += from.size();
          folded = true;
          break;
        }
      }
      if (folded) continue;
    }
    out += s[i++];
  }
  return out;
}

// Two names with the same identity are the same song as far as this
// generator is concerned: case, accents, spaces and "&" vs "and" ignored.
// The identity is a 64-bit FNV-1a hash of that normalised text; a chance
// clash only makes the caller draw another name.
class IdentityHash {
 public:
  IdentityHash& add(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size()) {
      const char c = part[i];
      if (static_cast<unsigned char>(c) >= 0x80) {
        std::size_t len = 1;
        while (i + len < part.size() && is_continuation(part[i + len])) ++len;
        const std::string_view letter = part.substr(i, len);
        std::string_view plain = letter;
        for (const auto& [from, to] : kAccentFolds) {
          if (from == letter) {
            plain = to;
            break;
          }
        }
        for (char p : plain) feed(ascii_lower(p));
        i += len;
        continue;
      }
      if (c == '&') {
        feed('a');
        feed('n');
        feed('d');
      } else if (is_ascii_letter(c) || (c >= '0' && c <= '9')) {
        feed(ascii_lower(c));
      }
      ++i;
    }
    feed('|');
    return *this;
  }
  std::uint64_t value() const { return h_; }

 private:
  void feed(char c) {
    h_ ^= static_cast<unsigned char>(c);
    h_ *= 0x100000001B3ULL;
  }
  std::uint64_t h_ = 0xCBF29CE484222325ULL;
};

// Junk markers: a real track must never contain them in any case.
bool contains_junk_marker(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = ascii_lower(c);
  return lower.find("extended mix") != std::string::npos ||
         lower.find("disco ball") != std::string::npos ||
         lower.find("serato recording") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Word lists.

constexpr std::array<std::string_view, 40> kFirstNames{
    "Maya",  "Leo",    "Nina",  "Oscar", "Jade",  "Felix",  "Ava",   "Marco", "Lena",  "Theo",
    "Iris",  "Hugo",   "Zara",  "Milo",  "Elena", "Jonas",  "Ruby",  "Kai",   "Sofia", "Noah",
    "Clara", "Dario",  "Freya", "Luca",  "Anya",  "Ezra",   "Mara",  "Niko",  "Talia", "Otis",
    "Vera",  "Rafael", "Ines",  "Sami",  "Lotte", "Jasper", "Nadia", "Tomas", "Yara",  "Emil",
};

constexpr std::array<std::string_view, 40> kLastNames{
    "Jensen",  "Moreno",    "Hart",   "Okafor",   "Lindqvist", "Rivers",  "Novak",   "Castillo",
    "Brandt",  "Whitfield", "Sato",   "Kowalski", "Laurent",   "Adeyemi", "Fischer", "Marsh",
    "Romero",  "Haddad",    "Quinn",  "Varga",    "Delacroix", "Berg",    "Ashford", "Mensah",
    "Russo",   "Holm",      "Carver", "Nakamura", "Petrov",    "Stone",   "O'Brien", "O'Neill",
    "D'Souza", "MacLeod",   "Vance",  "Keller",   "Duarte",    "Falk",    "Ibsen",   "Sinclair",
};

constexpr std::array<std::string_view, 40> kAdjectives{
    "Velvet", "Midnight", "Golden",  "Electric", "Silent",  "Neon",     "Crystal",  "Hidden",
    "Wild",   "Lunar",    "Burning", "Frozen",   "Endless", "Broken",   "Sweet",    "Cosmic",
    "Deep",   "Bright",   "Lost",    "Secret",   "Savage",  "Gentle",   "Restless", "Hollow",
    "Purple", "Silver",   "Distant", "Analog",   "Digital", "Tropical", "Urban",    "Faded",
    "Rising", "Falling",  "Crimson", "Northern", "Liquid",  "Static",   "Magnetic", "Modern",
};

constexpr std::array<std::string_view, 40> kNouns{
    "Harbour", "Echo",  "Signal", "Garden",   "Machine", "Mirror",  "Horizon",   "River",
    "Engine",  "Dream", "Shadow", "Tide",     "Parade",  "Circuit", "Desert",    "Forest",
    "Skyline", "Pulse", "Rhythm", "Thunder",  "Window",  "Highway", "Island",    "Planet",
    "Voice",   "Fever", "Motion", "Paradise", "Groove",  "Orbit",   "Canyon",    "Lantern",
    "Comet",   "Storm", "Season", "Daylight", "Sunrise", "Weekend", "Frequency", "Avenue",
};

constexpr std::array<std::string_view, 20> kBandNouns{
    "Owls",   "Wolves", "Foxes",   "Strangers",  "Lovers",  "Drifters", "Ravens",
    "Kids",   "Saints", "Pilots",  "Twins",      "Rebels",  "Dreamers", "Machines",
    "Sparks", "Tigers", "Cowboys", "Astronauts", "Hunters", "Sisters",
};

constexpr std::array<std::string_view, 16> kSyllables{
    "Sol", "Nova", "Kryo", "Vex", "Lumi", "Zed", "Axi", "Oro",
    "Syn", "Mira", "Volt", "Jax", "Kilo", "Ryo", "Nyx", "Tal",
};
constexpr std::array<std::string_view, 12> kSuffixes{
    "x", "ra", "tek", "wave", "sonic", "bit", "lux", "core", "matic", "tron", "vibe", "ia",
};
constexpr std::array<std::string_view, 5> kHandlePrefixes{"DJ", "MC", "Lil", "Big", "Kid"};

// Artists outside ASCII.
constexpr std::array<std::string_view, 36> kWorldArtists{
    "Beyoncé",        "Motörhead",      "Røyksopp",     "Sigur Rós",       "Björk",
    "Zoë Ferré",      "Ólafur Arnalds", "Françoise",    "Mylène",          "José Müller",
    "Sébastien Roux", "Chloé",          "Émilie Simon", "Renée Lindström", "Dvořák Sound System",
    "Niño Astral",    "Crème Brûlée",   "Åsa Ekström",  "Łukasz Nowak",    "Kino",
    "Кино",           "Звери",          "Ночные Огни",  "Алиса Морозова",  "Дмитрий Волков",
    "Νεφέλη",         "Ανδρέας Παππάς", "Φως",          "ヨアケ",          "夜明けバンド",
    "さくら組",       "星野ヒカリ",     "하늘",         "별빛소년",        "김서연",
    "밤의 정원",
};

constexpr std::array<std::string_view, 120> kTitleWords{
    "Love",    "Night",    "Light",   "Fire",     "Dance",     "Summer",    "Heart",     "Dream",
    "Feel",    "Alive",    "Higher",  "Forever",  "Tonight",   "Gold",      "Rain",      "Sky",
    "Stars",   "Lights",   "Home",    "Away",     "Free",      "Together",  "Again",     "Time",
    "Life",    "Music",    "Body",    "Soul",     "Fade",      "Run",       "Closer",    "Deeper",
    "Faster",  "Stronger", "Heaven",  "Paradise", "Sunshine",  "Moonlight", "Shadows",   "Wave",
    "Ocean",   "City",     "Street",  "Road",     "Control",   "Energy",    "Magic",     "Miracle",
    "Promise", "Secret",   "Desire",  "Fever",    "Rhythm",    "Groove",    "Bass",      "Drum",
    "Jump",    "Move",     "Shake",   "Spin",     "Rise",      "Fall",      "Burn",      "Glow",
    "Shine",   "Echo",     "Silence", "Midnight", "Morning",   "Sunday",    "Weekend",   "Holiday",
    "Paris",   "Tokyo",    "Berlin",  "Ibiza",    "Lagos",     "Rio",       "Neon",      "Crystal",
    "Velvet",  "Diamond",  "Silver",  "Golden",   "Electric",  "Cosmic",    "Wild",      "Sweet",
    "Lonely",  "Crazy",    "Better",  "Young",    "Blue",      "Red",       "Black",     "White",
    "Machine", "Signal",   "Voices",  "Colours",  "Feelings",  "Memories",  "Strangers", "Friends",
    "Angels",  "Wings",    "Dreamer", "Runaway",  "Satellite", "Gravity",   "Horizon",   "Motion",
    "Emotion", "Pressure", "Release", "Freedom",  "Everybody", "Somebody",  "Nobody",    "Baby",
};

constexpr std::array<std::string_view, 18> kPhraseStarts{
    "Don't Stop", "Can't Let Go", "I'm",         "Let's",    "Y'all Ready for", "Rock 'n' Roll",
    "Feelin'",    "Lovin'",       "Dancin' in",  "It's",     "Won't Give Up",   "Ain't No",
    "You're",     "We're",        "Nothin' but", "Summer's", "Rollin'",         "Mother's",
};

constexpr std::array<std::string_view, 22> kAccentedWords{
    "Straße", "Café",   "Noël",   "Über",    "Été",     "Señorita", "Déjà Vu",  "Mañana",
    "Fête",   "Résumé", "Crème",  "Naïve",   "Ça Va",   "Smörgås",  "Jalapeño", "Açaí",
    "Größer", "Soirée", "Piñata", "Fiancée", "Ålesund", "Kraków",
};
constexpr std::array<std::string_view, 10> kCyrillicWords{
    "Город", "Ночь", "Звезда", "Лето", "Сердце", "Мечта", "Танцы", "Небо", "Огонь", "Любовь",
};
constexpr std::array<std::string_view, 6> kGreekWords{
    "Αγάπη", "Θάλασσα", "Νύχτα", "Ήλιος", "Όνειρο", "Φωτιά",
};
constexpr std::array<std::string_view, 9> kJapaneseWords{
    "東京", "さくら", "夜明け", "ネオン", "夏の夢", "ひかり", "恋", "月光", "ダンス",
};
constexpr std::array<std::string_view, 6> kKoreanWords{
    "사랑", "밤하늘", "별빛", "서울", "여름", "꿈",
};

constexpr std::string_view kFire = "\U0001F525";

constexpr std::array<std::string_view, 3> kFeatStyles{"feat.", "ft.", "Feat."};
constexpr std::string_view kRadioEdit = "(Radio Edit)";
constexpr std::string_view kOriginalMix = "(Original Mix)";

constexpr std::array<std::string_view, 12> kGenres{
    "House", "Techno",  "Deep House", "Tech House", "Drum & Bass", "Disco",
    "Pop",   "Hip-Hop", "Trance",     "Afro House", "Electronica", "R&B",
};
constexpr std::array<std::string_view, 12> kClassicKeys{
    "Am", "Em", "Bm", "F#m", "C#m", "Abm", "Ebm", "Bbm", "Fm", "Cm", "Gm", "Dm",
};

// ---------------------------------------------------------------------------
// Dates.

struct Date {
  long long year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to civil date (proleptic Gregorian).
Date civil_from_days(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

constexpr long long kFirstDay = 17897;  // 2019-01-01

void append_number(std::string& out, unsigned long long value, std::size_t min_digits) {
  char buf[24];
  std::size_t n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = n; i < min_digits; ++i) out += '0';
  while (n > 0) out += buf[--n];
}

void append_date(std::string& out, long long days) {
  const Date d = civil_from_days(days);
  append_number(out, static_cast<unsigned long long>(d.year), 4);
  out += '-';
  append_number(out, d.month, 2);
  out += '-';
  append_number(out, d.day, 2);
}

// hh:mm:ss, hours taken modulo 24 when wrap is set.
void append_clock(std::string& out, unsigned seconds, bool wrap) {
  unsigned hours = seconds / 3600;
  if (wrap) hours %= 24;
  append_number(out, hours, 2);
  out += ':';
  append_number(out, seconds / 60 % 60, 2);
  out += ':';
  append_number(out, seconds % 60, 2);
}

// ---------------------------------------------------------------------------
// The catalogue of made-up tracks.

// A track split into the pieces that spelling variants play with.
struct TrackParts {
  std::string main_artist;
  std::string second_artist;  // empty unless a duo
  bool second_with_and = false;
  std::string guest;  // empty unless featuring someone
  std::size_t feat_style = 0;
  bool guest_in_title = false;
  std::string title;  // without guest or mix tag
  std::string mix;    // "(Radio Edit)", "[Bootleg]", ... or empty
};

struct Spelling {
  std::string artist;
  std::string title;
};

std::uint64_t identity_of(const TrackParts& p) {
  return IdentityHash().add(p.main_artist).add(p.second_artist).add(p.title).value();
}

Spelling render(const TrackParts& p) {
  Spelling s;
  s.artist = p.main_artist;
  if (!p.second_artist.empty()) {
    s.artist += p.second_with_and ? " and " : " & ";
    s.artist += p.second_artist;
  }
  const std::string_view feat = kFeatStyles[p.feat_style];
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

struct Track {
  std::uint32_t first_spelling = 0;
  std::uint32_t spelling_count = 1;
  std::uint32_t title_core_length = 0;  // bytes of the usual title before guest and mix
  std::array<std::uint32_t, 4> habits{};
  std::uint32_t habit_count = 0;
  std::uint64_t details_seed = 0;  // album, BPM, key, ... drawn from this when needed
};

struct Catalogue {
  std::vector<Track> tracks;
  std::vector<Spelling> spellings;
  std::vector<std::uint64_t> popularity;  // cumulative weights, Zipf-like by index
};

std::string make_artist(Rng& rng) {
  std::string a;
  if (rng.chance(70)) return std::string(rng.pick(kWorldArtists));
  switch (weighted(rng, std::array<unsigned, 6>{360, 160, 150, 140, 110, 80})) {
    case 0:
      a = rng.pick(kFirstNames);
      a += ' ';
      a += rng.pick(kLastNames);
      break;
    case 1:
      a = rng.pick(kAdjectives);
      a += ' ';
      a += rng.pick(kNouns);
      break;
    case 2:
      a = "The ";
      if (rng.chance(400)) {
        a += rng.pick(kAdjectives);
        a += ' ';
      }
      a += rng.pick(kBandNouns);
      break;
    case 3:
      a = rng.pick(kSyllables);
      a += rng.pick(kSuffixes);
      break;
    case 4:
      a = rng.pick(kHandlePrefixes);
      a += ' ';
      a += rng.chance(500) ? rng.pick(kFirstNames) : rng.pick(kNouns);
      break;
    default:
      a = rng.pick(kNouns);
      a += ' ';
      append_number(a, 1 + rng.below(999), 1);
      break;
  }
  return a;
}

std::string_view world_word(Rng& rng) {
  switch (weighted(rng, std::array<unsigned, 5>{400, 150, 100, 200, 150})) {
    case 0:
      return rng.pick(kAccentedWords);
    case 1:
      return rng.pick(kCyrillicWords);
    case 2:
      return rng.pick(kGreekWords);
    case 3:
      return rng.pick(kJapaneseWords);
    default:
      return rng.pick(kKoreanWords);
  }
}

void append_words(std::string& out, Rng& rng, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    out += rng.pick(kTitleWords);
  }
}

std::string make_title(Rng& rng) {
  std::string t;
  if (rng.chance(3)) {
    // The odd endless title, live-recording style.
    append_words(t, rng, 3);
    t += " (Live at the ";
    const std::size_t target = 205 + rng.below(90);
    while (code_points(t) < target) append_words(t, rng, 1);
    t += ')';
    return t;
  }
  if (rng.chance(90)) {
    t = world_word(rng);
    if (rng.chance(400)) {
      t += ' ';
      t += rng.chance(500) ? world_word(rng) : rng.pick(kTitleWords);
    }
  } else {
    switch (weighted(rng, std::array<unsigned, 7>{250, 300, 150, 80, 80, 70, 70})) {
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
        t += rng.pick(kTitleWords);
        break;
      case 4:
        t = rng.pick(kPhraseStarts);
        append_words(t, rng, 1);
        break;
      case 5:
        append_words(t, rng, 1);
        t += rng.chance(700) ? " & " : " and ";
        t += rng.pick(kTitleWords);
        break;
      default:
        t = "The ";
        t += rng.pick(kTitleWords);
        break;
    }
  }
  if (rng.chance(80)) {
    switch (rng.below(4)) {
      case 0:
        t += ' ';
        append_number(t, 2 + rng.below(4), 1);
        break;
      case 1:
        t += " Part ";
        append_number(t, 1 + rng.below(3), 1);
        break;
      case 2:
        t = std::to_string(1 + rng.below(12)) + " AM " + t;
        break;
      default:
        t += " '";
        append_number(t, rng.below(100), 2);
        break;
    }
  }
  if (rng.chance(6)) {
    t += ' ';
    t += kFire;
    if (rng.chance(500)) t += kFire;
  }
  return t;
}

std::string make_mix(Rng& rng, const std::vector<std::string>& artists) {
  std::string m;
  switch (weighted(rng, std::array<unsigned, 9>{520, 130, 120, 50, 30, 30, 40, 60, 20})) {
    case 0:
      break;
    case 1:
      m = kOriginalMix;
      break;
    case 2:
      m = kRadioEdit;
      break;
    case 3:
      m = "(Club Mix)";
      break;
    case 4:
      m = "(VIP)";
      break;
    case 5:
      m = "[Bootleg]";
      break;
    case 6:
      m = "(";
      append_number(m, 2005 + rng.below(20), 4);
      m += " Remaster)";
      break;
    case 7:
      m = "(" + artists[rng.below(artists.size())] + " Remix)";
      break;
    default:
      m = "(Dub Mix)";
      break;
  }
  return m;
}

// Spelling variants ---------------------------------------------------------

// The ways a variant can differ from the usual spelling.
enum Change : std::size_t {
  kMixTag,     // "(Radio Edit)" / "(Original Mix)" dropped, or one added
  kFeatStyle,  // "feat." vs "ft." vs "Feat."
  kAmpersand,  // "&" vs "and"
  kAccents,    // "Beyoncé" -> "Beyonce"
  kCase,       // all lower or all upper case
  kTypo,       // one-letter slip
  kSpaces,     // a doubled space
  kChangeCount
};

// Replaces the first occurrence of `from`; false if there is none.
bool replace_first(std::string& s, std::string_view from, std::string_view to) {
  const std::size_t at = s.find(from);
  if (at == std::string::npos) return false;
  s.replace(at, from.size(), to);
  return true;
}

// Positions of single spaces with non-blank neighbours on both sides.
std::vector<std::size_t> single_spaces(std::string_view s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == ' ' && !is_blank(s[i - 1]) && !is_blank(s[i + 1])) out.push_back(i);
  }
  return out;
}

// A one-letter slip inside an ASCII word of four or more letters, never on
// the word's first letter: two letters swapped, one dropped or one doubled.
bool apply_typo(std::string& s, Rng& rng) {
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

bool change_case(Spelling& s, Rng& rng) {
  std::string* part = nullptr;
  const bool artist_ok =
      is_pure_ascii(s.artist) && std::any_of(s.artist.begin(), s.artist.end(), is_ascii_letter);
  const bool title_ok =
      is_pure_ascii(s.title) && std::any_of(s.title.begin(), s.title.end(), is_ascii_letter);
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

// One attempt at a variant; returns false when the chosen changes do nothing.
// `out_parts` receives the pieces after the changes that act on pieces (the
// typo lands in the title proper, so its identity can be checked).
bool make_variant(const TrackParts& original, Rng& rng, Spelling& out, TrackParts& out_parts) {
  TrackParts p = original;
  const std::size_t changes = rng.chance(700) ? 1 : 2;
  std::array<bool, kChangeCount> wanted{};
  for (std::size_t i = 0; i < changes; ++i) wanted[rng.below(kChangeCount)] = true;

  bool changed = false;
  if (wanted[kMixTag]) {  // mix tag dropped or added
    if (p.mix == kRadioEdit || p.mix == kOriginalMix) {
      p.mix.clear();
      changed = true;
    } else if (p.mix.empty()) {
      p.mix = rng.chance(500) ? kRadioEdit : kOriginalMix;
      changed = true;
    }
  }
  if (wanted[kFeatStyle] && !p.guest.empty()) {
    p.feat_style = (p.feat_style + 1 + rng.below(2)) % kFeatStyles.size();
    changed = true;
  }
  if (wanted[kAmpersand] && !p.second_artist.empty()) {
    p.second_with_and = !p.second_with_and;
    changed = true;
  } else if (wanted[kAmpersand]) {
    changed |= replace_first(p.title, " & ", " and ") || replace_first(p.title, " and ", " & ");
  }
  if (wanted[kTypo]) changed |= apply_typo(p.title, rng);
  Spelling s = render(p);
  if (wanted[kAccents]) {
    std::string artist = fold_accents(s.artist);
    std::string title = fold_accents(s.title);
    changed |= artist != s.artist || title != s.title;
    s.artist = std::move(artist);
    s.title = std::move(title);
  }
  if (wanted[kCase]) changed |= change_case(s, rng);
  if (wanted[kSpaces]) {
    std::string& part = single_spaces(s.title).empty() ? s.artist : s.title;
    const std::vector<std::size_t> spaces = single_spaces(part);
    if (!spaces.empty()) {
      part.insert(spaces[rng.below(spaces.size())], 1, ' ');
      changed = true;
    }
  }
  out = std::move(s);
  out_parts = std::move(p);
  return changed;
}

// A track drawn by popularity.
std::size_t popular_track(const Catalogue& cat, Rng& rng) {
  const std::uint64_t roll = rng.next() % cat.popularity.back();
  return static_cast<std::size_t>(
      std::upper_bound(cat.popularity.begin(), cat.popularity.end(), roll) -
      cat.popularity.begin());
}

Catalogue make_catalogue(const HistoryOptions& options) {
  Rng rng(stream_seed(options.seed, 1));
  Catalogue cat;
  const std::size_t n = options.tracks;
  cat.tracks.resize(n);
  cat.spellings.reserve(n + n / 4);

  std::vector<std::string> artists(n / 3 + 1);
  for (auto& a : artists) a = make_artist(rng);
  const std::size_t prolific = artists.size() / 20 + 1;
  auto pick_artist = [&]() -> const std::string& {
    return rng.chance(350) ? artists[rng.below(prolific)] : artists[rng.below(artists.size())];
  };

  // Identities in use: a track's own, plus those its typo variants took.
  std::unordered_set<std::uint64_t> identities;
  identities.reserve(n + n / 4);

  for (std::size_t t = 0; t < n; ++t) {
    TrackParts parts;
    std::uint64_t identity = 0;
    for (int attempt = 0;; ++attempt) {
      parts = TrackParts{};
      parts.main_artist = pick_artist();
      if (rng.chance(80)) {
        parts.second_artist = pick_artist();
        parts.second_with_and = rng.chance(250);
        if (parts.second_artist == parts.main_artist) parts.second_artist.clear();
      }
      if (rng.chance(120)) {
        parts.guest = pick_artist();
        parts.feat_style = weighted(rng, std::array<unsigned, 3>{600, 250, 150});
        parts.guest_in_title = rng.chance(500);
        if (parts.guest == parts.main_artist || parts.guest == parts.second_artist)
          parts.guest.clear();
      }
      parts.title = make_title(rng);
      if (attempt >= 8) {  // crowded word space: make it unique by force
        parts.title += ' ';
        append_number(parts.title, t, 1);
      }
      parts.mix = make_mix(rng, artists);
      const Spelling s = render(parts);
      if (contains_junk_marker(s.artist) || contains_junk_marker(s.title)) continue;
      identity = identity_of(parts);
      if (identities.insert(identity).second) break;
    }
    Track& track = cat.tracks[t];
    track.first_spelling = static_cast<std::uint32_t>(cat.spellings.size());
    track.title_core_length = static_cast<std::uint32_t>(parts.title.size());
    track.details_seed = rng.next();
    cat.spellings.push_back(render(parts));

    // Variants. Since identities are unique per track, a variant can only
    // clash with the spellings of its own track.
    if (rng.chance_of(options.variant_rate)) {
      const std::size_t wanted = 1 + weighted(rng, std::array<unsigned, 3>{700, 250, 50});
      std::size_t made = 0;
      for (int attempt = 0; attempt < 12 && made < wanted; ++attempt) {
        Spelling v;
        TrackParts vparts;
        if (!make_variant(parts, rng, v, vparts)) continue;
        if (contains_junk_marker(v.artist) || contains_junk_marker(v.title)) continue;
        const auto own = cat.spellings.begin() + track.first_spelling;
        if (std::any_of(own, cat.spellings.end(), [&v](const Spelling& o) {
              return o.artist == v.artist && o.title == v.title;
            })) {
          continue;
        }
        // A typo can turn the name into another track's; refuse that.
        const std::uint64_t variant_identity = identity_of(vparts);
        if (variant_identity != identity && !identities.insert(variant_identity).second) continue;
        cat.spellings.push_back(std::move(v));
        ++made;
      }
      track.spelling_count = static_cast<std::uint32_t>(1 + made);
    }
  }

  // Popularity: weight of the track at index r is about 1 / (r + 8)^0.75.
  cat.popularity.resize(n);
  std::uint64_t total = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const double x = static_cast<double>(r + 8);
    const double w = 1099511627776.0 / (std::sqrt(x) * std::sqrt(std::sqrt(x)));
    total += static_cast<std::uint64_t>(w) + 1;
    cat.popularity[r] = total;
  }
  for (std::size_t t = 0; t < n; ++t) {
    Track& track = cat.tracks[t];
    const std::size_t count = n > 1 ? 2 + rng.below(3) : 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t next = popular_track(cat, rng);
      if (next == t) next = (t + 1 + rng.below(n - 1)) % n;
      track.habits[track.habit_count++] = static_cast<std::uint32_t>(next);
    }
  }
  return cat;
}

// ---------------------------------------------------------------------------
// One set: which rows a file holds.

struct Row {
  std::size_t track = WrittenRow::JUNK;
  std::size_t spelling = 0;
  std::string artist;
  std::string title;
  unsigned playtime = 0;  // seconds
};

Row junk_row(const Catalogue& cat, Rng& rng, bool serato) {
  Row row;
  const Spelling& usual = cat.spellings[cat.tracks[popular_track(cat, rng)].first_spelling];
  switch (serato ? rng.below(3) : 1 + rng.below(2)) {
    case 0:
      row.title = "Serato Recording";
      break;
    case 1: {
      // Reuse a real track's name: the reader must drop it by the tag alone.
      const std::size_t t = popular_track(cat, rng);
      const Spelling& s = cat.spellings[cat.tracks[t].first_spelling];
      row.artist = s.artist;
      row.title = s.title.substr(0, cat.tracks[t].title_core_length) + " (Extended Mix)";
      break;
    }
    default:
      if (rng.chance(700)) row.artist = usual.artist;
      row.title = rng.pick(std::array<std::string_view, 4>{"Disco Ball", "Disco Ball (Intro)",
                                                           "The Disco Ball", "Disco Ball Loop"});
      break;
  }
  row.playtime = 30 + rng.below_u(300);
  return row;
}

// Replaces one single space in `s` with a tab or a run of spaces.
void add_whitespace_noise(std::string& s, Rng& rng) {
  const std::vector<std::size_t> spaces = single_spaces(s);
  if (spaces.empty()) return;
  const std::size_t at = spaces[rng.below(spaces.size())];
  s.replace(
      at, 1,
      rng.chance(400) ? std::string_view("\t") : std::string_view("   ").substr(rng.below(2)));
}

std::vector<Row> play_set(const Catalogue& cat, Rng& rng, std::size_t plays, bool serato) {
  std::vector<Row> rows;
  rows.reserve(plays + plays / 16 + 1);
  std::size_t previous = WrittenRow::JUNK;
  for (std::size_t k = 0; k < plays; ++k) {
    if (rng.chance(15)) rows.push_back(junk_row(cat, rng, serato));

    std::size_t t;
    const unsigned roll = rng.below_u(1000);
    if (previous == WrittenRow::JUNK || roll >= 620 || cat.tracks[previous].habit_count == 0) {
      t = popular_track(cat, rng);
    } else if (roll < 20) {
      t = previous;  // played twice in a row
    } else {
      // Habits: the first preferred follow-up is the strongest.
      const Track& from = cat.tracks[previous];
      const std::size_t h = std::min(rng.below(from.habit_count), rng.below(from.habit_count));
      t = from.habits[h];
    }
    const Track& track = cat.tracks[t];

    Row row;
    row.track = t;
    if (track.spelling_count > 1 && rng.chance(450))
      row.spelling = 1 + rng.below(track.spelling_count - 1);
    const Spelling& s = cat.spellings[track.first_spelling + row.spelling];
    row.artist = s.artist;
    row.title = s.title;
    if (!serato && rng.chance(40)) row.artist.clear();
    if (serato && rng.chance(20)) add_whitespace_noise(row.title, rng);
    row.playtime = 120 + rng.below_u(300);
    rows.push_back(std::move(row));
    previous = t;
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Writers. Both build UTF-8 text with the file's line ending; encode() turns
// it into the file's bytes.

struct TrackDetails {
  std::string album;
  std::string_view genre;
  unsigned bpm_hundredths;
  std::string key;
  unsigned duration;  // seconds
  long long added_day;
};

TrackDetails details_of(const Catalogue& cat, std::size_t track, long long first_day) {
  Rng rng(cat.tracks[track].details_seed);
  TrackDetails d;
  if (rng.chance(550)) {
    if (rng.chance(500)) {
      const Spelling& s = cat.spellings[cat.tracks[track].first_spelling];
      d.album = s.title.substr(0, cat.tracks[track].title_core_length);
    } else {
      d.album = rng.pick(kAdjectives);
      d.album += ' ';
      d.album += rng.pick(kNouns);
    }
    if (rng.chance(300)) d.album += rng.chance(500) ? " EP" : " LP";
  }
  d.genre = rng.pick(kGenres);
  d.bpm_hundredths = 9000 + rng.below_u(8500);
  if (rng.chance(700)) d.bpm_hundredths -= d.bpm_hundredths % 100;
  if (rng.chance(500)) {
    append_number(d.key, 1 + rng.below(12), 1);
    d.key += rng.chance(500) ? 'A' : 'B';
  } else {
    d.key = rng.pick(kClassicKeys);
  }
  d.duration = 150 + rng.below_u(330);
  d.added_day = first_day - 1 - static_cast<long long>(rng.below(900));
  return d;
}

// Serato's text export is a fixed-width table: a header naming the columns,
// a dash line, the session row, a dash line, then one row per play. Each
// column is as wide as its longest value plus five, counted in UTF-16 code
// units as Serato counts them.

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if (!is_continuation(c)) n += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
  }
  return n;
}

struct SeratoStyle {
  SeratoLayout layout;
  SeratoClock clock;
  bool wraps;      // names longer than the name column go on in lines that begin with a space
  bool pads_last;  // the last column is padded like the others
};

// The first Serato exports of every folder: each layout and clock, and
// wrapped names, at least once.
constexpr std::array<SeratoStyle, 4> kOpeningSeratoStyles{{
    {SeratoLayout::artist_second, SeratoClock::twelve_hour, false, false},
    {SeratoLayout::artist_in_name, SeratoClock::twenty_four_hour, true, true},
    {SeratoLayout::no_times_artist_last, SeratoClock::twelve_hour, false, true},
    {SeratoLayout::artist_second, SeratoClock::dotted, false, false},
}};

SeratoStyle random_serato_style(Rng& rng) {
  constexpr std::array<SeratoLayout, 3> kLayouts{
      SeratoLayout::artist_in_name, SeratoLayout::artist_second, SeratoLayout::no_times_artist_last};
  constexpr std::array<SeratoClock, 3> kClocks{SeratoClock::twenty_four_hour, SeratoClock::twelve_hour,
                                               SeratoClock::dotted};
  SeratoStyle style{};
  style.layout = kLayouts[weighted(rng, std::array<unsigned, 3>{300, 500, 200})];
  style.clock = kClocks[weighted(rng, std::array<unsigned, 3>{400, 400, 200})];
  style.wraps = rng.chance(150);
  style.pads_last = rng.chance(500);
  return style;
}

// A time of day, `seconds` after the midnight of `day` (taken modulo a
// day), as the clock writes it: "20:03:00", "8:03:00 PM" or "20.03.00 EEST".
void append_time_of_day(std::string& out, unsigned seconds, SeratoClock clock, long long day) {
  if (clock == SeratoClock::twenty_four_hour) {
    append_clock(out, seconds, true);
    return;
  }
  seconds %= 24 * 3600;
  const unsigned hours = seconds / 3600;
  const bool twelve = clock == SeratoClock::twelve_hour;
  const char separator = twelve ? ':' : '.';
  append_number(out, twelve ? (hours % 12 == 0 ? 12 : hours % 12) : hours, twelve ? 1 : 2);
  out += separator;
  append_number(out, seconds / 60 % 60, 2);
  out += separator;
  append_number(out, seconds % 60, 2);
  if (twelve) {
    out += hours < 12 ? " AM" : " PM";
  } else {
    const unsigned month = civil_from_days(day).month;
    out += month >= 4 && month <= 10 ? " EEST" : " EET";
  }
}

// The date as the clock's locale writes it: "2019-05-26", "5/26/2019" or
// "26.5.2019".
void append_local_date(std::string& out, long long day, SeratoClock clock) {
  if (clock == SeratoClock::twenty_four_hour) {
    append_date(out, day);
    return;
  }
  const Date d = civil_from_days(day);
  const bool us = clock == SeratoClock::twelve_hour;
  append_number(out, us ? d.month : d.day, 1);
  out += us ? '/' : '.';
  append_number(out, us ? d.day : d.month, 1);
  out += us ? '/' : '.';
  append_number(out, static_cast<unsigned long long>(d.year), 4);
}

// A name cut at single spaces into pieces of at most `room` code units; a
// word longer than that stays whole. Joined with one space, the pieces give
// the name back.
std::vector<std::string> wrap_name(const std::string& name, std::size_t room) {
  std::vector<std::string> pieces(1);
  std::size_t start = 0;
  auto add_word = [&](std::size_t end) {
    const std::string_view word = std::string_view(name).substr(start, end - start);
    std::string& piece = pieces.back();
    if (!piece.empty() && utf16_length(piece) + 1 + utf16_length(word) > room) {
      pieces.emplace_back();
    } else if (!piece.empty()) {
      piece += ' ';
    }
    pieces.back() += word;
    start = end + 1;
  };
  for (std::size_t space : single_spaces(name)) add_word(space);
  add_word(name.size());
  return pieces;
}

// Writes the table of `cells` (the header first), padding each column to
// `widths`; a row's name pieces before its last go on lines of their own.
void write_table(std::string& out, const std::vector<std::vector<std::string>>& cells,
                 const std::vector<std::vector<std::string>>& leading_pieces,
                 const std::vector<std::size_t>& widths, bool pads_last, std::string_view eol) {
  std::size_t total = 0;
  for (std::size_t w : widths) total += w;
  const std::string dashes(total, '-');
  std::string line;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    for (const std::string& piece : leading_pieces[r]) {
      out += piece;
      out += eol;
    }
    line.clear();
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      line += cells[r][c];
      const std::size_t n = utf16_length(cells[r][c]);
      if ((c + 1 < cells[r].size() || pads_last) && n < widths[c]) line.append(widths[c] - n, ' ');
    }
    if (!pads_last) line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += eol;
    // The header and the session row are each followed by a dash line.
    if (r < 2) {
      out += dashes;
      out += eol;
    }
  }
}

SeratoStyle write_serato(std::string& out, const std::vector<Row>& rows, const Catalogue& cat,
                         Rng& rng, const SeratoStyle* opening, long long day,
                         std::string_view eol) {
  const SeratoStyle style = opening != nullptr ? *opening : random_serato_style(rng);
  const bool timed = style.layout != SeratoLayout::no_times_artist_last;
  const bool artist_second = style.layout == SeratoLayout::artist_second;

  // Clock: sets start in the evening; the next track starts a little before
  // the previous one ends.
  const unsigned set_start = 20 * 3600 + rng.below_u(4 * 3600);
  std::vector<unsigned> starts(rows.size());
  unsigned clock = set_start;
  unsigned set_end = set_start;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    starts[i] = clock;
    set_end = clock + rows[i].playtime;
    clock = set_end - std::min(rows[i].playtime - 1, rng.below_u(30));
  }
  auto time_of_day = [&](unsigned seconds) {
    std::string t;
    append_time_of_day(t, seconds, style.clock, day);
    return t;
  };
  auto duration = [](unsigned seconds) {
    std::string t;
    append_clock(t, seconds, false);
    return t;
  };

  std::vector<std::vector<std::string>> cells;
  std::string session_name;
  if (style.clock == SeratoClock::dotted) session_name = "Serato ";
  append_local_date(session_name, day, style.clock);
  if (timed) {
    std::vector<std::string> header{"name", "start time", "end time", "playtime", "deck", "notes"};
    std::string session_start = time_of_day(set_start);
    std::string session_end = time_of_day(set_end);
    if (style.clock == SeratoClock::dotted) {
      // The session row dates its times: "26.5.2019, 20.04.53 EEST".
      std::string date;
      append_local_date(date, day, style.clock);
      session_start = date + ", " + session_start;
      date.clear();
      append_local_date(date, day + set_end / (24 * 3600), style.clock);
      session_end = date + ", " + session_end;
    }
    std::vector<std::string> session{
        session_name, session_start, session_end, duration(set_end - set_start), "", ""};
    if (artist_second) {
      header.insert(header.begin() + 1, "artist");
      session.insert(session.begin() + 1, "");
    }
    cells.push_back(std::move(header));
    cells.push_back(std::move(session));
  } else {
    cells.push_back({"name", "playtime", "deck", "notes", "length", "key", "bpm", "artist"});
    const std::string total = duration(set_end - set_start);
    cells.push_back({session_name, total, "", "", total, "", "", ""});
  }

  const bool four_decks = rng.chance(150);
  unsigned deck = 1 + rng.below_u(2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::string name;
    if (style.layout == SeratoLayout::artist_in_name && !row.artist.empty()) {
      name = row.artist + " - ";
    }
    name += row.title;
    std::string deck_number;
    append_number(deck_number, deck, 1);
    if (timed) {
      std::vector<std::string> row_cells{std::move(name),
                                         time_of_day(starts[i]),
                                         time_of_day(starts[i] + row.playtime),
                                         duration(row.playtime),
                                         deck_number,
                                         ""};
      if (artist_second) row_cells.insert(row_cells.begin() + 1, row.artist);
      cells.push_back(std::move(row_cells));
    } else {
      // Junk rows borrow the details of some real track.
      const std::size_t source =
          row.track != WrittenRow::JUNK ? row.track : rng.below(cat.tracks.size());
      const TrackDetails d = details_of(cat, source, kFirstDay);
      std::string bpm;
      append_number(bpm, (d.bpm_hundredths + 50) / 100, 1);
      cells.push_back(
          {std::move(name), duration(row.playtime), deck_number, "", "", d.key, bpm, row.artist});
    }
    if (four_decks) {
      deck = 1 + (deck + rng.below_u(3)) % 4;  // any other deck of four
    } else {
      deck = 3 - deck;
    }
  }

  // Widths: the longest value plus five. A file that wraps caps the name
  // column and cuts longer names into pieces that fit it.
  const std::size_t columns = cells[0].size();
  std::vector<std::size_t> widths(columns, 0);
  std::vector<std::vector<std::string>> leading_pieces(cells.size());
  if (style.wraps) {
    const std::size_t cap = rng.pick(std::array<std::size_t, 3>{40, 48, 60});
    widths[0] = cap;
    for (std::size_t r = 2; r < cells.size(); ++r) {
      std::string& name = cells[r][0];
      if (utf16_length(name) + 5 <= cap) continue;
      std::vector<std::string> pieces = wrap_name(name, cap - 5);
      for (std::size_t p = 0; p < pieces.size(); ++p) {
        std::string piece = p == 0 ? pieces[p] : " " + pieces[p];
        if (p + 1 == pieces.size()) {
          name = std::move(piece);
        } else {
          leading_pieces[r].push_back(std::move(piece));
        }
      }
    }
  }
  for (const std::vector<std::string>& row : cells) {
    for (std::size_t c = 0; c < columns; ++c) {
      widths[c] = std::max(widths[c], utf16_length(row[c]) + 5);
    }
  }
  write_table(out, cells, leading_pieces, widths, style.pads_last, eol);
  return style;
}

void write_rekordbox(std::string& out, const std::vector<Row>& rows, const Catalogue& cat, Rng& rng,
                     bool with_artwork, std::string_view eol) {
  out += with_artwork
             ? "#\tArtwork\tTrack Title\tArtist\tAlbum\tGenre\tBPM\tRating\tTime\tKey\tDate Added"
             : "#\tTrack Title\tArtist\tBPM\tTime\tKey\tGenre\tDate Added";
  out += eol;
  std::string bpm;
  std::string time;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // Junk rows borrow the details of some real track.
    const std::size_t source =
        row.track != WrittenRow::JUNK ? row.track : rng.below(cat.tracks.size());
    const TrackDetails d = details_of(cat, source, kFirstDay);
    bpm.clear();
    append_number(bpm, d.bpm_hundredths / 100, 1);
    bpm += '.';
    append_number(bpm, d.bpm_hundredths % 100, 2);
    time.clear();
    append_number(time, d.duration / 60, 2);
    time += ':';
    append_number(time, d.duration % 60, 2);

    append_number(out, i + 1, 1);
    out += '\t';
    if (with_artwork) {
      out += '\t';
      out += row.title;
      out += '\t';
      out += row.artist;
      out += '\t';
      out += d.album;
      out += '\t';
      out += d.genre;
      out += '\t';
      out += bpm;
      out += '\t';
      if (rng.chance(400)) append_number(out, rng.below(6), 1);
      out += '\t';
      out += time;
      out += '\t';
      out += d.key;
      out += '\t';
    } else {
      out += row.title;
      out += '\t';
      out += row.artist;
      out += '\t';
      out += bpm;
      out += '\t';
      out += time;
      out += '\t';
      out += d.key;
      out += '\t';
      out += d.genre;
      out += '\t';
    }
    append_date(out, d.added_day);
    out += eol;
  }
}

// UTF-8 text to the file's bytes.
std::string encode(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::utf8) return std::string(text);
  if (encoding == TextEncoding::utf8_bom) {
    std::string out;
    out.reserve(text.size() + 3);
    out += "\xEF\xBB\xBF";
    out += text;
    return out;
  }
  const bool little = encoding == TextEncoding::utf16le_bom;
  // At most two bytes per UTF-8 byte, plus the BOM.
  std::string out(text.size() * 2 + 2, '\0');
  char* at = out.data();
  auto unit = [&at, little](std::uint32_t u) {
    const char lo = static_cast<char>(u & 0xFF);
    const char hi = static_cast<char>(u >> 8);
    *at++ = little ? lo : hi;
    *at++ = little ? hi : lo;
  };
  unit(0xFEFF);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      unit(b);
      ++i;
      continue;
    }
    std::uint32_t cp;
    std::size_t len;
    if (b < 0xE0) {
      cp = b & 0x1Fu;
      len = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0Fu;
      len = 3;
    } else {
      cp = b & 0x07u;
      len = 4;
    }
    for (std::size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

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

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

struct FileKind {
  ExportFormat format;
  TextEncoding encoding;
  LineEnding line_ending;
};

// The first exports of every folder: each format, header, encoding and line
// ending at least once.
constexpr std::array<FileKind, 8> kOpeningKinds{{
    {ExportFormat::serato, TextEncoding::utf8, LineEnding::cr_lf},
    {ExportFormat::rekordbox_with_artwork, TextEncoding::utf16le_bom, LineEnding::cr_lf},
    {ExportFormat::serato, TextEncoding::utf8_bom, LineEnding::lf},
    {ExportFormat::rekordbox_plain, TextEncoding::utf16be_bom, LineEnding::cr},
    {ExportFormat::serato, TextEncoding::utf16le_bom, LineEnding::cr},
    {ExportFormat::rekordbox_plain, TextEncoding::utf8, LineEnding::lf},
    {ExportFormat::serato, TextEncoding::utf16be_bom, LineEnding::cr_lf},
    {ExportFormat::rekordbox_with_artwork, TextEncoding::utf8_bom, LineEnding::lf},
}};

FileKind random_kind(Rng& rng) {
  constexpr std::array<ExportFormat, 3> kFormats{
      ExportFormat::serato, ExportFormat::rekordbox_with_artwork, ExportFormat::rekordbox_plain};
  constexpr std::array<TextEncoding, 4> kEncodings{TextEncoding::utf8, TextEncoding::utf8_bom,
                                                   TextEncoding::utf16le_bom,
                                                   TextEncoding::utf16be_bom};
  constexpr std::array<LineEnding, 3> kEndings{LineEnding::cr_lf, LineEnding::lf, LineEnding::cr};
  FileKind kind;
  kind.format = kFormats[weighted(rng, std::array<unsigned, 3>{550, 250, 200})];
  if (kind.format == ExportFormat::serato) {
    kind.encoding = kEncodings[weighted(rng, std::array<unsigned, 4>{650, 150, 120, 80})];
    kind.line_ending = kEndings[weighted(rng, std::array<unsigned, 3>{700, 200, 100})];
  } else {
    kind.encoding = kEncodings[weighted(rng, std::array<unsigned, 4>{60, 80, 800, 60})];
    kind.line_ending = kEndings[weighted(rng, std::array<unsigned, 3>{850, 100, 50})];
  }
  return kind;
}

}  // namespace

GeneratedHistory write_history_folder(const std::filesystem::path& folder,
                                      const HistoryOptions& options) {
  if (options.tracks == 0) throw std::invalid_argument("tracks must be at least 1");
  if (!(options.variant_rate >= 0.0 && options.variant_rate <= 1.0)) {
    throw std::invalid_argument("variant_rate must lie in [0, 1]");
  }
  if (options.tracks > std::numeric_limits<std::uint32_t>::max() / 4) {
    throw std::invalid_argument("too many tracks");
  }
  std::filesystem::create_directories(folder);

  const Catalogue cat = make_catalogue(options);
  Rng plan(stream_seed(options.seed, 2));
  long long day = kFirstDay + static_cast<long long>(plan.below(365));

  GeneratedHistory history;
  history.files.reserve(options.exports);
  std::vector<std::uint8_t> seen(cat.spellings.size(), 0);
  std::string text;
  std::string first_bytes;
  const std::size_t mean = options.plays_per_export;
  std::size_t serato_files = 0;

  for (std::size_t i = 0; i < options.exports; ++i) {
    const FileKind random = random_kind(plan);
    const FileKind kind = i < kOpeningKinds.size() ? kOpeningKinds[i] : random;
    const std::size_t plays = mean / 2 + plan.below(mean + 1);
    std::string_view extension = ".txt";
    if (plan.chance(20)) extension = plan.chance(500) ? ".TXT" : ".Txt";

    std::string name;
    append_date(name, day);
    name += " Set ";
    append_number(name, i + 1, 4);
    name += extension;

    Rng rng(stream_seed(options.seed, 1000 + i));
    const bool serato = kind.format == ExportFormat::serato;
    std::vector<Row> rows = play_set(cat, rng, plays, serato);
    text.clear();
    GeneratedFile file;
    if (serato) {
      const SeratoStyle* opening =
          i < kOpeningKinds.size() && serato_files < kOpeningSeratoStyles.size()
              ? &kOpeningSeratoStyles[serato_files]
              : nullptr;
      ++serato_files;
      const SeratoStyle style =
          write_serato(text, rows, cat, rng, opening, day, line_break(kind.line_ending));
      file.serato_layout = style.layout;
      file.serato_clock = style.clock;
    } else {
      write_rekordbox(text, rows, cat, rng, kind.format == ExportFormat::rekordbox_with_artwork,
                      line_break(kind.line_ending));
    }
    const std::string bytes = encode(text, kind.encoding);
    file.path = folder / name;
    write_file(file.path, bytes);
    if (i == 0) first_bytes = bytes;

    file.format = kind.format;
    file.encoding = kind.encoding;
    file.line_ending = kind.line_ending;
    for (Row& row : rows) {
      if (row.track == WrittenRow::JUNK) {
        ++file.junk_rows;
      } else {
        ++file.plays;
        seen[cat.tracks[row.track].first_spelling + row.spelling] = 1;
      }
      if (options.keep_rows) {
        file.rows.push_back(
            WrittenRow{row.track, row.spelling, std::move(row.artist), std::move(row.title)});
      }
    }
    history.plays += file.plays;
    history.junk_rows += file.junk_rows;
    history.files.push_back(std::move(file));
    day += static_cast<long long>(plan.below(4));
  }
  history.distinct_titles_written =
      static_cast<std::size_t>(std::count(seen.begin(), seen.end(), std::uint8_t{1}));

  if (options.non_export_files && options.exports > 0) {
    const std::filesystem::path notes = folder / "notes.md";
    write_file(notes,
               "# Gig notes\n\n"
               "- Bring the spare USB stick.\n"
               "- Friday: warm-up set, keep it under 122 BPM.\n");
    history.other_files.push_back(notes);
    const std::filesystem::path backup = folder / "backup.txt.bak";
    write_file(backup, first_bytes);
    history.other_files.push_back(backup);
  }
  return history;
}

}  // namespace mixlore::testing
