#!/usr/bin/env python3
"""Every code name a README puts between backticks is one the code still has.

Run from anywhere, given the repository's root (ctest runs it as `readme_names`):

    python3 scripts/check-readme-names.py .

A name between backticks is checked when it looks like code: a class, function or member
(`WebPublishRun`, `Database::StillAtWork`, `runWrapped`, `Main()`), one of the build's own
variables (`ORVALIS_SERVER_TESTS`), or a file or folder of the tree (`ServerConnection.cpp`,
`tests/support/`). Anything else is prose the check leaves alone: texts with blanks (commands, SQL),
Greek texts, options (`--backup`), paths outside the tree (`/usr/bin`), patterns (`*Schema.cpp`,
`<name>_server`), words in capitals (SQL, environment variables) and names in small letters (columns,
settings, tables).

A name is found when the code (comments left out: a removed class still named in a comment is gone)
holds it as a whole word; a member's class and member are each looked for; a file by its path from the
README's folder, the root or `src/`, or by its name anywhere in the tree. Each name not found is printed
with its README and line, and the exit code is 1.
"""
import os
import re
import sys

SKIP_DIRS = {'.git', 'node_modules'}
CODE_SUFFIXES = ('.cpp', '.h', '.hpp', '.c', '.py', '.sh', '.cmake', '.in', '.qrc', '.json', '.desktop')
CODE_NAMES = ('CMakeLists.txt', 'Makefile')
FILE_SUFFIXES = r'(?:cpp|h|hpp|py|sh|cmake|md)'
# Names from outside the code that read as code: a systemd key, and a property as the design names it
# (the code has its accessors, fltView and setFltView).
NOT_CODE = {'ExecStart', 'FltView'}

BACKTICKED = re.compile(r'`([^`\n]+)`')
IDENTIFIER = re.compile(r'^(?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*(?:\(\))?$')
CAMEL = re.compile(r'^(?:[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*|[a-z]+[A-Z]\w*)$')   # Foo, FooBar, fooBar
BUILD_VARIABLE = re.compile(r'^ORVALIS_[A-Z0-9_]*[A-Z0-9]$')
PATH = re.compile(r'^[\w.-]+(?:/[\w.-]+)*/?$')
FILE_NAME = re.compile(r'^(?:[\w.-]+/)*[\w.-]+\.' + FILE_SUFFIXES + r'$')
CPP_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
# The words of string literals stay: a name a test or a message spells is the code's too.
CPP_STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def is_build_folder(name):
    return name.startswith('build')


def tree(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not (folder == root and is_build_folder(d))]
        for name in files:
            yield os.path.join(folder, name)


def code_words(root):
    words = set()
    for path in tree(root):
        name = os.path.basename(path)
        if not (name.endswith(CODE_SUFFIXES) or name in CODE_NAMES):
            continue
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            continue
        if name.endswith(('.cpp', '.h', '.hpp', '.c')):
            strings = ' '.join(CPP_STRING.findall(text))
            text = CPP_COMMENT.sub(' ', CPP_STRING.sub(' ', text)) + ' ' + strings
        words.update(re.findall(r'[A-Za-z_]\w*', text))
    return words


def candidates(token, folders):
    """The code names a backticked text stands for, or None when it is prose."""
    if any(ord(c) > 127 for c in token) or ' ' in token or token in NOT_CODE:
        return None
    # A path is the tree's when it begins in one of its folders (not a build's output, an address,
    # a folder the program makes or installs to).
    if PATH.match(token) and '/' in token and not token.startswith('/'):
        return ('path', token) if token.split('/')[0] in folders else None
    if token == 'CMakeLists.txt' or FILE_NAME.match(token):
        return ('path', token)
    if BUILD_VARIABLE.match(token):
        return ('words', [token])
    if IDENTIFIER.match(token):
        parts = token.removesuffix('()').split('::')
        parts = [p.lstrip('~') for p in parts]
        if all(CAMEL.match(p) for p in parts) or '::' in token or token.endswith('()'):
            return ('words', parts)
    return None


def path_exists(root, readme_dir, token, basenames, folders):
    bare = token.rstrip('/')
    # From the README's folder or any above it (a README of platform/engines names desktop/MsgBox.h),
    # or from one of the tree's own top folders.
    bases = []
    folder = readme_dir
    while folder.startswith(root):
        bases.append(folder)
        folder = os.path.dirname(folder)
    bases += [os.path.join(root, d) for d in os.listdir(root)
              if os.path.isdir(os.path.join(root, d)) and d not in SKIP_DIRS and not is_build_folder(d)]
    for base in bases:
        whole = os.path.join(base, bare)
        # A component is named without its ending: core/OfficeCopy for OfficeCopy.h and .cpp.
        if any(os.path.exists(whole + ending) for ending in ('', '.h', '.cpp')):
            return True
    # A file named by itself lives somewhere in the tree.
    return '/' not in bare and (bare in basenames or (token.endswith('/') and bare in folders))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    words = code_words(root)
    basenames = {os.path.basename(p) for p in tree(root)}
    # A class may be named by its component: ServerCatalogue for ServerCatalogue.cpp.
    words |= {os.path.splitext(n)[0] for n in basenames if n.endswith(('.cpp', '.h'))}
    folders = set()
    for folder, dirs, _ in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not (folder == root and is_build_folder(d))]
        folders.update(dirs)
    missing = []
    for path in sorted(tree(root)):
        if not path.endswith('.md'):
            continue
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
        in_block = False
        for number, line in enumerate(lines, 1):
            if line.lstrip().startswith('```'):
                in_block = not in_block
                continue
            if in_block:
                continue
            for token in BACKTICKED.findall(line):
                kind = candidates(token.strip(), folders)
                if kind is None:
                    continue
                what, names = kind
                if what == 'path':
                    found = path_exists(root, os.path.dirname(path), names, basenames, folders)
                else:
                    found = all(n in words for n in names)
                if not found:
                    missing.append(f'{os.path.relpath(path, root)}:{number}: `{token}` is not in the code')
    for line in missing:
        print(line)
    if missing:
        print(f'{len(missing)} name(s) the READMEs give that the code does not have')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
