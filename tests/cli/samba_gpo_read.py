#!/usr/bin/python3
"""Reads registry policy files and security templates with Samba's own
parsers (python3-samba) and prints one line per entry, so that a test can
compare a second reader's view of our files with what we meant to write.

usage: samba_gpo_read.py pol FILE | inf FILE | ini FILE
  pol: KEY<TAB>VALUE<TAB>TYPE<TAB>DATA, DATA as text:UTF-8-hex, dword:N or hex:BYTES
  inf: service<TAB>NAME<TAB>MODE<TAB>ACL for [Service General Setting]
  ini: SECTION<TAB>KEY<TAB>VALUE for every key of gpt.ini
"""
import sys

from samba.dcerpc import preg
from samba.gp_parse.gp_inf import GptTmplInfParser
from samba.gp_parse.gp_ini import GPTIniParser
from samba.ndr import ndr_unpack


def data_text(data):
    if isinstance(data, str):
        return "text:" + data.encode("utf-8").hex()
    if isinstance(data, int):
        return "dword:%d" % data
    return "hex:" + bytes(data).hex()


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        raw = f.read()
    if kind == "pol":
        pol = ndr_unpack(preg.file, raw)
        print("header\t%s\t%d\t%d" % (pol.header.signature, pol.header.version, pol.num_entries))
        for e in pol.entries:
            print("\t".join([e.keyname, e.valuename, str(e.type), data_text(e.data)]))
    elif kind == "ini":
        ini = GPTIniParser()
        ini.parse(raw)
        for section in ini.ini_conf.sections():
            for key, value in ini.ini_conf.items(section):
                print("\t".join([section, key, value]))
    else:
        inf = GptTmplInfParser()
        inf.parse(raw)
        for name, mode, acl in inf.sections["Service General Setting"].param_list:
            print("\t".join(["service", name, mode, acl]))


if __name__ == "__main__":
    main()
