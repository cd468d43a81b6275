#!/usr/bin/env python3
"""Validates kvx's JSON output against the schema in docs/.

validate_json.py SCHEMA FILE...: each FILE holds what one kvx run printed,
one JSON document (--json) or one document per line (--json-lines).
Prints each fault with the file it is in; exits 1 when there is one.
"""
import json
import sys

import jsonschema


def documents(text):
    try:
        yield json.loads(text)
        return
    except json.JSONDecodeError:
        pass
    for line in text.splitlines():
        yield json.loads(line)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    faults = 0
    checked = 0
    for name in sys.argv[2:]:
        with open(name, encoding="utf-8") as f:
            text = f.read()
        try:
            for document in documents(text):
                checked += 1
                for error in validator.iter_errors(document):
                    faults += 1
                    where = "/".join(str(p) for p in error.absolute_path)
                    print(f"{name}: at /{where}: {error.message[:400]}")
        except json.JSONDecodeError as e:
            faults += 1
            print(f"{name}: not JSON: {e}")
    if checked == 0:
        print("no documents given")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
