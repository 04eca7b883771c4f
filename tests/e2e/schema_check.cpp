/*
 * Writes the values to a JSON Lines file, runs the Python validator on it as a child process, and
 * hands back its exit code and text without judging them.
 */
#include "schema_check.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "child_process.h"

using quorvant::testing::ChildProcess;

SchemaVerdict check_against_schema(const std::string& definition,
                                   const std::vector<std::string>& values,
                                   const std::filesystem::path& folder) {
  // A second check of the same definition in the same folder overwrites this file.
  const std::filesystem::path file = folder / (definition + "-values.jsonl");
  {
    // The inner block closes the stream, flushing its buffer, before the validator starts reading.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& value : values) {
      // One line is one value, so a pretty-printed JSON text would be read as several broken ones.
      if (value.find('\n') != std::string::npos) {
        throw std::invalid_argument("a value to check spans lines: " + value.substr(0, 200));
      }
      out << value << '\n';
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  const std::filesystem::path source = QUORVANT_SOURCE_DIR;
  ChildProcess validator(
      QUORVANT_PYTHON3, {(source / "tests/e2e/validate_json.py").string(), "--openapi",
                         (source / "docs/local-api.yaml").string(),
                         (source / "docs/status.schema.json").string(), definition, file.string()});
  SchemaVerdict verdict;
  verdict.exit = validator.wait_for_exit(std::chrono::seconds(60));
  verdict.output = validator.output() + validator.errors();
  return verdict;
}
