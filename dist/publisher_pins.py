#!/usr/bin/env python3
"""publisher_pins.py <out.cpp> [certificate.pem ...]: writes the program's built-in
publisher pins, the encoded subject and issuer names of the first certificate of each file,
in the form the system reads them from a signature (CERT_INFO's Subject and Issuer blobs).
The update runs only an installer signed under one of these names; with no file the list is
empty and any valid signature is accepted (a development build).

A certificate, as the parts read here:
  Certificate  ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signature }
  TBSCertificate ::= SEQUENCE { [0] version OPTIONAL, serialNumber, signature,
                                issuer Name, validity, subject Name, ... }
"""
import base64
import re
import sys


def read_element(der, at):
    """One DER element at `at`: (tag, start of its content, end of the element)."""
    tag = der[at]
    length = der[at + 1]
    start = at + 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4:
            raise ValueError("unsupported DER length")
        length = int.from_bytes(der[start:start + count], "big")
        start += count
    end = start + length
    if end > len(der):
        raise ValueError("DER element runs past the end")
    return tag, start, end


def children(der, start, end):
    at = start
    while at < end:
        tag, content, after = read_element(der, at)
        yield tag, at, content, after
        at = after


def names_of(der):
    """(issuer, subject) as whole encoded Name elements."""
    _, cert_content, cert_end = read_element(der, 0)
    _, tbs_start, tbs_content, tbs_end = next(children(der, cert_content, cert_end))
    fields = list(children(der, tbs_content, tbs_end))
    if fields[0][0] == 0xA0:  # the explicit version
        fields = fields[1:]
    issuer, subject = fields[2], fields[4]
    return der[issuer[1]:issuer[3]], der[subject[1]:subject[3]]


def common_name(name):
    """The first commonName (2.5.4.3) of an encoded Name, for the log."""
    _, start, end = read_element(name, 0)
    for _, _, set_start, set_end in children(name, start, end):
        for _, _, seq_start, seq_end in children(name, set_start, set_end):
            parts = list(children(name, seq_start, seq_end))
            if name[parts[0][2]:parts[0][3]] == bytes([0x55, 0x04, 0x03]):
                return name[parts[1][2]:parts[1][3]].decode("utf-8", "replace")
    return ""


def first_certificate(path):
    text = open(path, encoding="ascii").read()
    found = re.search(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)
    if not found:
        raise ValueError(f"{path}: no certificate")
    return base64.b64decode("".join(found.group(1).split()))


def cpp_bytes(data):
    return ", ".join(f"0x{b:02x}" for b in data)


def cpp_text(text):
    """A C++ string literal of the UTF-8 text; other than plain characters, octal escapes
    (three digits each, so no escape runs on into the next character)."""
    plain = lambda b: b < 128 and (chr(b).isalnum() or chr(b) in " ().,-_")
    return '"' + "".join(chr(b) if plain(b) else f"\\{b:03o}" for b in text.encode()) + '"'


def main():
    out, certificates = sys.argv[1], sys.argv[2:]
    lines = [
        "// Written by dist/publisher_pins.py at build time: do not edit.",
        '#include "update/publisher_pins.h"',
        "",
        "namespace orvane {",
        "namespace {",
    ]
    entries = []
    for index, path in enumerate(certificates):
        issuer, subject = names_of(first_certificate(path))
        lines.append(f"// {path}")
        lines.append(f"const unsigned char kSubject{index}[] = {{{cpp_bytes(subject)}}};")
        lines.append(f"const unsigned char kIssuer{index}[] = {{{cpp_bytes(issuer)}}};")
        entries.append(
            f"      {{std::string(reinterpret_cast<const char*>(kSubject{index}), sizeof kSubject{index}),\n"
            f"       std::string(reinterpret_cast<const char*>(kIssuer{index}), sizeof kIssuer{index}),\n"
            f"       {cpp_text(common_name(subject))}}},")
    lines += [
        "}  // namespace",
        "",
        "std::vector<SignerIdentity> builtInPublisherPins() {",
        "  return {",
        *entries,
        "  };",
        "}",
        "",
        "}  // namespace orvane",
        "",
    ]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
