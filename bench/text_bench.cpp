// Text lookup: the resolver's parse-once index against parsing the whole
// table for every lookup, and the reader's cost as the table grows.
//
//   kerrow_text_bench [--benchmark_filter=Lookup]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "core/player_prefs_controller.h"
#include "platform/preference_store.h"
#include "text/csv_reader.h"
#include "text/language_resolver.h"

namespace {

constexpr const char* kLanguages[] = {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"};

// A table shaped like the UI text table: short and long texts, tags, quoted
// cells with semicolons and quotes, escaped line breaks, a few numbers.
std::string MakeTable(int keys) {
  std::mt19937 random(42);
  const std::vector<std::string> words = {"the",      "case",   "puzzle", "answer", "witness",
                                          "report",   "mission", "lead",  "[green]", "*",
                                          "Korbann",  "\\n",     "[name]", "detective"};
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
  std::uniform_int_distribution<int> length(2, 24);
  std::uniform_int_distribution<int> kind(0, 19);
  std::string table = "Key";
  for (const char* language : kLanguages) table += std::string(";") + language;
  table += "\r\n";
  for (int k = 0; k < keys; ++k) {
    table += "key" + std::to_string(k) + "Text";
    for (std::size_t l = 0; l < std::size(kLanguages); ++l) {
      table += ';';
      const int shape = kind(random);
      if (shape == 0) {
        table += std::to_string(k);
        continue;
      }
      std::string text;
      for (int w = length(random); w > 0; --w) text += words[word(random)] + " ";
      if (shape == 1) {
        table += "\"" + text + "; \"\"quoted\"\"\"";
      } else {
        table += text;
      }
    }
    table += "\r\n";
  }
  return table;
}

class MemoryPreferences : public kerrow::platform::PreferenceStore {
 public:
  std::int32_t GetInt(std::string_view) override { return 0; }
  std::string GetString(std::string_view key) override {
    auto it = texts_.find(key);
    return it == texts_.end() ? std::string() : it->second;
  }
  void SetInt(std::string_view, std::int32_t) override {}
  void SetString(std::string_view key, std::string_view value) override {
    texts_.insert_or_assign(std::string(key), std::string(value));
  }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

// Every key of the table, in a fixed shuffled order, plus some unknown ones.
std::vector<std::string> LookupKeys(const std::string& table) {
  std::vector<std::string> keys;
  for (const auto& row : kerrow::CSVReader::Read(table)) {
    if (auto key = row.find("Key"); key != row.end()) keys.push_back(kerrow::CellText(key->second));
  }
  for (int i = 0; i < 8; ++i) keys.push_back("missingKey" + std::to_string(i));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

// The stand of the world a resolver needs, for one language.
struct ResolverSetup {
  explicit ResolverSetup(const std::string& table)
      : prefs(store), gameState(prefs), resolver(table, {}, gameState, prefs, nullptr) {
    resolver.SetLanguage("PL");
  }
  MemoryPreferences store;
  kerrow::PlayerPrefsController prefs;
  kerrow::GameState gameState;
  kerrow::LanguageResolver resolver;
};

// What a lookup costs when it parses the table each time: read it whole,
// take the first row with the key, then the same tag replacement.
std::string FindByParsing(const kerrow::LanguageResolver& tags, const std::string& table,
                          const std::string& language, const std::string& key) {
  for (const auto& row : kerrow::CSVReader::Read(table)) {
    auto cell = row.find("Key");
    if (cell == row.end() || kerrow::CellText(cell->second) != key) continue;
    auto text = row.find(language);
    if (text == row.end()) return key;
    return tags.ReplaceTagBySprite(kerrow::CellText(text->second));
  }
  return {};
}

std::string ShippedTable() {
  std::ifstream in(std::string(KERROW_CONTENT_DIR) + "/l18n.csv", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& TableFor(const benchmark::State& state) {
  static const std::string generated = MakeTable(300);
  static const std::string shipped = ShippedTable();
  return state.range(0) == 0 ? generated : shipped;
}

void LabelTable(benchmark::State& state, const std::string& table) {
  state.SetLabel((state.range(0) == 0 ? "generated " : "shipped ") +
                 std::to_string(kerrow::CSVReader::Read(table).size()) + " keys");
}

void BM_LookupParsedOnce(benchmark::State& state) {
  const std::string& table = TableFor(state);
  if (table.empty()) return state.SkipWithError("no table");
  ResolverSetup setup(table);
  const std::vector<std::string> keys = LookupKeys(table);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(setup.resolver.FindUIText(keys[next]));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  LabelTable(state, table);
}

void BM_LookupParsedPerCall(benchmark::State& state) {
  const std::string& table = TableFor(state);
  if (table.empty()) return state.SkipWithError("no table");
  ResolverSetup setup(table);
  const std::vector<std::string> keys = LookupKeys(table);
  const std::string language = setup.resolver.GetLanguage();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindByParsing(setup.resolver, table, language, keys[next]));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  LabelTable(state, table);
}

// Reader alone: should grow linearly with the number of keys.
void BM_ReadTable(benchmark::State& state) {
  const std::string table = MakeTable(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kerrow::CSVReader::Read(table));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Argument 0: the generated 300-key table; 1: app/content/l18n.csv.
BENCHMARK(BM_LookupParsedOnce)->Arg(0)->Arg(1);
BENCHMARK(BM_LookupParsedPerCall)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadTable)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
