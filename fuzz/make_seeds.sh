#!/usr/bin/env bash
# Fills SEEDS_DIR/<target>/ with starting inputs for each fuzz target: the shared test data of
# each format, plus inputs that reach the limits: nesting at and past the depth caps, lengths
# and counts that announce far more than the input holds, long strings and many aliases.
#   fuzz/make_seeds.sh build-fuzz/seeds
set -euo pipefail
out=${1:?usage: make_seeds.sh SEEDS_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
data=$root/../shared/testdata
mkdir -p "$out"/{json_fuzz,msgpack_fuzz,yaml_fuzz,round_trip_fuzz,boundary_fuzz,settings_types_fuzz,request_fuzz}

# JSON: the parsing suite, small benchmark documents cut to 64 KiB.
find "$data/json-test-suite" -name '*.json' -size -64k -exec cp -t "$out/json_fuzz" {} +
for f in "$data"/bench/*.json; do head -c 65536 "$f" > "$out/json_fuzz/bench_$(basename "$f")"; done
python3 - "$out" "$data" <<'PY'
import json, os, struct, sys, glob
out, data = sys.argv[1], sys.argv[2]
def put(target, name, blob):
    with open(os.path.join(out, target, name), 'wb') as f:
        f.write(blob if isinstance(blob, bytes) else blob.encode())
# Deep and huge seeds for every reader.
put('json_fuzz', 'deep_999', '[' * 999 + ']' * 999)
put('json_fuzz', 'deep_1001', '{"k":' * 1001 + '1' + '}' * 1001)
put('json_fuzz', 'numbers', '[1e308,1.7976931348623158e308,2.4703282292062328e-324,-0,'
    '18446744073709551616,-9223372036854775809,0e400,' + '1' * 400 + 'e-300]')
put('json_fuzz', 'nul_key', '{"k\\u0000a":1}')
put('msgpack_fuzz', 'deep_999', b'\x91' * 999 + b'\xc0')
put('msgpack_fuzz', 'deep_1001', b'\x81\xa1k' * 1001 + b'\x01')
put('msgpack_fuzz', 'huge_str', b'\xdb\xff\xff\xff\xff' + b'a' * 8)
put('msgpack_fuzz', 'huge_map', b'\xdf\xff\xff\xff\xff\xa1k\x01')
put('msgpack_fuzz', 'huge_array', b'\xdd\xff\xff\xff\xff\x01')
put('msgpack_fuzz', 'inf', b'\x81\xa1k\xcb\x7f\xf0\x00\x00\x00\x00\x00\x00')
put('msgpack_fuzz', 'ext', b'\x92\xd6\xff\x00\x00\x00\x00\xc7\x01\x05\x00')
put('yaml_fuzz', 'deep_999', '[' * 999 + ']' * 999)
put('yaml_fuzz', 'aliases', 'a: &a [x, x]\nb: &b [*a, *a]\nc: &c [*b, *b]\nd: [*c, *c, *c]\n')
put('yaml_fuzz', 'long_alias', 's: &s "' + 'x' * 4096 + '"\nl: [' + ', '.join(['*s'] * 40) + ']\n')
put('yaml_fuzz', 'numbers', 'a: 1e3\nb: 0x1F\nc: -0\nd: .nan\ne: 18446744073709551616\nf: !!float 1e400\n')
# MessagePack suite: every encoding of every value.
suite = json.load(open(os.path.join(data, 'msgpack-test-suite', 'msgpack-test-suite.json')))
n = 0
for group, cases in suite.items():
    for case in cases:
        for hexes in case.get('msgpack', []):
            put('msgpack_fuzz', 'suite_%d' % n, bytes.fromhex(hexes.replace('-', '')))
            n += 1
# Round trip: a selector byte, then a JSON (even) or MessagePack (odd) body.
for i, f in enumerate(sorted(glob.glob(os.path.join(out, 'json_fuzz', '*')))[:400]):
    put('round_trip_fuzz', 'json_%d' % i, b'\x00' + open(f, 'rb').read())
for i, f in enumerate(sorted(glob.glob(os.path.join(out, 'msgpack_fuzz', '*')))):
    put('round_trip_fuzz', 'msgpack_%d' % i, b'\x01' + open(f, 'rb').read())
# Boundary cells: a kind byte and its payload; collections and structures nest.
put('boundary_fuzz', 'scalars', bytes([9, 6, 1, 1, 2] + [0xff] * 8 + [3] + [0x80] + [0] * 7 +
                                      [4, 0x7f, 0xf8] + [0] * 6 + [6, 3] + list(b'abc') + [3] +
                                      [8, 2, 0, 1] + [11]))
put('boundary_fuzz', 'nested', bytes([10, 3, 1, 0x61, 9, 2, 0, 10, 1, 1, 0x62, 5, 2, 0x78, 0x79,
                                      9, 1, 0x61, 1, 1]))
put('boundary_fuzz', 'deep', bytes([9, 1] * 7 + [6, 1, 0x41, 1]))
# Settings records: a source byte (0 cells, 1 JSON, 2 MessagePack), then the value.
records = [
    '{"state": "SUCCEEDED", "profileId": 7, "accountId": 42}',
    '{"state": "LOGGING_OUT", "profileId": 7, "accountId": 42, "authToken": {"t": "x"}}',
    '{"state": 3, "profileId": -1, "accountId": 18446744073709551615}',
    '{"state": "NOPE", "profileId": 1.5, "accountId": "42"}',
    '{"schemaVersion": 1, "data": {"quality": "high", "fov": 90}}',
    '{"schemaVersion": 2147483648, "data": [1, 2]}',
    '{"schemaVersion": -2147483648}',
    '{"schemaVersion": "1", "data": null}',
    '{"data": {"a": {"b": {"c": [true, 1e308, -0.0]}}}}',
]
for i, r in enumerate(records):
    put('settings_types_fuzz', 'json_%d' % i, b'\x01' + r.encode())
put('settings_types_fuzz', 'msgpack_session',
    b'\x02\x83\xa5state\xa9SUCCEEDED\xa9profileId\x07\xa9accountId\x2a')
put('settings_types_fuzz', 'msgpack_category',
    b'\x02\x82\xadschemaVersion\x01\xa4data\x81\xa1v\xc4\x02\x00\xff')
# A structure of two members: schemaVersion (signed 1) and data (a structure of one string).
put('settings_types_fuzz', 'cells_category',
    bytes([0, 10, 2, 13]) + b'schemaVersion' + bytes([2] + [0] * 7 + [1]) +
    bytes([4]) + b'data' + bytes([10, 1, 1]) + b'k' + bytes([6, 1]) + b'v' + bytes([1]))

# Requests, laid out as the harness reads them with FuzzedDataProvider: integers and flags from
# the end, strings and byte runs from the front, the body in between.
class Request:
    def __init__(self):
        self.front, self.back = bytearray(), bytearray()
    def choice(self, index):
        self.back.append(index)
        return self
    def text(self, value):
        self.front += value.encode().replace(b'\\', b'\\\\') + b'\\T'
        return self
    def blob(self, value):
        self.back.append(len(value))
        self.front += value
        return self
    def build(self, body=b''):
        return bytes(self.front) + body + bytes(reversed(self.back))
prefixes = ['/zek-settings/v1/local/', '/zek-settings/v2/local/', '/zek-settings/v1/account/',
            '/zek-settings/v1/account/game-settings', '/zek-settings/v1/account/input-settings',
            '/zek-settings/v1/account/save', '/zek-settings/v1/account/didreset',
            '/zek-settings/v2/account/QEVPreferences/',
            '/zek-settings/v2/account/QEVPreferences/game-settings',
            '/zek-settings/v2/account/EsportsPreferences/',
            '/zek-settings/v2/account/PerksPreferences/', '/zek-settings/v2/account/',
            '/zek-settings/v2/didreset/', '/zek-settings/v2/ready', '/zek-settings/', '']
methods = {'DELETE': 1, 'GET': 2, 'PATCH': 5, 'POST': 6, 'PUT': 7, 'CALL': 8}
types = {'': 0, 'json': 1, 'msgpack': 2}
def request(name, method, prefix, tail, body=b'', query=None, ctype='json', arguments=()):
    r = Request().choice(methods[method]).choice(prefixes.index(prefix)).text(tail)
    if query is None:
        r.choice(0)
    else:
        r.choice(1).text(query)
    r.choice(types[ctype]).choice(len(arguments))
    for arg_name, cells in arguments:
        r.choice(0).text(arg_name).blob(cells)
    put('request_fuzz', name, r.build(body))
category = b'{"schemaVersion": 1, "data": {"quality": "high", "list": [1, 2.5, "x"]}}'
request('patch_local', 'PATCH', prefixes[1], 'graphics', category)
request('patch_local_v1', 'PATCH', prefixes[0], 'video', b'{"schemaVersion": 2, "data": {"fov": 90}}')
request('put_account', 'PUT', prefixes[7], 'audio', category)
request('patch_account_v1', 'PATCH', prefixes[2], 'audio', b'{"schemaVersion": 1, "data": {"v": 7}}')
request('patch_game', 'PATCH', prefixes[3], '', b'{"schemaVersion": 1, "data": {"volume": 3}}')
request('patch_game_v2', 'PATCH', prefixes[8], '', b'{"schemaVersion": 1}')
request('patch_perks', 'PATCH', prefixes[10], 'loadout', b'{"schemaVersion": 1, "data": {"a": {"b": 1}}}')
request('patch_older', 'PATCH', prefixes[1], 'graphics', b'{"schemaVersion": 0, "data": {"q": 1}}')
request('patch_msgpack', 'PATCH', prefixes[1], 'hud',
        b'\x82\xadschemaVersion\x01\xa4data\x81\xa1k\x92\xc3\xcb\x3f\xf0\x00\x00\x00\x00\x00\x00',
        ctype='msgpack')
request('patch_query', 'PATCH', prefixes[14], 'v2/local/x', category, query='category=y&ppType=z')
request('get_local', 'GET', prefixes[1], 'graphics')
request('get_account', 'GET', prefixes[7], 'audio')
request('get_ready', 'GET', prefixes[13], '')
request('get_didreset', 'GET', prefixes[12], 'QEVPreferences')
request('post_save', 'POST', prefixes[5], '')
request('call', 'CALL', prefixes[15], 'GetSettingCategory')
# The body as a named argument: a structure {schemaVersion: 1, data: {k: "v"}} in cells.
request('patch_argument', 'PATCH', prefixes[1], 'graphics', ctype='', arguments=[
    ('settingsResource', bytes([10, 2, 13]) + b'schemaVersion' + bytes([2] + [0] * 7 + [1]) +
     bytes([4]) + b'data' + bytes([10, 1, 1]) + b'k' + bytes([6, 1]) + b'v' + bytes([1]))])
PY
# YAML: the test suite's inputs.
find "$data/yaml-test-suite" -name 'in.yaml' | while read -r f; do
  cp "$f" "$out/yaml_fuzz/$(echo "${f#"$data"/yaml-test-suite/}" | tr '/' '_')"
done
