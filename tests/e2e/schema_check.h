#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A verdict of the API description's validator (tests/e2e/validate_json.py,
// run by Debian's python3 with its python3-jsonschema): a real JSON Schema
// 2020-12 validator, not our own reading of the schema.
struct SchemaVerdict {
  std::optional<int> exit;  // 0 all valid, 1 some invalid, 2 a fault; none: it hung
  std::string output;       // what it printed, errors included
};

// Checks each of `values` (one JSON text each, on one line) against
// $defs/`definition` of docs/status.schema.json, and that every reference of
// docs/local-api.yaml resolves. `folder` takes the file of values.
SchemaVerdict check_against_schema(const std::string& definition,
                                   const std::vector<std::string>& values,
                                   const std::filesystem::path& folder);
