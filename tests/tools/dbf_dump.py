#!/usr/bin/python3
"""Prints a table file as an independent reader sees it.

One line per field ("field NAME TYPE LENGTH DECIMALS"), then one line per
live record and one per deleted record ("live" or "deleted", then
NAME=value pairs: texts and numbers as Python literals, dates in ISO form).
"""
import sys

from dbfread import DBF


def show(value):
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return repr(value)


def main():
    dbf = DBF(sys.argv[1], load=True, char_decode_errors="strict")
    for field in dbf.fields:
        print("field %s %s %d %d" % (field.name, field.type, field.length, field.decimal_count))
    for kind, records in (("live", dbf.records), ("deleted", dbf.deleted)):
        for record in records:
            pairs = ("%s=%s" % (name, show(value)) for name, value in record.items())
            print(kind + " " + " ".join(pairs))


if __name__ == "__main__":
    main()
