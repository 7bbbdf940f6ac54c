// The analysis cache: the last rebuilt HistoryData in one file, so that a
// start with unchanged exports skips the import and the grouping.
//
// File format (all integers little-endian):
//
//   marker      8 bytes   "MXLCACHE"
//   transitions u64 length, then that many bytes:
//                 u64 title count, that many texts (each title of the
//                 graph once); u64 key count; per key: u32 title number,
//                 u32 successor count; per successor: u32 title number,
//                 u64 count (1 or more)
//   variants    u64 length, then that many bytes:
//                 u64 entry count; per entry: text (canonical title),
//                 u64 title count, that many texts
//   known songs u64 length, then that many bytes:
//                 u64 title count, that many texts
//   checksum    u32       CRC-32 of every byte before it
//
// where a text is a u64 byte length and that many bytes of UTF-8. Orders are
// kept exactly: keys and successors in graph order, variant entries and
// their lists, the known songs. The file holds nothing else: no folder, no
// list of exports, no version.
//
// A file that is cut short, altered, lacks a member or has anything after
// the checksum is undecodable. That is a different outcome from a file that
// cannot be opened or read.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "history/history_types.h"

namespace mixlore::history {

// The name of the cache file in the data folder.
inline constexpr std::string_view CACHE_FILE_NAME = "velmora_cache.pkl";

// How old a leftover new file of an earlier cache write must be before a
// later write removes it.
inline constexpr std::chrono::hours STALE_TEMPORARY_AGE{1};

// Thrown when the cache file's bytes are not a valid record, also when
// decoding them fails for any other reason (memory exhausted by a record
// that claims too much).
class CacheUndecodable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the cache must not be used for `history_folder` (which exists):
// no cache file, an empty one, or an export (a name ending in ".txt" in any
// case, whatever it is) modified strictly later than the cache, comparing
// modification times at full precision. Other names are never looked at.
// Failures of the file system propagate as std::filesystem::filesystem_error.
bool is_cache_stale(const std::optional<std::filesystem::path>& cache_path,
                    const std::filesystem::path& history_folder);

// The bytes of a record, and the record back from them (throws
// CacheUndecodable).
std::string encode_cache(const HistoryData& data);
HistoryData decode_cache(std::string_view bytes);

// Reads the cache file. Throws std::filesystem::filesystem_error when it
// cannot be opened or read, CacheUndecodable when its bytes are no record.
HistoryData read_cache(const std::filesystem::path& cache_path);

// Writes the record to `cache_path` atomically: a write that breaks off
// leaves the earlier file as it was. First removes the new files that
// earlier writes left behind when the program ended between their write and
// their rename ("velmora_cache.pkl.tmp-" and digits), once they are
// STALE_TEMPORARY_AGE old. Does nothing for an unset path. Throws
// std::filesystem::filesystem_error on failure.
void write_cache(const std::optional<std::filesystem::path>& cache_path, const HistoryData& data);

}  // namespace mixlore::history
