"""Reads one JSON document from stdin with Python's json module, as a user's script does, and
prints the value at each path given ("0.texts.dc_average": the first item's texts' entry) as
path=value, the value written back by json.dumps. A path that is not there, or input that is
not exactly one JSON document, ends with an error. With --fsencode PATH the value is a file
name, printed as the bytes os.fsencode gives back (hex).
"""
import json
import os
import sys


def at(document, path):
    value = document
    for part in filter(None, path.split(".")):
        value = value[int(part)] if isinstance(value, list) else value[part]
    return value


def main():
    document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    arguments = sys.argv[1:]
    while arguments:
        path = arguments.pop(0)
        if path == "--fsencode":
            path = arguments.pop(0)
            print(path + "=" + os.fsencode(at(document, path)).hex())
        else:
            print(path + "=" + json.dumps(at(document, path), ensure_ascii=False, sort_keys=True))


main()
