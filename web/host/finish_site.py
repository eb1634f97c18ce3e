#!/usr/bin/env python3
"""Finishes a built site (build-web/site) for hosting, after the build has put
everything in it:
- the data's hash into index.html, which asks for data/ with it
  (data/x.jpg?v=...), so that a host may let browsers keep data/ for good;
- the service worker's version (the release and a hash of every file it
  keeps) and its list of those files, so that an update replaces its copy
  whole;
- the host configurations of site_rules.py (_headers, .htaccess, nginx.conf);
- a .br and a .gz copy beside each text file, for hosts that serve them.
usage: finish_site.py SITE RELEASE"""
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

from site_rules import TEXT_SUFFIXES, host_configs

# Not the site's own: the service worker itself, the copies and configurations
# this script writes, and the picture the package's metainfo links to.
NOT_KEPT = ("sw.js", "_headers", ".htaccess", "nginx.conf", "screenshot.jpg")


def files_of(site):
    found = []
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), site)
            if not path.endswith((".br", ".gz")) and path not in NOT_KEPT:
                found.append(path)
    return sorted(found)


def digest(site, paths):
    total = hashlib.sha256()
    for path in paths:
        total.update(path.encode() + b"\0")
        with open(os.path.join(site, path), "rb") as f:
            total.update(hashlib.sha256(f.read()).digest())
    return total.hexdigest()[:16]


def fill(path, pattern, value):
    with open(path) as f:
        text = f.read()
    text, count = re.subn(pattern, lambda m: m.group(1) + value + m.group(2), text)
    if count != 1:
        sys.exit("finish_site.py: %s has no place for %s" % (path, pattern))
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        sys.exit(0 if len(sys.argv) == 2 else 2)
    site, release = sys.argv[1], sys.argv[2]
    for needed in ("index.html", "sw.js"):
        if not os.path.isfile(os.path.join(site, needed)):
            sys.exit("finish_site.py: no %s in %s (the web build makes it)" % (needed, site))
    for old in [p for p in os.listdir(site) if p.endswith((".br", ".gz"))]:
        os.remove(os.path.join(site, old))
    data = [p for p in files_of(site) if p.startswith("data/")]
    data_hash = digest(site, data)
    fill(os.path.join(site, "index.html"), r'(<meta name="vemu-data" content=")[^"]*(">)', data_hash)
    kept = files_of(site)
    addresses = [p + "?v=" + data_hash if p.startswith("data/") else p for p in kept]
    sw = os.path.join(site, "sw.js")
    fill(sw, r'(const VERSION = ")[^"]*(";)', release + "-" + digest(site, kept))
    fill(sw, r"(const FILES = )\[[^\]]*\](;)", json.dumps(addresses, indent=0).replace("\n", " "))
    host_configs(site)
    brotli = shutil.which("brotli")
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            if not name.endswith(TEXT_SUFFIXES):
                continue
            with open(path, "rb") as f, open(path + ".gz", "wb") as out:
                out.write(gzip.compress(f.read(), 9, mtime=0))
            if brotli:
                subprocess.run([brotli, "-f", "-q", "11", "-o", path + ".br", path], check=True)


if __name__ == "__main__":
    main()
