// The Gemini API key: kept in the platform's per-user credential store, with
// the plain file api_key.txt of earlier versions read once and moved into
// the store.
//
// The key is a secret: nothing here prints it, logs it, puts it in an error
// text or writes it to a file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace mixlore::ai {

// A credential store that cannot be written or read. what() is the
// platform's own text (a GError message, a Windows error code) and never
// holds the key.
class KeyStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform's per-user credential store, holding one entry of Mixlore's
// own. Calls block (a D-Bus round trip, perhaps an unlock prompt), so keep
// them off the Tk thread.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Stores `key`, replacing any earlier one. Throws KeyStoreError on failure.
  virtual void save(const std::string& key) = 0;
  // The stored key, or nothing when there is no entry. Throws KeyStoreError
  // when the store cannot be read.
  virtual std::optional<std::string> load() = 0;
};

// The store of this build: the Secret Service on Linux, the Credential
// Manager on Windows.
std::unique_ptr<CredentialStore> platform_credential_store();

// The API key to use, or nothing:
// - nothing when `api_key_file` is unset (the store is not asked);
// - the content of `api_key_file` with white space trimmed at both ends, if
//   that file can be read and the result is not empty: the user's newer
//   word. When the store already holds that key the file is removed;
//   otherwise the key is moved at once: saved into `store`, loaded back,
//   and only when the store gave it back unchanged is the file removed.
//   When the store fails, a diagnostic line says so, the file stays and the
//   key is still returned;
// - else the key in `store`, if it holds a non-empty one.
// When the store cannot be read, a diagnostic line says so and the file is
// used as above but never removed.
std::optional<std::string> load_api_key(CredentialStore& store,
                                        const std::optional<std::filesystem::path>& api_key_file);

// Saves `key` into `store` for good, then removes `api_key_file` if it is
// still there (it would hold an outdated key in the clear). Does nothing when
// `api_key_file` is unset. Throws KeyStoreError when the store fails, leaving
// the file as it was. Never writes the key into the file.
void save_api_key(CredentialStore& store, const std::optional<std::filesystem::path>& api_key_file,
                  const std::string& key);

}  // namespace mixlore::ai
