"""How the built site is to be served, stated once: serve.py serves by it and
finish_site.py writes it out for other hosts."""
import os

# How long a browser may keep each file. data/ is asked for with its hash in
# the address (data/x.jpg?v=...), so it never changes under one address; the
# rest names the version and is revalidated on every visit (a 304 costs a
# round trip and no body). The service worker must always be fetched anew,
# or an update would wait for its cache to expire.
CACHE_RULES = [
    ("data/", "public, max-age=31536000, immutable"),
    ("icons/", "public, max-age=86400"),
]
REVALIDATE = "no-cache"  # everything else

# The files sent compressed where the browser takes it.
TEXT_SUFFIXES = (".html", ".js", ".wasm", ".svg", ".webmanifest", ".json", ".css", ".txt")
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".ogg": "audio/ogg",
    ".txt": "text/plain; charset=utf-8",
    ".css": "text/css; charset=utf-8",
}
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


def cache_control(path):
    for prefix, rule in CACHE_RULES:
        if path.startswith(prefix):
            return rule
    return REVALIDATE


def host_configs(folder):
    """The same rules for nginx, Apache (.htaccess) and hosts that read a
    _headers file (Netlify, Cloudflare Pages), written into folder."""
    # Such hosts apply every rule that matches, so each file is named once.
    headers = []
    for prefix, rule in CACHE_RULES:
        headers += ["/%s*" % prefix, "  Cache-Control: %s" % rule, ""]
    top = sorted(n for n in os.listdir(folder)
                 if os.path.isfile(os.path.join(folder, n)) and not n.startswith(("_", "."))
                 and not n.endswith((".br", ".gz", ".conf")))
    for name in ["/"] + ["/" + n for n in top]:
        headers += [name, "  Cache-Control: %s" % REVALIDATE, ""]
    with open(os.path.join(folder, "_headers"), "w") as f:
        f.write("# The show's cache rules, for hosts that read a _headers file.\n")
        f.write("\n".join(headers))
    suffixes = "|".join(s.lstrip(".") for s in TEXT_SUFFIXES)
    with open(os.path.join(folder, ".htaccess"), "w") as f:
        f.write("# The show's cache rules and precompressed files, for Apache\n"
                "# (mod_headers, mod_rewrite, mod_mime).\n")
        f.write("AddType application/wasm .wasm\nAddType application/manifest+json .webmanifest\n")
        f.write('Header set Cache-Control "%s"\n' % REVALIDATE)
        for prefix, rule in CACHE_RULES:
            f.write('<If "%%{REQUEST_URI} =~ m#/%s#">\n  Header set Cache-Control "%s"\n</If>\n'
                    % (prefix, rule))
        f.write("RewriteEngine On\n")
        for name, suffix in ENCODINGS:
            f.write("RewriteCond %%{HTTP:Accept-Encoding} \\b%s\\b\n" % name)
            f.write("RewriteCond %%{REQUEST_FILENAME}%s -f\n" % suffix)
            f.write("RewriteRule ^(.+\\.(%s))$ $1%s [E=no-gzip:1,L]\n" % (suffixes, suffix))
        for name, suffix in ENCODINGS:
            f.write('<FilesMatch "\\.(%s)\\%s$">\n' % (suffixes, suffix))
            f.write("  Header set Content-Encoding %s\n  Header append Vary Accept-Encoding\n</FilesMatch>\n"
                    % name)
        for ext, kind in TYPES.items():
            if ext in TEXT_SUFFIXES:
                f.write('<FilesMatch "\\%s\\.(br|gz)$">\n  ForceType "%s"\n</FilesMatch>\n' % (ext, kind))
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write("# The show's cache rules and precompressed files, for nginx: put\n"
                "# this inside the server block, with root pointing at this folder.\n"
                "# brotli_static needs the ngx_brotli module; gzip_static is built in.\n"
                "# nginx's mime.types must know wasm (application/wasm), as 1.21 on does.\n")
        f.write("gzip_static on;\ngzip_vary on;\n# brotli_static on;\n")
        for prefix, rule in CACHE_RULES:
            f.write('location /%s { add_header Cache-Control "%s"; }\n' % (prefix, rule))
        f.write('location / { add_header Cache-Control "%s"; }\n' % REVALIDATE)


