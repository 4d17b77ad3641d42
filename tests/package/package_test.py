#!/usr/bin/env python3
"""The packages, built and unpacked as a user gets them.

    package_test.py RELEASE_BUILD_DIR WINDOWS_BUILD_DIR

Builds the package target of both build trees (the release tree's .tar.gz
and .deb, the windows tree's .zip), unpacks each into a scratch folder and
checks what it holds: exactly the expected files; the licence as in the
source tree, and the README with the docs it links, every relative link of
the packaged Markdown leading to a file (and heading) of the package; the
render tools' --version line and one frame's hash against the build tree's
own tools (natively for the .tar.gz and .deb, under Wine for the .zip); the
Linux programs start and stop as the build tree's do; their manual pages
list the options of their --help and have examples and exit codes; the
viewer's desktop entry is valid, opens a file by the types of the shared
MIME database and names a program and icons the package holds, at every
size and with transparency; the .deb's fields, its Depends against the
libraries its programs link; each .exe's version resource, icon and
imports. Every failure names what differed; the exit code is 1 when
anything failed.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ICON = ROOT / "app" / "icons" / "spinlab.ico"
SVG_ICON = ROOT / "app" / "icons" / "spinlab.svg"
# The hicolor theme's sizes the icon comes in, besides scalable.
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
# What the Windows .ico holds, and what the Linux viewer reads, by extension.
ICO_SIZES = [256, 48, 32, 16]
VIEWER_EXTENSIONS = ["3ds", "obj", "ply", "stl", "gltf", "glb"]
MIME_DATABASE = Path("/usr/share/mime/packages/freedesktop.org.xml")
PROGRAMS = ["spinlab", "spinlab-sse2"]
TOOLS = ["spinlab-render", "spinlab-render-sse2"]
ISA = {"spinlab-render": "sse4.1", "spinlab-render-sse2": "sse2"}
# One frame of the mode with the most stages (bump map, light-spot map, the
# reciprocal edge steps), away from the first frame.
FRAME_ARGS = ["--mode", "3", "--frame", "5", "--hash"]
# assimp's readers, a module the Linux tools load for a PLY or STL file, below
# the folder that holds bin/ (where the build puts it); and a file written by
# assimp export that needs it.
ASSIMP_MODULE = "lib/spinlab/spinlab-assimp.so"
MODULE_MODEL = ROOT / "tools/fuzz/corpus-ply/bunny-corner-binary.ply"
# What a Windows program may import: the system's own DLLs (as the
# end-to-end suite holds the build tree's programs to).
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"}
RUN_TIMEOUT = 60
BUILD_TIMEOUT = 600
WINEBOOT_TIMEOUT = 300  # a new Wine prefix: about 10 s here, more on a cold machine


class Report:
    def __init__(self):
        self.failures = []

    def check(self, ok, what, why=""):
        if ok:
            print(f"ok    {what}")
        else:
            print(f"FAIL  {what}: {why}")
            self.failures.append(what)
        return ok


class Stop(Exception):
    """A step the rest of the lane depends on failed."""


def run(cmd, env=None, timeout=RUN_TIMEOUT):
    """(exit code, stdout, stderr). The output goes through files, not pipes:
    what Wine starts in the background keeps a pipe open long after the
    program has ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            rc = subprocess.run(cmd, stdout=out, stderr=err, env=env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return None, "", f"no exit after {timeout} s"
        except OSError as e:
            return None, "", str(e)
        out.seek(0)
        err.seek(0)
        return rc, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def cache_value(build_dir, name):
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        raise Stop(f"{build_dir} is not configured (no CMakeCache.txt)")
    m = re.search(rf"^{name}:[A-Z]+=(.*)$", cache.read_text(), re.M)
    if not m:
        raise Stop(f"{cache} has no {name}")
    return m.group(1)


def build_packages(build_dir, log):
    jobs = os.environ.get("SPINLAB_JOBS", "4")
    rc, out, err = run(["cmake", "--build", str(build_dir), "--target", "package", "-j", jobs],
                       timeout=BUILD_TIMEOUT)
    log.write_text(out + err)
    if rc != 0:
        tail = "\n".join((out + err).splitlines()[-30:])
        raise Stop(f"the package target of {build_dir} failed (rc {rc}):\n{tail}")


def files_under(top):
    """Every file below top, as paths relative to it (folders left out)."""
    return sorted(str(p.relative_to(top)) for p in top.rglob("*") if p.is_file() or p.is_symlink())


def check_file_list(report, label, found, expected):
    extra = sorted(set(found) - set(expected))
    missing = sorted(set(expected) - set(found))
    why = "; ".join(s for s in (f"unexpected {', '.join(extra)}" if extra else "",
                                f"missing {', '.join(missing)}" if missing else "") if s)
    return report.check(not extra and not missing, f"{label} holds exactly {len(expected)} files", why)


# --- the docs ---------------------------------------------------------------------

LINK = re.compile(r"(!?)\[([^\]]*)\]\(([^)#\s]*)(#[^)\s]*)?\)")


def heading_anchors(text):
    """The anchors of a Markdown file's headings, made as the usual renderers
    make them: lower case, punctuation dropped, spaces as hyphens."""
    anchors = set()
    for heading in re.findall(r"^#+ (.+)$", text, re.M):
        anchors.add(re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-"))
    return anchors


def linked_docs(source_root, renamed):
    """The files the source tree's README leads to through its relative
    links and those of the Markdown files it links, within docs/ (and the
    licence): what a package must ship beside it. By their paths in a
    package, the licence under its packaged name."""
    found, todo = {"README.md"}, ["README.md"]
    while todo:
        doc = todo.pop()
        folder = os.path.dirname(doc)
        for _, _, target, _ in LINK.findall((source_root / doc).read_text()):
            if not target or re.match(r"^[a-z]+:", target):
                continue
            path = os.path.normpath(os.path.join(folder, target))
            if (path == "LICENSE" or path.startswith("docs/")) and path not in found:
                if not (source_root / path).is_file():
                    raise Stop(f"{doc} links {target}, which is not in the source tree")
                found.add(path)
                if path.endswith(".md"):
                    todo.append(path)
    return sorted(renamed.get(p, p) for p in found)


def check_docs(report, label, top, renamed):
    """The licence as in the source tree; the README and the docs it links,
    each Markdown file the source's with only its links changed, and every
    relative link of it leading to a file of the package (and to a heading
    there, where it names one). top: the folder of the packaged README."""
    top = top.resolve()
    licence = top / renamed.get("LICENSE", "LICENSE")
    same = licence.is_file() and licence.read_bytes() == (ROOT / "LICENSE").read_bytes()
    report.check(same, f"{label}: {licence.name} is the source tree's LICENSE",
                 "missing" if not licence.is_file() else "the contents differ")
    sources = {v: k for k, v in renamed.items()}
    differ = []
    for doc in linked_docs(ROOT, renamed):
        packaged = top / doc
        if not packaged.is_file() or doc == licence.name:
            continue
        source = ROOT / sources.get(doc, doc)
        if not doc.endswith(".md"):
            if packaged.read_bytes() != source.read_bytes():
                differ.append(doc)
            continue
        text = packaged.read_text()
        lines, source_lines = text.splitlines(), source.read_text().splitlines()
        changed = [n + 1 for n, (a, b) in enumerate(zip(lines, source_lines))
                   if a != b and not LINK.search(b)]
        report.check(len(lines) == len(source_lines) and not changed,
                     f"{label}: {doc} is the source tree's but for its links",
                     f"{len(lines)} lines against {len(source_lines)}; lines without links "
                     f"changed: {changed[:5]}")
        broken = []
        for _, _, target, anchor in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                broken.append(f"{target} leaves the package")
                continue
            path = (packaged.parent / target) if target else packaged
            inside = top in path.resolve().parents or path.resolve() == top
            if not target:
                pass
            elif not inside or not path.is_file():
                broken.append(f"{target} is not in the package")
                continue
            if anchor and path.suffix == ".md" and anchor[1:] not in heading_anchors(path.read_text()):
                broken.append(f"{target}{anchor} names no heading")
        report.check(not broken, f"{label}: every link of {doc} leads into the package",
                     "; ".join(sorted(set(broken))[:8]))
    pictures = [d for d in linked_docs(ROOT, renamed) if not d.endswith(".md") and d != licence.name]
    report.check(not differ, f"{label}: the {len(pictures)} pictures the docs show are the "
                             "source tree's", f"differ: {', '.join(differ)}")


# --- pictures -------------------------------------------------------------------

def png_pixels(data):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA PNG, or None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        return None
    channels = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def transparency(rgba):
    """(fully transparent pixels, fully opaque pixels) of RGBA bytes."""
    alpha = rgba[3::4]
    return alpha.count(0), alpha.count(255)


def icon_files():
    return ([f"share/icons/hicolor/{s}x{s}/apps/spinlab.png" for s in ICON_SIZES] +
            ["share/icons/hicolor/scalable/apps/spinlab.svg"])


def linux_files(modules):
    """Every file of a Linux package, below the folder of its bin/ and share/
    (and lib/ for the modules of a build that has them)."""
    return ([f"bin/{n}" for n in PROGRAMS + TOOLS] + modules +
            [f"share/man/man1/{n}.1.gz" for n in PROGRAMS + TOOLS] +
            [f"share/doc/spinlab/{f}" for f in linked_docs(ROOT, {})] +
            ["share/applications/spinlab.desktop"] + icon_files())


def check_linux_tree(report, package, root, expected, reference, build_dir):
    """The docs, tools and programs of an unpacked Linux package, below the
    folder that holds its bin/ and share/."""
    check_docs(report, package, root / "share/doc/spinlab", {})
    for n in TOOLS:
        check_tool(report, package, n, [str(root / "bin" / n)], expected[n])
        if (root / ASSIMP_MODULE).is_file():
            check_module_model(report, package, n, root / "bin" / n, reference[n])
    for n in PROGRAMS:
        check_program(report, package, root / "bin" / n, reference[n])
    for n in PROGRAMS + TOOLS:
        check_man_page(report, package, root / "share/man/man1" / f"{n}.1.gz", reference[n],
                       build_dir)
    check_desktop_entry(report, package, root)


# --- manual pages and the desktop entry ------------------------------------------

def help_options(program):
    """The options the program's --help lists ("  --mode M  ..." rows)."""
    rc, out, err = run([str(program), "--help"])
    if rc != 0:
        raise Stop(f"{program} --help: rc {rc}: {err.strip()}")
    return re.findall(r"^  (--[a-z-]+)", out, re.M)


def man_text(page):
    """The page as man shows it, or the roff source where man is missing."""
    if shutil.which("man"):
        env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
        rc, out, err = run(["man", "-l", str(page)], env=env)
        if rc != 0:
            return None, f"man -l: rc {rc}: {err.strip()}"
        return re.sub(".\b", "", out), ""
    rc, out, err = run(["zcat", str(page)])
    return (out.replace("\\-", "-"), "") if rc == 0 else (None, f"zcat: {err.strip()}")


def check_man_page(report, label, page, program, build_dir):
    """The page is gzipped without a name or time stamp, names the program,
    lists every option of its --help and holds no path of the build machine."""
    name = program.name
    what = f"{label}: {page.name} documents {name}"
    if not page.is_file():
        report.check(False, what, "missing")
        return
    header = page.read_bytes()[:10]
    report.check(header[:2] == b"\x1f\x8b" and not header[3] & 0x08 and header[4:8] == b"\0" * 4,
                 f"{label}: {page.name} is gzipped with -n (no file name, no time stamp)",
                 f"header {header.hex()}")
    text, why = man_text(page)
    if text is None:
        report.check(False, what, why)
        return
    missing = [o for o in help_options(program) if o not in text]
    wrong = []
    # As man shows it ("NAME" and the line indented), or the roff source.
    if not re.search(rf"^(?:\.SH )?NAME\n\s*{re.escape(name)} - \S", text, re.M):
        wrong.append(f"no NAME line for {name}")
    if missing:
        wrong.append(f"options missing: {', '.join(missing)}")
    for path in {str(ROOT), str(build_dir)}:
        if path in text:
            wrong.append(f"it holds the path {path}")
    if re.search(r"may use, \d+ here", text):
        wrong.append("it holds this machine's CPU count")
    report.check(not wrong, what, "; ".join(wrong))

    # The sections the help text has no room for: examples of this program
    # (by its own name: the SSE2 build's page shows the SSE2 build), and what
    # each exit code means.
    wrong = []
    sections = dict(re.findall(r"^([A-Z][A-Z ]+)\n((?:[ \t].*\n|\n)*)", text + "\n", re.M))
    tags = {s: re.findall(r"^ {7}(\S.*?)(?:\s{2,}|\t|$)", sections.get(s, ""), re.M)
            for s in ("EXAMPLES", "EXIT STATUS")}
    examples = [line for line in re.findall(r"^ {7}(\S.*)$", sections.get("EXAMPLES", ""), re.M)]
    if not examples:
        wrong.append("no EXAMPLES section")
    elif not all(e == name or e.startswith(name + " ") for e in examples):
        wrong.append(f"examples of another program: {[e for e in examples if not e.startswith(name)]}")
    codes = [c.split()[0] for c in tags["EXIT STATUS"]]
    if codes != ["0", "1", "2"]:
        wrong.append(f"EXIT STATUS lists {codes or 'nothing'}, not 0, 1 and 2")
    report.check(not wrong, f"{label}: {page.name} has EXAMPLES of {name} and its EXIT STATUS",
                 "; ".join(wrong))


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, _, value = line.partition("=")
            keys[key.strip()] = value.strip()
    return keys


def mime_types():
    """{type: [globs]} of Debian's shared MIME database, or None without it."""
    if not MIME_DATABASE.is_file():
        return None
    text = MIME_DATABASE.read_text()
    return {m[1]: re.findall(r'<glob pattern="([^"]+)"', m[2])
            for m in re.finditer(r'<mime-type type="([^"]+)">(.*?)</mime-type>', text, re.S)}


def check_mime_types(report, label, listed):
    """The entry's MimeType: types the shared MIME database has, each for a
    format the viewer reads, and one for every such format it has a type of
    (among model/ and image/ types: .3ds is also a game cartridge's)."""
    database = mime_types()
    if database is None:
        print(f"      (no {MIME_DATABASE}: Debian's shared-mime-info; MimeType is not checked)")
        return
    wrong = []
    read = {f"*.{e}" for e in VIEWER_EXTENSIONS}
    for kind in listed:
        globs = {g.lower() for g in database.get(kind, [])}
        if kind not in database:
            wrong.append(f"{kind} is not in the database")
        elif not globs & read:
            wrong.append(f"{kind} is for {', '.join(sorted(globs))}, which the viewer does not read")
    for glob in sorted(read):
        types = [k for k, g in database.items() if glob in {x.lower() for x in g}
                 and k.split("/")[0] in ("model", "image")]
        if types and not set(types) & set(listed):
            wrong.append(f"{glob} has the type {', '.join(types)}, not listed")
    report.check(listed and not wrong,
                 f"{label}: the desktop entry opens the formats the viewer reads by their types",
                 "; ".join(wrong) or "no MimeType")


def check_icons(report, label, root, name):
    """The icon at every size of the hicolor theme, each a picture of its
    folder's size with transparent and opaque pixels, the committed PNGs
    made from the committed SVG (rendered again where rsvg-convert is
    there), and the SVG as the scalable one."""
    wrong = []
    renderer = shutil.which("rsvg-convert")
    for size in ICON_SIZES:
        icon = f"share/icons/hicolor/{size}x{size}/apps/{name}.png"
        data = (root / icon).read_bytes() if (root / icon).is_file() else b""
        picture = png_pixels(data)
        source = ROOT / "app/icons/hicolor" / f"{size}x{size}/apps/spinlab.png"
        if picture is None:
            wrong.append(f"{icon} is no 8-bit RGBA PNG")
            continue
        width, height, rgba = picture
        clear, opaque = transparency(rgba)
        if (width, height) != (size, size):
            wrong.append(f"{icon} is {width}x{height}")
        elif not clear or not opaque:
            wrong.append(f"{icon} has {clear} transparent and {opaque} opaque pixels")
        if data != source.read_bytes():
            wrong.append(f"{icon} is not {source.relative_to(ROOT)}")
        if renderer:
            with tempfile.TemporaryDirectory() as scratch:
                out = Path(scratch) / "icon.png"
                rc, _, err = run([renderer, "--width", str(size), "--height", str(size),
                                  str(SVG_ICON), "--output", str(out)])
                fresh = png_pixels(out.read_bytes()) if rc == 0 else None
            if fresh is None:
                wrong.append(f"rsvg-convert {SVG_ICON.name} at {size}: rc {rc} {err.strip()}")
            else:
                drift = max(abs(a - b) for a, b in zip(fresh[2], rgba)) if fresh[:2] == picture[:2] else 256
                # A point release of the renderer may move an edge pixel a little.
                if drift > 8:
                    wrong.append(f"{icon} differs from {SVG_ICON.name} rendered at {size} "
                                 f"(by {drift}): run tools/icon.sh")
    if not renderer:
        print("      (no rsvg-convert: librsvg2-bin; the PNG icons are not rendered again)")
    svg = root / f"share/icons/hicolor/scalable/apps/{name}.svg"
    if not svg.is_file() or svg.read_bytes() != SVG_ICON.read_bytes():
        wrong.append(f"{svg.relative_to(root)} is not app/icons/{SVG_ICON.name}")
    report.check(not wrong, f"{label}: the icon at {', '.join(map(str, ICON_SIZES))} px and "
                            "scalable, with transparency", "; ".join(wrong))


def check_desktop_entry(report, label, root):
    """The viewer's menu entry: valid, starting a program of the package
    (through PATH, so by its bare name) with the file it is to open, for the
    types of the formats the viewer reads, and naming the icons it installs."""
    entry = root / "share/applications/spinlab.desktop"
    if not report.check(entry.is_file(), f"{label}: share/applications/spinlab.desktop is there",
                        "missing"):
        return
    validator = shutil.which("desktop-file-validate")
    if validator:
        rc, out, err = run([validator, str(entry)])
        report.check(rc == 0 and not (out + err).strip(), f"{label}: desktop-file-validate passes",
                     (out + err).strip() or f"rc {rc}")
    else:
        print(f"      (no desktop-file-validate: Debian's desktop-file-utils; the keys are checked)")
    keys = desktop_entry(entry)
    wrong = [f"{k} is {keys.get(k)!r}, not {v!r}" for k, v in
             (("Type", "Application"), ("Exec", "spinlab %f"), ("Icon", "spinlab"),
              ("Terminal", "false")) if keys.get(k) != v]
    wrong += [f"no {k}" for k in ("Name", "Comment") if not keys.get(k)]
    if "Graphics" not in keys.get("Categories", "").split(";"):
        wrong.append(f"Categories {keys.get('Categories')!r} lack Graphics")
    program = keys.get("Exec", "").split(" ")[0]
    if not (root / "bin" / program).is_file():
        wrong.append(f"Exec names {program!r}, which is not in bin/")
    report.check(not wrong, f"{label}: the desktop entry starts bin/spinlab with the file to open",
                 "; ".join(wrong))
    check_mime_types(report, label, [k for k in keys.get("MimeType", "").split(";") if k])
    check_icons(report, label, root, keys.get("Icon"))


# --- running the tools ----------------------------------------------------------

def tool_output(cmd, args, env=None):
    rc, out, err = run(cmd + args, env=env)
    return rc, out.strip(), err.strip()


def describe(rc, out, err):
    text = out if out else "(no output)"
    if err:
        text += f" [stderr: {err.splitlines()[-1]}]"
    return f"rc {rc}: {text}"


def reference_outputs(report, reference, version):
    """The build tree's tools: their --version lines and the frame's hashes."""
    lines = {}
    for name in TOOLS:
        # Each build calls itself by its own name, and names its renderer.
        expected = f"{name} {version} (renderer: {ISA[name]})"
        rc, out, err = tool_output([str(reference[name])], ["--version"])
        report.check(rc == 0 and out == expected, f"build tree: {name} --version is '{expected}'",
                     describe(rc, out, err))
        rc, frame, err = tool_output([str(reference[name])], FRAME_ARGS)
        if not report.check(rc == 0 and frame.startswith("mode 3 frame 5 color "),
                            f"build tree: {name} {' '.join(FRAME_ARGS)}", describe(rc, frame, err)):
            raise Stop(f"the build tree's {name} renders no frame")
        lines[name] = (expected, frame)
    return lines


def check_tool(report, label, name, packaged_cmd, expected, env=None):
    """--version and one frame of a packaged tool against the build tree's."""
    version_line, frame = expected
    rc, out, err = tool_output(packaged_cmd, ["--version"], env)
    report.check(rc == 0 and out == version_line, f"{label}: {name} --version is '{version_line}'",
                 describe(rc, out, err))
    rc, out, err = tool_output(packaged_cmd, FRAME_ARGS, env)
    report.check(rc == 0 and out == frame,
                 f"{label}: {name} {' '.join(FRAME_ARGS)} matches the build tree's",
                 f"expected '{frame}', got {describe(rc, out, err)}")


def check_module_model(report, label, name, packaged, reference):
    """A packaged tool reads a PLY file through the packaged module, as the
    build tree's reads it through its own."""
    args = ["--model", str(MODULE_MODEL), "--mode", "1", "--frame", "5", "--hash"]
    ref = tool_output([str(reference)], args)
    got = tool_output([str(packaged)], args)
    report.check(ref[0] == 0 and got == ref,
                 f"{label}: {name} reads a PLY file through {ASSIMP_MODULE}",
                 f"expected {describe(*ref)}, got {describe(*got)}")


def headless_env():
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(var, None)
    return env


def program_result(path):
    """How a program ends without a display: its exit code and its own lines."""
    rc, out, err = run([str(path)], env=headless_env(), timeout=20)
    own = [line for line in (out + err).splitlines() if line.startswith(f"{path.name}:")]
    return rc, own


def check_program(report, label, path, reference):
    """A packaged program loads its libraries and ends as the build tree's
    does where there is no display (one line, exit code 1)."""
    ref = program_result(reference)
    got = program_result(path)
    report.check(ref[0] not in (0, None) and ref[1] and got == ref,
                 f"{label}: {path.name} without a display ends as the build tree's",
                 f"expected rc {ref[0]} {ref[1]}, got rc {got[0]} {got[1]}")


# --- the .deb -------------------------------------------------------------------

def deb_field(deb, field):
    rc, out, err = run(["dpkg-deb", "-f", str(deb), field])
    return out.strip() if rc == 0 else None


def needed_libraries(binary):
    rc, out, err = run(["readelf", "-d", str(binary)])
    if rc != 0:
        raise Stop(f"readelf -d {binary}: {err.strip()}")
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def library_paths():
    """soname -> path of the machine's 64-bit libraries, from ldconfig."""
    rc, out, err = run([shutil.which("ldconfig") or "/sbin/ldconfig", "-p"])
    paths = {}
    for m in re.finditer(r"^\s*(\S+) \(([^)]*)\) => (\S+)$", out, re.M):
        soname, flags, path = m.groups()
        if "x86-64" in flags:
            paths.setdefault(soname, path)
    return paths


def owning_package(path):
    """The Debian package a library file belongs to (with /usr merged, the
    package database may list it with or without /usr)."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        candidates.append(p[4:] if p.startswith("/usr/") else "/usr" + p)
    for p in candidates:
        rc, out, err = run(["dpkg-query", "-S", p])
        if rc != 0:
            continue
        for line in out.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            return line.split(": ", 1)[0].split(",")[0].strip().split(":")[0]
    return None


def check_deb(report, deb, version, unpacked, maintainer):
    fields = {f: deb_field(deb, f) for f in ("Package", "Version", "Architecture", "Section",
                                               "Maintainer", "Description", "Depends")}
    for field, want in (("Package", "spinlab"), ("Version", version), ("Architecture", "amd64"),
                        ("Section", "graphics")):
        report.check(fields[field] == want, f".deb: {field} is {want}", f"it is {fields[field]!r}")
    report.check(bool(fields["Description"]), ".deb: Description is given", "empty")
    # The build tree's SPINLAB_PACKAGE_MAINTAINER, as Debian wants it: a name
    # and an address.
    report.check(fields["Maintainer"] == maintainer and
                 re.fullmatch(r"[^<>@]*\S <[^<>@\s]+@[^<>@\s]+\.[a-z]+>", maintainer or "") and
                 "example" not in maintainer,
                 f".deb: Maintainer is '{maintainer}', a name and an address",
                 f"it is {fields['Maintainer']!r}")

    depends = fields["Depends"] or ""
    declared = {alt.strip().split()[0].split(":")[0]
                for item in depends.split(",") if item.strip() for alt in item.split("|")}
    for lib in ("libsdl2", "libpng"):
        report.check(any(d.startswith(lib) for d in declared), f".deb: Depends names {lib}",
                     f"Depends: {depends or '(none)'}")

    # The packages the programs' and modules' libraries come from, library by library.
    paths = library_paths()
    linked, why = {}, []
    binaries = sorted((unpacked / "usr" / "bin").iterdir())
    binaries += sorted((unpacked / "usr" / "lib").glob("spinlab/*.so"))
    for binary in binaries:
        for soname in needed_libraries(binary):
            path = paths.get(soname)
            pkg = owning_package(path) if path else None
            if pkg is None:
                why.append(f"{binary.name} links {soname}, which belongs to no installed package")
            else:
                linked.setdefault(pkg, set()).add(soname)
    report.check(not why, ".deb: every linked library belongs to a package", "; ".join(why))
    unlinked = sorted(declared - set(linked))
    undeclared = sorted(f"{p} ({', '.join(sorted(s))})" for p, s in linked.items() if p not in declared)
    report.check(not unlinked, ".deb: Depends names nothing the programs do not link",
                 f"not linked: {', '.join(unlinked)} (Depends: {depends})")
    report.check(not undeclared, ".deb: Depends names every package the programs link",
                 f"not declared: {', '.join(undeclared)} (Depends: {depends})")
    print(f"      Depends: {depends}")


# --- the .exe files ---------------------------------------------------------------

class PeFile:
    """The parts of a PE image the checks read: sections, imports, resources."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        dirs = opt + (112 if magic == 0x20B else 96)
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError(f"address {rva:#x} is in no section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")

    def imports(self):
        rva, size = self.directories[1]
        names, pos = [], self.offset(rva) if rva else None
        while pos is not None:
            lookup, _, _, name, thunk = struct.unpack_from("<IIIII", self.data, pos)
            if not (lookup or name or thunk):
                break
            names.append(self.cstring(name))
            pos += 20
        return names

    def resources(self):
        """{(type, id): data} for the first language of every resource."""
        rva, size = self.directories[2]
        try:
            base = self.offset(rva) if rva else None
        except ValueError:
            base = None     # a directory entry left behind by a removed section
        if base is None:
            return {}
        found = {}

        def entries(offset):
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)

        for type_id, type_off in entries(0):
            if not type_off & 0x80000000:
                continue
            for name_id, name_off in entries(type_off & 0x7FFFFFFF):
                if not name_off & 0x80000000:
                    continue
                for _, leaf in entries(name_off & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.setdefault((type_id, name_id), self.data[start:start + data_size])
        return found


RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


def version_blocks(data, pos=0):
    """One VS_VERSIONINFO-style block at pos: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_start:value_start + value_size]
    children, child = [], (value_start + value_size + 3) & ~3
    while child < end:
        block = version_blocks(data, child)
        if block[3] <= child:
            break
        children.append(block)
        child = (block[3] + 3) & ~3
    return key, value, children, end


def version_resource(data):
    """The fixed file and product versions and the strings of a version resource."""
    key, fixed, children, _ = version_blocks(data)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise ValueError(f"the version resource starts with '{key}'")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError(f"fixed file information signature {signature:#x}")

    def quad(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, entries, _ in tables:
                for name, value, _, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return quad(file_ms, file_ls), quad(product_ms, product_ls), strings


def icon_images(ico):
    reserved, kind, count = struct.unpack_from("<HHH", ico)
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


def check_ico(report):
    """app/icons/spinlab.ico, which every .exe carries: the sizes Windows
    shows, each with transparency (a 32-bit bitmap's alpha, or a PNG's)."""
    ico = ICON.read_bytes()
    count = struct.unpack_from("<H", ico, 4)[0]
    found, wrong = [], []
    for i, image in enumerate(icon_images(ico)):
        width = ico[6 + 16 * i] or 256
        found.append(width)
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            picture = png_pixels(image)
            alpha = picture[2] if picture else b""
        else:
            bits = struct.unpack_from("<H", image, 14)[0]
            alpha = image[40:40 + width * width * 4] if bits == 32 else b""
        clear, opaque = transparency(alpha) if alpha else (0, 0)
        if not clear or not opaque:
            wrong.append(f"the {width} px image has {clear} transparent and {opaque} opaque pixels")
    if found != ICO_SIZES:
        wrong.append(f"{count} images of {found} px, not {ICO_SIZES}")
    report.check(not wrong, f"app/icons/{ICON.name}: {', '.join(map(str, ICO_SIZES))} px with "
                            "transparency", "; ".join(wrong))


def check_exe(report, path, version):
    name = path.stem
    label = f".zip: {path.name}"
    try:
        pe = PeFile(path.read_bytes())
        imports = pe.imports()
        resources = pe.resources()
    except (ValueError, struct.error) as e:
        report.check(False, f"{label} is a PE image", str(e))
        return
    extra = sorted({d.lower() for d in imports} - WINDOWS_SYSTEM_DLLS)
    report.check(imports and not extra, f"{label} imports only system DLLs",
                 f"imports {', '.join(imports) or 'nothing'}")

    if not report.check((RT_VERSION, 1) in resources, f"{label} has a version resource",
                        f"resources: {sorted(resources)}"):
        return
    try:
        file_version, product_version, strings = version_resource(resources[(RT_VERSION, 1)])
    except (ValueError, struct.error) as e:
        report.check(False, f"{label}: the version resource reads", str(e))
        return
    quad = f"{version}.0"
    report.check(file_version == quad and product_version == quad,
                 f"{label}: file and product version {quad}",
                 f"file {file_version}, product {product_version}")
    sse2 = name.endswith("-sse2")
    renderer = "(SSE2 renderer)" if sse2 else "(SSE4.1 renderer)"
    expected = {"FileVersion": version, "ProductVersion": version, "ProductName": "spinlab",
                "OriginalFilename": path.name, "InternalName": name}
    wrong = [f"{k} '{strings.get(k)}' (expected '{v}')" for k, v in expected.items()
             if strings.get(k) != v]
    description = strings.get("FileDescription", "")
    if not description.endswith(renderer):
        wrong.append(f"FileDescription '{description}' does not end in '{renderer}'")
    if ("render tool" in description) != name.startswith("spinlab-render"):
        kind = "the render tool" if name.startswith("spinlab-render") else "the window program"
        wrong.append(f"FileDescription '{description}' does not describe {kind}")
    report.check(not wrong, f"{label}: version strings", "; ".join(wrong))

    # The icon group: the images of app/icons/spinlab.ico, in its order.
    images = icon_images(ICON.read_bytes())
    groups = [data for (kind, _), data in sorted(resources.items()) if kind == RT_GROUP_ICON]
    why = ""
    if len(groups) != 1:
        why = f"{len(groups)} icon groups"
    else:
        count = struct.unpack_from("<H", groups[0], 4)[0]
        ids = [struct.unpack_from("<H", groups[0], 6 + 14 * i + 12)[0] for i in range(count)]
        got = [resources.get((RT_ICON, i)) for i in ids]
        if count != len(images):
            why = f"{count} images, {ICON.name} has {len(images)}"
        elif got != images:
            differ = [i for i, (a, b) in enumerate(zip(got, images)) if a != b]
            why = f"image {differ[0]} differs from {ICON.name}'s"
    report.check(not why, f"{label} carries the icon app/icons/{ICON.name}", why)


# --- the lane -------------------------------------------------------------------------

def wine_env(prefix):
    env = headless_env()
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all",
               # No Mono or Gecko: their installers would wait for an answer.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def start_wineboot(prefix):
    """The private Wine prefix is set up while the Linux packages are checked."""
    log = open(prefix.parent / "wineboot.log", "wb")
    wine = shutil.which("wine") or shutil.which("wine64") or "wine"
    return subprocess.Popen([wine, "wineboot", "-i"], env=wine_env(prefix),
                            stdout=log, stderr=subprocess.STDOUT), log


def finish_wineboot(report, boot, prefix):
    process, log = boot
    try:
        rc = process.wait(WINEBOOT_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        rc = f"none after {WINEBOOT_TIMEOUT} s"
    log.close()
    # wineboot returns before the prefix's services have settled. Then one
    # server for all the runs: a server per run would start the services anew
    # each time (seconds, not tenths).
    settle_rc, _, _ = run(["wineserver", "-w"], env=wine_env(prefix), timeout=WINEBOOT_TIMEOUT)
    # (The server stays behind holding whatever output it was given: no pipes.)
    with open(prefix.parent / "wineboot.log", "ab") as log:
        try:
            server_rc = subprocess.call(["wineserver", "-p"], env=wine_env(prefix), stdout=log,
                                        stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            server_rc = f"none after {RUN_TIMEOUT} s"
    tail = (prefix.parent / "wineboot.log").read_text(errors="replace").strip().splitlines()[-3:]
    if not report.check(rc == 0 and settle_rc == 0 and server_rc == 0, "Wine prefix is ready",
                        f"wineboot rc {rc}, wineserver -w rc {settle_rc}, wineserver -p rc {server_rc}: "
                        f"{' / '.join(tail)}"):
        raise Stop("Wine does not start")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    release, windows = (Path(a).resolve() for a in sys.argv[1:])
    report = Report()
    scratch = Path(tempfile.mkdtemp(prefix="spinlab-packages-"))
    wine_prefix = scratch / "wineprefix"
    wine = shutil.which("wine") or shutil.which("wine64") or "wine"
    boot = start_wineboot(wine_prefix)
    try:
        version = cache_value(release, "CMAKE_PROJECT_VERSION")
        if cache_value(windows, "CMAKE_PROJECT_VERSION") != version:
            raise Stop("the release and windows trees are configured with different versions")
        names = {"tgz": f"spinlab-{version}-linux-x86_64.tar.gz",
                 "deb": f"spinlab_{version}_amd64.deb",
                 "zip": f"spinlab-{version}-windows-x86_64.zip"}

        packages = {"tgz": release / "packages" / names["tgz"],
                    "deb": release / "packages" / names["deb"],
                    "zip": windows / "packages" / names["zip"]}
        # No package of an earlier run may stand in for one this run failed to make.
        for path in packages.values():
            path.unlink(missing_ok=True)
        build_packages(release, scratch / "package-release.log")
        build_packages(windows, scratch / "package-windows.log")
        for path in packages.values():
            report.check(path.is_file(), f"package {path.name} is built",
                         f"{path.parent} holds {', '.join(p.name for p in path.parent.glob('*')) or 'nothing'}")
        if report.failures:
            raise Stop("packages are missing")
        reference = {n: release / "tools" / n for n in TOOLS}
        reference.update({n: release / "app" / n for n in PROGRAMS})
        for n, p in reference.items():
            if not p.is_file():
                raise Stop(f"the build tree has no {p}")
        expected = reference_outputs(report, reference, version)
        modules = [ASSIMP_MODULE] if (release / ASSIMP_MODULE).is_file() else []

        # The .tar.gz: one folder named like the archive.
        top = names["tgz"][:-len(".tar.gz")]
        with tarfile.open(packages["tgz"]) as archive:
            # Newer Pythons want the extraction filter named.
            extra = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            archive.extractall(scratch / "tgz", **extra)
        check_file_list(report, names["tgz"], files_under(scratch / "tgz"),
                        [f"{top}/{f}" for f in linux_files(modules)])
        check_linux_tree(report, ".tar.gz", scratch / "tgz" / top, expected, reference, release)

        # The .deb, unpacked as dpkg would install it below /usr.
        deb = scratch / "deb"
        rc, out, err = run(["dpkg-deb", "-x", str(packages["deb"]), str(deb)])
        if not report.check(rc == 0, f"dpkg-deb -x {names['deb']}", err.strip()):
            raise Stop("the .deb does not unpack")
        check_file_list(report, names["deb"], files_under(deb), [f"usr/{f}" for f in linux_files(modules)])
        check_linux_tree(report, ".deb", deb / "usr", expected, reference, release)
        check_deb(report, packages["deb"], version, deb,
                  cache_value(release, "SPINLAB_PACKAGE_MAINTAINER"))

        # The .zip: one flat folder named like the archive.
        top = names["zip"][:-len(".zip")]
        with zipfile.ZipFile(packages["zip"]) as archive:
            listed = sorted(i.filename for i in archive.infolist() if not i.is_dir())
            archive.extractall(scratch / "zip")
        renamed = {"LICENSE": "LICENSE.txt"}
        windows_files = [f"{n}.exe" for n in PROGRAMS + TOOLS] + linked_docs(ROOT, renamed)
        check_file_list(report, names["zip"], listed, [f"{top}/{f}" for f in windows_files])
        flat = scratch / "zip" / top
        check_docs(report, ".zip", flat, renamed)
        check_ico(report)
        for n in PROGRAMS + TOOLS:
            if (flat / f"{n}.exe").is_file():
                check_exe(report, flat / f"{n}.exe", version)
        finish_wineboot(report, boot, wine_prefix)
        boot = None
        env = wine_env(wine_prefix)
        for n in TOOLS:
            check_tool(report, ".zip under Wine", n, [wine, str(flat / f"{n}.exe")], expected[n], env)
    except Stop as e:
        report.check(False, "package lane", str(e))
    finally:
        if boot is not None:
            boot[0].kill()
            boot[0].wait()
            boot[1].close()
        if wine_prefix.exists():
            run(["wineserver", "-k"], env=wine_env(wine_prefix), timeout=30)
        shutil.rmtree(scratch, ignore_errors=True)

    if report.failures:
        print(f"\npackages: {len(report.failures)} failed: {'; '.join(report.failures)}")
        return 1
    print("\npackages: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
