#if defined(_WIN32)
#include "ai/windows_credential_store.h"

#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include <memory>

namespace mixlore::ai {
namespace {

KeyStoreError windows_error(const char* call, DWORD code) {
  return KeyStoreError(std::string(call) + " failed with Windows error " + std::to_string(code));
}

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

}  // namespace

void WindowsCredentialStore::save(const std::string& key) {
  if (key.size() > MAX_KEY_BYTES) {
    throw KeyStoreError("The API key is too long for the Credential Manager (" +
                        std::to_string(key.size()) + " bytes, at most " +
                        std::to_string(MAX_KEY_BYTES) + ")");
  }
  // CREDENTIALW wants writable copies of the name and the blob.
  std::wstring target = target_name_;
  std::string blob = key;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const BOOL written = CredWriteW(&credential, 0);
  const DWORD code = written ? ERROR_SUCCESS : GetLastError();
  SecureZeroMemory(blob.data(), blob.size());
  if (!written) throw windows_error("CredWriteW", code);
}

std::optional<std::string> WindowsCredentialStore::load() {
  CREDENTIALW* found = nullptr;
  if (!CredReadW(target_name_.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    throw windows_error("CredReadW", code);
  }
  std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
  if (!credential->CredentialBlob || credential->CredentialBlobSize == 0) return std::string();
  std::string key(reinterpret_cast<const char*>(credential->CredentialBlob),
                  credential->CredentialBlobSize);
  SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  return key;
}

void WindowsCredentialStore::clear() {
  if (CredDeleteW(target_name_.c_str(), CRED_TYPE_GENERIC, 0)) return;
  const DWORD code = GetLastError();
  if (code != ERROR_NOT_FOUND) throw windows_error("CredDeleteW", code);
}

std::unique_ptr<CredentialStore> platform_credential_store() {
  return std::make_unique<WindowsCredentialStore>();
}

}  // namespace mixlore::ai
#endif  // defined(_WIN32)
