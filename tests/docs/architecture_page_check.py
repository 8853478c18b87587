#!/usr/bin/env python3
"""Checks docs/ARCHITECTURE.md against the tree.

- The layer picture (the code block under "## Layers"): every source file
  under src/ belongs to one layer, and the arrows drawn are exactly the pairs
  of layers where a file of one includes a file of the other. An arrow that
  runs up the picture is drawn with "↑" and a note tag such as "(a)" that the
  page explains. Inside the feature layer, no domain/ file includes an
  application or screen file, and no application file a screen file.
- The names in backticks: paths exist, `Class::member` names are declared,
  code-like identifiers occur in the code.
- Each journey step that names files names functions found in those files.
- The page stays short: under 200 lines, none over 200 characters outside
  code blocks.

Usage: architecture_page_check.py [source root]; exit status 1 on a fault.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
PAGE = os.path.join(ROOT, 'docs', 'ARCHITECTURE.md')
CODE_DIRS = ['src', 'tests', 'tools', 'bench', 'fuzz']
SOURCE_EXT = ('.h', '.cpp', '.hpp', '.cc', '.c')
DOWN, UP = '──▶', '↑'

faults = []


def fault(text):
    faults.append(text)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def walk(dirs, exts):
    for d in dirs:
        for base, subdirs, files in os.walk(os.path.join(ROOT, d)):
            subdirs[:] = sorted(s for s in subdirs if not s.startswith(('build', '.', 'fuzz-out')))
            for f in sorted(files):
                if f.endswith(exts):
                    yield os.path.relpath(os.path.join(base, f), ROOT)


SOURCES = {p: read(os.path.join(ROOT, p)) for p in walk(CODE_DIRS, SOURCE_EXT)}
IDENTS = set()
for text in SOURCES.values():
    IDENTS.update(re.findall(r'[A-Za-z_][A-Za-z0-9_]*', text))
for p in walk(['.', 'cmake', 'scripts'], ('CMakeLists.txt', '.cmake', '.sh', '.py')):
    IDENTS.update(re.findall(r'[A-Za-z_][A-Za-z0-9_]*', read(os.path.join(ROOT, p))))


def resolve_path(token):
    t = token.rstrip('/')
    for base in ('', 'src/app', 'src/platform', 'src'):
        if os.path.exists(os.path.join(ROOT, base, t)):
            return os.path.normpath(os.path.join(base, t))
    return None


DECL_RE = re.compile(r'\b(?:class|struct|namespace|enum|using)\s+(?:class\s+)?(?:\w+\s+)?(\w+)')
DECLS, WORDS = {}, {}


def declared_in(p):
    if p not in DECLS:
        DECLS[p] = set(DECL_RE.findall(SOURCES[p]))
    return DECLS[p]


def words_in(p):
    if p not in WORDS:
        WORDS[p] = set(re.findall(r'[A-Za-z_][A-Za-z0-9_]*', SOURCES[p]))
    return WORDS[p]


def qualified_found(name, files):
    parts = name.split('::')
    owner, member = parts[-2], parts[-1].lstrip('~')
    for p in files:
        text = SOURCES.get(p)
        if text is None or owner not in text or member not in text:
            continue
        if re.search(re.escape(owner) + r'\s*::\s*~?' + re.escape(member) + r'\b', text):
            return True
        if owner in declared_in(p) and member in words_in(p):
            return True
    return False


def with_siblings(paths):
    out = []
    for p in paths:
        stem, ext = os.path.splitext(p)
        out += [p] + [stem + e for e in SOURCE_EXT if stem + e != p]
        if os.path.isdir(os.path.join(ROOT, p)):
            out += [s for s in SOURCES if s.startswith(p.rstrip('/') + '/')]
    return out


page = read(PAGE)
lines = page.split('\n')
if lines and lines[-1] == '':
    lines.pop()
if len(lines) >= 200:
    fault(f'the page has {len(lines)} lines (under 200)')

# Sections, code blocks, prose.
blocks = {}      # section title -> lines of its first code block
prose = []       # (line number, text) outside code blocks
section, in_code = '', False
for n, line in enumerate(lines, 1):
    if line.startswith('```'):
        in_code = not in_code
        if in_code:
            blocks.setdefault(section, [])
            current = blocks[section] if not blocks[section] else None
        continue
    if in_code:
        if current is not None:
            current.append(line)
        continue
    if line.startswith('## '):
        section = line[3:].strip()
    prose.append((n, section, line))
    if len(line) > 200:
        fault(f'line {n} has {len(line)} characters (at most 200 outside code blocks)')

# ---- names in backticks ----
PATH_RE = re.compile(r'^[\w.\-]+(/[\w.\-]*)+$|^[\w\-]+\.(h|cpp|md|sh|py|txt|cmake|json)$')
IDENT_RE = re.compile(r'^[A-Za-z_]\w*$')


def code_like(word):
    return '_' in word or re.search(r'[a-z][A-Z]|^[A-Z]', word) is not None


def tokens_of(text):
    return re.findall(r'`([^`]+)`', text)


def check_token(n, token, scope=None):
    t = re.sub(r'<[^<>]*>', '', re.sub(r'\(.*\)$', '', token.strip()))
    if '::' in t:
        if not re.fullmatch(r'~?[A-Za-z_]\w*(::~?[A-Za-z_]\w*)+', t):
            fault(f'line {n}: `{token}` is not a plain qualified name')
        elif not qualified_found(t, scope if scope else SOURCES):
            named = sorted(set(f for f in scope if f in SOURCES)) if scope else []
            where = ' in ' + ', '.join(named[:4]) if scope else ''
            fault(f'line {n}: `{token}` not found{where}')
    elif PATH_RE.match(t) and '://' not in t:
        if resolve_path(t) is None:
            fault(f'line {n}: path `{token}` does not exist')
    elif IDENT_RE.match(t) and code_like(t):
        if t not in IDENTS:
            fault(f'line {n}: `{token}` occurs nowhere in the code')


for n, sec, line in prose:
    for token in tokens_of(line):
        check_token(n, token)

# ---- journeys: each step's functions are in the files it names ----
steps = []  # (line number, text of the whole step)
for n, sec, line in prose:
    if not sec.lower().startswith('journeys'):
        continue
    if re.match(r'\d+\.\s', line):
        steps.append((n, line))
    elif line.startswith(' ') and steps and steps[-1][0] + len(steps[-1][1].split('\n')) == n:
        steps[-1] = (steps[-1][0], steps[-1][1] + '\n' + line)
for n, line in steps:
    toks = tokens_of(line)
    files = [resolve_path(t) for t in toks if PATH_RE.match(t) and resolve_path(t)]
    names = [re.sub(r'\(.*\)$', '', t) for t in toks if '::' in t]
    if not files or not names:
        fault(f'line {n}: a journey step names a file and a function')
        continue
    scope = with_siblings(files)
    for name in names:
        check_token(n, name, scope)

# ---- the layer picture ----
picture = blocks.get('Layers')
if not picture:
    fault('no code block under "## Layers"')
    picture = []
layers = []  # (name, folders, down, up[(target, note)])
for line in picture:
    if not line or line[0].isspace() or DOWN not in line:
        continue
    head, _, uses = line.partition(DOWN)
    words = head.split()
    if not any(w.startswith('src/') for w in words):
        continue
    name, folders = words[0], [w for w in words[1:] if w.startswith('src/')]
    down_part, _, up_part = uses.partition(UP)
    down = [w for w in down_part.split() if w != '–']
    up = []
    for group in re.findall(r'([^()]*)\((\w)\)', up_part.replace(UP, ' ')):
        up += [(w, group[1]) for w in group[0].split()]
    layers.append((name, folders, down, up))
order = [l[0] for l in layers]
prefixes = []
for name, folders, _, _ in layers:
    if not folders:
        fault(f'layer {name} names no folder')
    for f in folders:
        if not os.path.isdir(os.path.join(ROOT, f)):
            fault(f'layer {name}: folder {f} does not exist')
        prefixes.append((f.rstrip('/') + '/', name))
prefixes.sort(key=lambda p: -len(p[0]))


def layer_of(path):
    for prefix, name in prefixes:
        if path.startswith(prefix):
            return name
    return None


drawn = set()
for name, _, down, up in layers:
    for t in down:
        if t not in order:
            fault(f'layer {name}: unknown layer {t}')
        elif order.index(t) <= order.index(name):
            fault(f'layer {name}: {t} is above it; draw it with {UP} and a note')
        drawn.add((name, t))
    for t, note in up:
        if t not in order:
            fault(f'layer {name}: unknown layer {t}')
        elif order.index(t) >= order.index(name):
            fault(f'layer {name}: {t} is below it; draw it with {DOWN}')
        if not re.search(r'^\(' + note + r'\)\s', page, re.M):
            fault(f'layer {name}: the note ({note}) is not on the page')
        drawn.add((name, t))

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
found = {}
if layers:
    for p, text in SOURCES.items():
        if not p.startswith('src/'):
            continue
        a = layer_of(p)
        if a is None:
            fault(f'{p} belongs to no layer of the picture')
            continue
        for inc in INCLUDE_RE.findall(text):
            target = None
            for base in (os.path.dirname(p), 'src/app', 'src/platform'):
                c = os.path.normpath(os.path.join(base, inc))
                if c in SOURCES:
                    target = c
                    break
            b = layer_of(target) if target else None
            if b and b != a:
                found.setdefault((a, b), f'{p} includes "{inc}"')
# Inside the feature layer: screens (presentation/ folders and
# feature/widgets) over the rest (application) over domain/ folders.
def feature_tier(path):
    if not path.startswith('src/app/feature/'):
        return None
    if '/presentation/' in path or path.startswith('src/app/feature/widgets/'):
        return 0
    return 2 if '/domain/' in path else 1


TIERS = ('presentation', 'application', 'domain')
for p, text in SOURCES.items():
    a = feature_tier(p)
    if a is None:
        continue
    for inc in INCLUDE_RE.findall(text):
        c = os.path.normpath(os.path.join('src/app', inc))
        b = feature_tier(c) if c in SOURCES else None
        if b is not None and b < a:
            fault(f'{p} ({TIERS[a]}) includes "{inc}" ({TIERS[b]}): the feature layer runs one way')
for a, b in sorted(set(found) - drawn):
    fault(f'missing arrow {a} -> {b}: {found[(a, b)]}')
for a, b in sorted(drawn - set(found)):
    fault(f'arrow {a} -> {b} drawn, but no file of {a} includes one of {b}')

for f in faults:
    print('architecture page: ' + f)
print(f'architecture page: {len(layers)} layers, {len(drawn)} arrows, {len(faults)} faults')
sys.exit(1 if faults else 0)
