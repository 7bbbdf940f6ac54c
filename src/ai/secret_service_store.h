// The API key in the freedesktop Secret Service (gnome-keyring, KeePassXC)
// through libsecret. Linux only.
#pragma once

#include "ai/key_store.h"

namespace mixlore::ai {

// One item in the default collection (the login keyring), found by the
// schema "org.mixlore.Mixlore.ApiKey" with service = "gemini" and labelled
// "Mixlore Gemini API key". Error texts are the GError messages. Calls may
// come from any thread.
class SecretServiceStore : public CredentialStore {
 public:
  void save(const std::string& key) override;
  std::optional<std::string> load() override;
  // Removes the item if there is one. Throws KeyStoreError on failure.
  void clear();
};

}  // namespace mixlore::ai
