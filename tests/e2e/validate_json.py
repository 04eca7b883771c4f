#!/usr/bin/env python3
"""Checks JSON values against one definition of docs/status.schema.json.

usage: validate_json.py [--openapi FILE] SCHEMA DEFINITION FILE...

Each FILE holds JSON values, one per line (a pretty-printed document is one
value too). Every value must be valid against $defs/DEFINITION of SCHEMA.
With --openapi, every $ref of that OpenAPI description must also resolve.

Before it validates anything it checks the tools and the schema: the
validator must be a JSON Schema 2020-12 one, the schema valid against its
meta-schema, every $ref in it resolvable, and the member lists that the
stream's selections repeat equal to the document's own.

Exit status: 0 all valid, 1 some value invalid (each error on stderr),
2 a fault in the tools, the schema or the files.
"""

import json
import sys

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError as error:  # Debian's python3-jsonschema is missing
    print(f"validate_json: {error} (install python3-jsonschema)", file=sys.stderr)
    sys.exit(2)

# The invalid values whose errors are shown; the rest are only counted.
SHOWN_INVALID = 10

# Pairs of definitions whose member names must agree: a selection of the
# stream lists, for each member of the document, how it is written there.
SAME_MEMBERS = [
    ("status_document", "stream_selection"),
    ("telemetry_record", "telemetry_selection"),
]


class Fault(Exception):
    """A fault in the tools, the schema or the files (exit status 2)."""


def walk_refs(value, path=""):
    """Yields (where, target) for every "$ref" in a JSON tree."""
    if isinstance(value, dict):
        for key, item in value.items():
            if key == "$ref" and isinstance(item, str):
                yield path or "/", item
            else:
                yield from walk_refs(item, f"{path}/{key}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from walk_refs(item, f"{path}/{index}")


def pointer_target(document, fragment, what):
    """The value at the JSON pointer `fragment` ("/$defs/x") of `document`."""
    value = document
    for token in fragment.split("/")[1:] if fragment else []:
        token = token.replace("~1", "/").replace("~0", "~")
        if isinstance(value, dict) and token in value:
            value = value[token]
        elif isinstance(value, list) and token.isdigit() and int(token) < len(value):
            value = value[int(token)]
        else:
            raise Fault(f"{what}: no {fragment!r}")
    return value


def check_schema(schema):
    if jsonschema.validators.validator_for(schema) is not Draft202012Validator:
        raise Fault("the schema does not declare JSON Schema 2020-12 as its $schema")
    if Draft202012Validator.META_SCHEMA.get("$id") != "https://json-schema.org/draft/2020-12/schema":
        raise Fault("this jsonschema's 2020-12 validator has another meta-schema")
    try:
        Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        raise Fault(f"the schema is not valid JSON Schema 2020-12: {error.message}") from error
    resolver = jsonschema.RefResolver.from_schema(schema)
    for where, target in walk_refs(schema):
        try:
            resolver.resolve(target)
        except jsonschema.RefResolutionError as error:
            raise Fault(f"the schema's $ref {target!r} at {where} does not resolve: {error}")
    defs = schema.get("$defs", {})
    for whole, selection in SAME_MEMBERS:
        mine = list(defs[whole]["properties"])
        theirs = list(defs[selection]["properties"])
        if mine != theirs:
            raise Fault(f"$defs/{selection} lists {theirs}, not the members of $defs/{whole}: {mine}")


def check_openapi(path, schema, schema_name):
    import yaml  # python3-yaml; only this check needs it

    try:
        with open(path, encoding="utf-8") as file:
            description = yaml.safe_load(file)
    except yaml.YAMLError as error:
        raise Fault(f"{path} is not YAML: {error}") from error
    if not str(description.get("openapi", "")).startswith("3.1."):
        raise Fault(f"{path} is not an OpenAPI 3.1 description")
    operations = set()
    for route, item in description.get("paths", {}).items():
        for method, operation in item.items():
            name = operation.get("operationId")
            if name in operations:
                raise Fault(f"{path}: operationId {name!r} is used twice")
            operations.add(name)
            for status, response in operation.get("responses", {}).items():
                if "$ref" not in response and "description" not in response:
                    raise Fault(f"{path}: {method} {route} {status} has no description")
    for where, target in walk_refs(description):
        document, _, fragment = target.partition("#")
        if document == "":
            pointer_target(description, fragment, f"{path} {where}")
        elif document == schema_name:
            pointer_target(schema, fragment, f"{path} {where}")
        else:
            raise Fault(f"{path} {where}: $ref {target!r} names another file")


def values_in(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    try:
        yield 1, json.loads(text)
        return
    except json.JSONDecodeError:
        pass
    for number, line in enumerate(text.splitlines(), start=1):
        if line.strip():
            try:
                yield number, json.loads(line)
            except json.JSONDecodeError as error:
                raise Fault(f"{path}:{number}: not JSON: {error}") from error


def validator_for(schema, definition):
    if definition not in schema.get("$defs", {}):
        raise Fault(f"the schema has no $defs/{definition}")
    # The same schema with the chosen definition at its root, so its local
    # references resolve exactly as in the file.
    rooted = dict(schema)
    rooted["$ref"] = f"#/$defs/{definition}"
    return Draft202012Validator(rooted)


def main(argv):
    openapi = None
    if len(argv) >= 2 and argv[0] == "--openapi":
        openapi, argv = argv[1], argv[2:]
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    schema_path, definition, files = argv[0], argv[1], argv[2:]
    try:
        with open(schema_path, encoding="utf-8") as file:
            schema = json.load(file)
        check_schema(schema)
        if openapi:
            check_openapi(openapi, schema, schema_path.replace("\\", "/").rsplit("/", 1)[-1])
        validator = validator_for(schema, definition)
        invalid = 0
        checked = 0
        for path in files:
            for number, value in values_in(path):
                checked += 1
                errors = sorted(validator.iter_errors(value), key=lambda e: list(e.path))
                if errors and invalid < SHOWN_INVALID:
                    for error in errors[:5]:
                        where = "/".join(str(part) for part in error.absolute_path) or "(root)"
                        print(f"{path}:{number}: {where}: {error.message[:300]}", file=sys.stderr)
                invalid += bool(errors)
    except (Fault, OSError, json.JSONDecodeError, jsonschema.RefResolutionError) as error:
        print(f"validate_json: {error}", file=sys.stderr)
        return 2
    print(f"validate_json: {checked - invalid} of {checked} values valid against $defs/{definition}")
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
