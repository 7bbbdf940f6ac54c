// The Secret Service store driven from a process of its own, for the
// key-store tests (GDBus keeps the first session bus a process connects to,
// so a test that wants another bus needs another process):
//
//   key_store_probe save    stores the text on standard input, as it is
//   key_store_probe load    prints the stored key, or exits 3 when none
//
// A KeyStoreError is written to standard error as "KeyStoreError: TEXT"
// with exit status 1; usage errors exit 2.
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "ai/secret_service_store.h"

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command != "save" && command != "load") {
    std::cerr << "usage: key_store_probe save|load\n";
    return 2;
  }
  mixlore::ai::SecretServiceStore store;
  try {
    if (command == "save") {
      store.save(std::string(std::istreambuf_iterator<char>(std::cin), {}));
      return 0;
    }
    std::optional<std::string> key = store.load();
    if (!key) return 3;
    std::cout << *key;
    return 0;
  } catch (const mixlore::ai::KeyStoreError& e) {
    std::cerr << "KeyStoreError: " << e.what() << "\n";
    return 1;
  }
}
