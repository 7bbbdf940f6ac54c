// The API key in the Windows Credential Manager. Windows only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "ai/key_store.h"

namespace mixlore::ai {

// One generic credential of this machine's user, by default named
// "Mixlore/Gemini API key", whose blob is the key's UTF-8 bytes. Error texts
// name the failing call and its Windows error code. Calls may come from any
// thread.
class WindowsCredentialStore : public CredentialStore {
 public:
  // The program's own entry.
  static constexpr wchar_t DEFAULT_TARGET_NAME[] = L"Mixlore/Gemini API key";
  // The most bytes a credential's blob may hold on Windows (5 * 512; older
  // headers, mingw-w64's among them, still say 512).
  static constexpr std::size_t MAX_KEY_BYTES = 5 * 512;

  WindowsCredentialStore() : WindowsCredentialStore(DEFAULT_TARGET_NAME) {}
  // A store under another name, for tests that must not touch the real entry.
  explicit WindowsCredentialStore(std::wstring target_name)
      : target_name_(std::move(target_name)) {}

  // Throws KeyStoreError, storing nothing, for a key longer than
  // MAX_KEY_BYTES: it is never cut short.
  void save(const std::string& key) override;
  std::optional<std::string> load() override;
  // Removes the entry if there is one. Throws KeyStoreError on failure.
  void clear();

 private:
  std::wstring target_name_;
};

}  // namespace mixlore::ai
