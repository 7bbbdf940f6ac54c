#include "ai/key_store.h"

#include <system_error>

#include "text/text.h"
#include "text/windows_text.h"
#include "util/diagnostics.h"
#include "util/file_io.h"

namespace mixlore::ai {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Text files without a mark are in the ANSI code page on Windows; the key
// goes on as UTF-8. Bytes that do not convert give the empty text.
std::string from_default_encoding(const std::string& bytes) {
  std::optional<std::wstring> wide = text::ansi_to_wide(bytes);
  if (!wide) return {};
  return text::wide_to_utf8(*wide).value_or(std::string());
}
#else
// Text files are UTF-8 here; the bytes are kept as they are.
const std::string& from_default_encoding(const std::string& bytes) { return bytes; }
#endif

// The trimmed key in `file`, or nothing when it cannot be read or holds
// only white space.
std::optional<std::string> key_in_file(const fs::path& file) {
  std::optional<std::string> bytes = read_whole_file(file);
  if (!bytes) return std::nullopt;
  std::string key(text::trim(from_default_encoding(*bytes)));
  if (key.empty()) return std::nullopt;
  return key;
}

// Removes `file` if it is there, saying so when that fails.
void remove_key_file(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
  if (error) diagnostic("Could not remove " + utf8_path(file) + ": " + error.message());
}

// Moves `key`, read from `file`, into `store`; the file goes only once the
// store gives the key back.
void move_into_store(CredentialStore& store, const fs::path& file, const std::string& key) {
  try {
    store.save(key);
    if (store.load() != key) {
      diagnostic("The credential store did not keep the API key; keeping " + utf8_path(file));
      return;
    }
  } catch (const KeyStoreError& e) {
    diagnostic("Could not move the API key into the credential store: " + std::string(e.what()) +
               "; keeping " + utf8_path(file));
    return;
  }
  remove_key_file(file);
}

}  // namespace

std::optional<std::string> load_api_key(CredentialStore& store,
                                        const std::optional<fs::path>& api_key_file) {
  if (!api_key_file) return std::nullopt;
  std::optional<std::string> stored;
  bool store_readable = true;
  try {
    stored = store.load();
    if (stored && stored->empty()) stored.reset();
  } catch (const KeyStoreError& e) {
    diagnostic("Could not read the API key from the credential store: " + std::string(e.what()));
    store_readable = false;
  }
  std::optional<std::string> key = key_in_file(*api_key_file);
  if (!key) return stored;
  // The file holds the user's newer word: it replaces a different stored
  // key, and once the store holds it the copy in the clear goes.
  if (store_readable) {
    if (key == stored) {
      remove_key_file(*api_key_file);
    } else {
      move_into_store(store, *api_key_file, *key);
    }
  }
  return key;
}

void save_api_key(CredentialStore& store, const std::optional<fs::path>& api_key_file,
                  const std::string& key) {
  if (!api_key_file) return;
  store.save(key);
  remove_key_file(*api_key_file);
}

}  // namespace mixlore::ai
