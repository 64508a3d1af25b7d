#!/usr/bin/env python3
"""Feeds url-probe and the script engine's URL class (url_probe.js) the same inputs and
compares every getter. Inputs: the URL suites' inputs, the benchmark list, and a few thousand
mutations of them made with a fixed seed. A difference is a failure unless one of the
explained rules below accounts for it; the rules are printed with how often each applied."""
import argparse
import json
import os
import random
import subprocess
import sys
import unicodedata

# Characters whose UTS 46 treatment changed with Unicode 15.1 (mapped or ignored since,
# disallowed before): this parser applies the newer table, the engine an older one.
UTS46_15_1 = set([0x04C0, 0x10C7, 0x10CD, 0x180E, 0x1E9E, 0x2132, 0x2183, 0x3164, 0xFFA0,
                  0x2F868, 0x2F874, 0x2F91F, 0x2F95F, 0x2F9BF]
                 + list(range(0x10A0, 0x10C6)) + [0x115F, 0x1160, 0x17B4, 0x17B5]
                 + list(range(0x206A, 0x2070)) + list(range(0x1D173, 0x1D17B)))


def rule_uts46_15_1(line, ours, theirs):
    return any(ord(c) in UTS46_15_1 for c in line)


def rule_ascii_xn_labels(line, ours, theirs):
    # An ASCII domain is only lower-cased, even with a label "xn--..." that is not valid
    # Punycode (the suites have followed this since mid-2026); the engine still fails them.
    return (not ours.get('failure')) and theirs.get('failure') and 'xn--' in ours.get('hostname', '')


def rule_caret_in_path(line, ours, theirs):
    # "^" joined the path percent-encode set after the engine's version.
    if ours.get('failure') or theirs.get('failure'):
        return False
    return ({k: v.replace('%5E', '^') for k, v in ours.items()} ==
            {k: v.replace('%5E', '^') for k, v in theirs.items()})


def rule_opaque_path_space(line, ours, theirs):
    # A space that ends an opaque path before "?" or "#" is written "%20", so that
    # reading the URL back does not lose it; the engine predates that rule.
    if ours.get('failure') or theirs.get('failure') or ours['host'] or ours['pathname'].startswith('/'):
        return False
    return ours['pathname'].endswith('%20') and theirs['pathname'] == ours['pathname'][:-3] + ' ' and \
        {k: v for k, v in ours.items() if k not in ('href', 'pathname')} == \
        {k: v for k, v in theirs.items() if k not in ('href', 'pathname')}


def rule_opaque_base(line, ours, theirs):
    # Against a base with an opaque path only a fragment ("#...") resolves; the engine
    # resolves other scheme-less inputs too, which the Standard refuses.
    base, _, text = line.partition('\t')
    text = text.strip('\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14'
                      '\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f \t\r')
    scheme, colon, rest = base.partition(':')
    opaque_base = colon and scheme.lower() not in ('http', 'https', 'ws', 'wss', 'ftp', 'file') and \
        not rest.startswith('/')
    ascii_alnum = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
    has_scheme = ':' in text and text[0] in ascii_alnum[:52] and all(
        c in ascii_alnum or c in '+-.' for c in text[:text.index(':')])
    return ours.get('failure') and opaque_base and not has_scheme and not text.startswith('#')


def rule_bidi(line, ours, theirs):
    # A domain with a right-to-left label must satisfy the Bidi rule (RFC 5893) in every
    # label: CheckBidi is on. The engine lets through labels that break it, e.g. an RTL
    # label that starts with a digit, or an LTR label holding an RTL letter.
    if not ours.get('failure') or theirs.get('failure'):
        return False
    text = line
    for label in theirs['hostname'].split('.'):
        if label.startswith('xn--'):
            try:
                text += label[4:].encode('ascii').decode('punycode')
            except (UnicodeError, ValueError):
                pass
    return any(unicodedata.bidirectional(c) in ('R', 'AL') for c in text)


def rule_final_double_dot(line, ours, theirs):
    # A ".." that ends the path of a non-special URL leaves one empty segment ("/"),
    # as it does in special URLs; the engine leaves no path at all ("d:/.." gives "d:",
    # which would read back as an opaque path).
    if ours.get('failure') or theirs.get('failure'):
        return False
    return ours['pathname'] == '/' and theirs['pathname'] == '' and \
        {k: v for k, v in ours.items() if k not in ('href', 'pathname')} == \
        {k: v for k, v in theirs.items() if k not in ('href', 'pathname')}


def rule_ace_labels_in_idn(line, ours, theirs):
    # In a domain that goes through UTS 46 (it has non-ASCII code points), a label
    # "xn--..." must decode to a non-ASCII label; the engine accepts e.g. "xn--1-".
    return ours.get('failure') and not theirs.get('failure') and 'xn--' in line.lower() and \
        any(ord(c) > 0x7f for c in line)


def rule_joiners(line, ours, theirs):
    # CheckJoiners is on: U+200C and U+200D stand only where RFC 5892's CONTEXTJ rules
    # allow them (after a virama, or ZWNJ between joining letters); the engine is laxer.
    return ours.get('failure') and not theirs.get('failure') and ('\u200c' in line or '\u200d' in line)


