// `kerbside store`: read and write the saved-progress store from the command line.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Modes.h"
#include "engine/base/JsonText.h"
#include "engine/core/Reflection.h"
#include "engine/store/ProgressStore.h"

namespace kerb::app {

namespace {
// Registers a command-line mode whose subcommands dump, read or write entries of the
// saved-progress store. Parsing fills one shared StoreArgs and puts a closure in the caller's
// runner; the store is opened only when that closure is run. The closure returns 0 on success, 1
// when the store cannot be read or written, and 2 when an argument of the write is rejected.
// Closures share ownership of the arguments, which therefore outlive AddStoreMode.
struct StoreArgs {
  // Stays empty when --data-dir is not given, which OpenStore takes as the default folder. The
  // option exists on the mode and on its subcommands, and both write here.
  std::string dataDir;
  std::string key;
  std::string kind;
  std::string value;
};

// The store, or null (said on stderr) when its saved values could not be read: printing
// nothing as if there were no progress would be a lie.
std::unique_ptr<ProgressStore> OpenStore(const std::string& dataDir) {
  auto store = ProgressStore::Open(dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir));
  if (store->SavedProgressUnreadable()) {
    std::fprintf(stderr, "kerbside: the saved progress in %s could not be read (see the message above)\n",
                 ValidUtf8(store->Path().string()).c_str());
    return nullptr;
  }
  return store;
}

// Nine significant digits are enough to read a float back to the same value, so 0.1f prints as
// 0.100000001.
void PrintValue(const StoreValue& v) {
  if (std::holds_alternative<int32_t>(v))
    std::printf("%d\n", std::get<int32_t>(v));
  else
    std::printf("%.9g\n", static_cast<double>(std::get<float>(v)));
}

// Takes the whole string as a base 10 number and leaves out untouched on failure. "0x10" stops at
// the x and is refused.
bool ParseInt(const std::string& s, int32_t& out) {
  if (s.empty()) return false;
  // strtoll reports overflow through errno but does not clear it on success, so a stale value
  // would reject good input.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // The range is checked while the value is still 64 bits wide: 2147483648 parses without an error
  // but would not fit int32_t. A lone "-" converts nothing, leaves end at the start and fails on
  // *end.
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& s, float& out) {
  // Decimal only: strtof would also take "0x10", "inf" and "nan".
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  // ERANGE also flags values that round to a tiny or zero float (1e-40): those are fine.
  float v = std::strtof(s.c_str(), &end);
  // The character filter lets through text such as "1e5e" or "+", which leaves characters unread.
  // "1e39" is read in full but overflows to infinity.
  if (*end || !std::isfinite(v)) return false;
  out = v;
  return true;
}
}  // namespace

// The callbacks keep a reference to run, so it must still exist when the command line is parsed.
void AddStoreMode(CLI::App& cli, ModeRunner& run) {
  auto args = std::make_shared<StoreArgs>();
  CLI::App* store = cli.add_subcommand("store", "Read or write the saved-progress store");
  store->require_subcommand(1);
  store->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());

  CLI::App* dump = store->add_subcommand("dump", "Print every key and value as JSON");
  dump->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());
  dump->callback([args, &run] {
    run = [args] {
      auto s = OpenStore(args->dataDir);
      if (!s) return 1;
      Json out = Json::object();
      for (auto& [k, v] : s->All()) {
        if (std::holds_alternative<int32_t>(v))
          out[k] = {{"kind", "int"}, {"value", std::get<int32_t>(v)}};
        else
          out[k] = {{"kind", "float"}, {"value", std::get<float>(v)}};
      }
      std::printf("%s\n", DumpJson(out, 2).c_str());
      return 0;
    };
  });

  CLI::App* get = store->add_subcommand("get", "Print one value (an absent key prints 0)");
  get->add_option("KEY", args->key, "Key")->required();
  get->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());
  get->callback([args, &run] {
    run = [args] {
      auto s = OpenStore(args->dataDir);
      if (!s) return 1;
      // An absent key also ends with exit code 0, so the output does not tell it from a stored
      // zero.
      auto it = s->All().find(args->key);
      if (it == s->All().end())
        std::printf("0\n");
      else
        PrintValue(it->second);
      return 0;
    };
  });

  CLI::App* set = store->add_subcommand("set", "Write one value");
  set->add_option("KEY", args->key, "Key")->required();
  set->add_option("KIND", args->kind, "int or float")->required()->check(CLI::IsMember({"int", "float"}));
  set->add_option("VALUE", args->value, "The value")->required();
  set->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());
  set->callback([args, &run] {
    run = [args] {
      if (args->key.empty()) {
        std::fprintf(stderr, "kerbside: the key must not be empty\n");
        return 2;
      }
      if (ValidUtf8(args->key) != args->key) {
        std::fprintf(stderr, "kerbside: the key must be UTF-8 text\n");
        return 2;
      }
      // The value is parsed before the store is opened, so a bad one ends the run without touching
      // the folder. Only the variable matching the kind is filled; IsMember has limited the kind
      // to these two.
      int32_t iv = 0;
      float fv = 0;
      if (args->kind == "int" && !ParseInt(args->value, iv)) {
        std::fprintf(stderr, "kerbside: '%s' is not a 32-bit integer\n", args->value.c_str());
        return 2;
      }
      if (args->kind == "float" && !ParseFloat(args->value, fv)) {
        std::fprintf(stderr, "kerbside: '%s' is not a finite decimal number\n", args->value.c_str());
        return 2;
      }
      auto s = OpenStore(args->dataDir);
      if (!s) return 1;
      if (!s->IsPersistent()) {
        std::fprintf(stderr, "kerbside: the store file could not be %s; nothing was written\n",
                     s->IsReadOnly() ? "written" : "opened");
        return 1;
      }
      bool ok = args->kind == "int" ? s->SetInt(args->key, iv) : s->SetFloat(args->key, fv);
      if (!ok) {
        std::fprintf(stderr, "kerbside: the value could not be written\n");
        return 1;
      }
      return 0;
    };
  });
}

}  // namespace kerb::app
