// The API key in the Windows Credential Manager. Windows only.
#pragma once

#include "ai/key_store.h"

namespace mixlore::ai {

// One generic credential of this machine's user, named
// "Mixlore/Gemini API key", whose blob is the key's UTF-8 bytes. Error texts
// name the failing call and its Windows error code. Calls may come from any
// thread.
class WindowsCredentialStore : public CredentialStore {
 public:
  void save(const std::string& key) override;
  std::optional<std::string> load() override;
};

}  // namespace mixlore::ai