RULES = [
    ('"^" in paths is percent-encoded (the current Standard)', rule_caret_in_path),
    ('a space ending an opaque path before "?" or "#" is "%20" (the current Standard)', rule_opaque_path_space),
    ('an opaque-path base resolves only fragments', rule_opaque_base),
    ('the Bidi rule holds in every label of a domain with an RTL label', rule_bidi),
    ('a final ".." leaves the path "/" in non-special URLs too', rule_final_double_dot),
    ('"xn--" labels of an internationalised domain must be valid', rule_ace_labels_in_idn),
    ('joiners only where CONTEXTJ allows them', rule_joiners),
    ('UTS 46 mappings changed in Unicode 15.1 (the suites follow the newer table)', rule_uts46_15_1),
    ('ASCII domains with xn-- labels are never refused (the current Standard)', rule_ascii_xn_labels),
]

TOKENS = ['@', ':', '\\', '%', '%2e', '%2E', '%41', '%zz', '%00', '%ff', '\t', '.', '..', '/', '//', '?', '#',
          '[', ']', '[::1]', '[1:0::]', '[::ffff:1.2.3.4]', '0x7f.1', '127.0.0.1', '1.2.3', '0x', '08', '4294967295',
          '999', '1.2.3.4.5', 'xn--', 'xn--zca', 'ß', 'é', 'Ⴀ', '\u200d', '\u00ad', '\u3002', '\uff0e', ' ', '|',
          'C:', 'C|', 'file:', 'localhost', ':8080', ':443', ':80', ':0', ':65536', 'user:pass@', ':@', '@@',
          '\u2028', '\ufffd', '^', '`', '{', '}', '<', '>', '"', "'", '\x7f', '\x01']
SCHEMES = ['http:', 'https:', 'file:', 'ws:', 'wss:', 'ftp:', 'foo:', 'blob:', 'data:', 'javascript:',
           'mailto:', 'sc:', 'HTTP:', 'File:', '']


def mutate(rng, text):
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(5)
        if kind <= 1 or not text:
            pos = rng.randint(0, len(text))
            text = text[:pos] + rng.choice(TOKENS) + text[pos:]
        elif kind == 2:
            a = rng.randint(0, len(text))
            b = rng.randint(a, len(text))
            text = text[:a] + text[a:b].upper() + text[b:]
        elif kind == 3:
            colon = text.find(':')
            text = rng.choice(SCHEMES) + (text[colon + 1:] if colon >= 0 else text)
        else:
            a = rng.randint(0, len(text))
            b = rng.randint(a, min(len(text), a + 4))
            text = text[:a] + text[b:]
    return text


def collect(conformance):
    lines = []
    with open(os.path.join(conformance, 'url', 'urltestdata.json'), encoding='utf-8') as f:
        for case in json.load(f):
            if isinstance(case, dict):
                lines.append((case['base'] or '') + '\t' + case['input'])
    for name, escape in (('toascii.json', False), ('IdnaTestV2.json', True)):
        with open(os.path.join(conformance, 'url', name), encoding='utf-8', errors='surrogatepass') as f:
            cases = json.load(f)
        for case in cases:
            if isinstance(case, dict) and case['input']:
                host = case['input']
                if escape:
                    for c, e in ((':', '%3A'), ('/', '%2F'), ('?', '%3F'), ('#', '%23'), ('\\', '%5C')):
                        host = host.replace(c, e)
                lines.append('\thttps://' + host + '/x')
    with open(os.path.join(conformance, 'url-bench', 'kasztp.txt'), encoding='utf-8-sig') as f:
        bench = [line.rstrip('\r\n') for line in f if line.strip()]
    lines += ['\t' + line for line in bench]
    rng = random.Random(20260716)
    pool = [line for line in lines]
    for _ in range(6000):
        base, _, text = rng.choice(pool).partition('\t')
        if rng.random() < 0.3 and base == '':
            base = rng.choice(['http://example.com/a/b?c#d', 'file:///C:/x/y', 'sc://h/p', 'sc:opaque'])
        lines.append(base + '\t' + mutate(rng, text))
    # Lines end at "\n"; a lone surrogate cannot reach either side as UTF-8.
    clean = []
    for line in lines:
        if '\n' in line or any(0xD800 <= ord(c) <= 0xDFFF for c in line):
            continue
        clean.append(line)
    return clean


def run(command, lines):
    data = ''.join(line + '\n' for line in lines).encode('utf-8')
    out = subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout.decode('utf-8')
    return [json.loads(x) for x in out.splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--node', default='node')
    parser.add_argument('--script', required=True)
    parser.add_argument('--conformance', required=True)
    args = parser.parse_args()

    lines = collect(args.conformance)
    ours = run([args.probe], lines)
    theirs = run([args.node, args.script], lines)
    if len(ours) != len(lines) or len(theirs) != len(lines):
        print('answer count differs: %d lines, %d and %d answers' % (len(lines), len(ours), len(theirs)))
        return 1
    explained = {name: 0 for name, _ in RULES}
    examples = {name: None for name, _ in RULES}
    bad = []
    for line, a, b in zip(lines, ours, theirs):
        if a == b:
            continue
        for name, rule in RULES:
            if rule(line, a, b):
                explained[name] += 1
                examples[name] = examples[name] or line
                break
        else:
            bad.append((line, a, b))
    print('%d inputs, %d agree' % (len(lines), len(lines) - sum(explained.values()) - len(bad)))
    for name, _ in RULES:
        if explained[name]:
            print('explained (%d): %s; e.g. %s' % (explained[name], name, json.dumps(examples[name])))
    for line, a, b in bad[:50]:
        print('DIFFERENT %s\n  ours:   %s\n  engine: %s' % (json.dumps(line), json.dumps(a), json.dumps(b)))
    if bad:
        print('%d unexplained differences' % len(bad))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
