#!/usr/bin/env python3
"""The guides show the GitLab parent file that the pipeline's end-to-end test
runs, as it is: each guide holds it whole as a yaml block, so what a reader
copies is what was run.

    parent_in_guides.py PARENT.yml GUIDE.md...
"""
import difflib
import re
import sys


def yaml_blocks(text):
    return re.findall(r"^```yaml\n(.*?)^```$", text, re.MULTILINE | re.DOTALL)


def main():
    parent_path, guides = sys.argv[1], sys.argv[2:]
    with open(parent_path, encoding="utf-8", newline="") as parent_file:
        parent = parent_file.read()
    failed = False
    for guide in guides:
        with open(guide, encoding="utf-8", newline="") as guide_file:
            blocks = yaml_blocks(guide_file.read())
        if parent in blocks:
            continue
        failed = True
        print("%s does not show %s as it is" % (guide, parent_path))
        # The block a reader would take for it: the one with a trigger job.
        for block in [block for block in blocks if "trigger:" in block][:1]:
            sys.stdout.writelines(difflib.unified_diff(parent.splitlines(True), block.splitlines(True),
                                                       parent_path, guide))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
