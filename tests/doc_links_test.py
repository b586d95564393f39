#!/usr/bin/env python3
"""Every relative link and picture of README.md and docs/*.md names a file
that exists, and a #fragment names a heading of that file (anchors made as
the usual Markdown renderers make them).
usage: tests/doc_links_test.py SOURCE_DIR"""
import pathlib
import re
import sys

LINK = re.compile(r'!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')


def prose(text):
    """The text outside fenced code blocks and inline code spans."""
    text = re.sub(r'^(```|~~~).*?^\1[^\n]*$', '', text, flags=re.S | re.M)
    return re.sub(r'`[^`\n]*`', '', text)


def anchors(path):
    seen, out = {}, set()
    text = re.sub(r'^(```|~~~).*?^\1[^\n]*$', '', path.read_text(encoding='utf-8'), flags=re.S | re.M)
    for heading in re.findall(r'^#{1,6}\s+(.*?)\s*#*\s*$', text, flags=re.M):
        slug = re.sub(r'[^\w\- ]', '', heading.lower()).replace(' ', '-')
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else f'{slug}-{n}')
    return out


def check(root):
    pages = [root / 'README.md'] + sorted((root / 'docs').glob('*.md'))
    problems, count = [], 0
    for page in pages:
        for target in LINK.findall(prose(page.read_text(encoding='utf-8'))):
            if re.match(r'^[a-z][a-z0-9+.-]*:', target, flags=re.I):
                continue  # http:, mailto: ...
            count += 1
            name, _, fragment = target.partition('#')
            file = (page.parent / name).resolve() if name else page
            where = f'{page.relative_to(root)}: ({target})'
            if not file.is_file():
                problems.append(f'{where}: no file {file}')
            elif fragment and file.suffix == '.md' and fragment not in anchors(file):
                problems.append(f'{where}: no heading "#{fragment}" in {file.name}')
    return pages, count, problems


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    pages, count, problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems or count == 0:
        print(f'doc links: {len(problems)} of {count} links broken', file=sys.stderr)
        return 1
    print(f'doc links: {count} links in {len(pages)} pages resolve')
    return 0


if __name__ == '__main__':
    sys.exit(main())
