#!/usr/bin/env python3
"""The example command lines of the README and of the manual pages, run against the built programs.

Usage: doc_examples_e2e.py SOURCE_DIR STRIPWAVE STRIPREAD HEPTAPAK MIDI_FIRMWARE_UPGRADE

An example is a command line that runs one of the programs (`./run PROGRAM ...`, the program's
own name, or its build path) in a ```sh block or a plain block of README.md (there after a `$ `
prompt or bare), or after a `$ ` prompt in the EXAMPLES section of a manual page. The other
command lines of a block that holds an example are examples too (the `cmp` ending a round trip).

Each example runs in a fresh temporary folder, with the built programs in place of `./run
PROGRAM` and of the installed names, after the lines before it in its block (as a reader types
them in order), with the input files the document assumes made from the demo data (Fixtures).
It must exit with the status that its comment or the prose before it names ("exit status 3"),
else 0, write the files that they say it writes ("writes song.wav"), and print the literal
output shown right below it, where the document shows one ("..." standing for any lines). Examples that need a MIDI device, a window or the kernel test
machine are not run: NOT_RUN names each with the reason. Every other example is run, so a new
one cannot slip past; a NOT_RUN entry that matches no example any more fails too.
"""
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field
from pathlib import Path

# Command name -> built program. The README calls midi-firmware-upgrade "upgrade" for short.
COMMANDS = {
    "stripwave": "stripwave",
    "stripread": "stripread",
    "heptapak": "heptapak",
    "upgrade": "midi-firmware-upgrade",
    "midi-firmware-upgrade": "midi-firmware-upgrade",
}

# (document, command as written) -> why it is not run.
NOT_RUN = {
    ("README.md", "./run heptapak"): "opens the window",
    ("README.md", "./run upgrade"): "opens the wizard's window",
    ("README.md", "LANG=ja_JP.UTF-8 ./run upgrade"): "opens the wizard's window",
    ("README.md", "./run upgrade ~/DTM-7D-v2.00"): "opens the wizard's window",
    ("README.md", "./run upgrade --send path/to/images"): "needs a MIDI output",
    ("README.md", "./run upgrade --send --port 0 path/to/images"): "needs a MIDI output",
    ("README.md", "./run upgrade --send"): "needs a MIDI output",
    ("README.md", "build/upgrade/tests/transmit_make_demo /tmp/demo-images && ./run upgrade --send /tmp/demo-images"):
        "needs a MIDI output",
    ("README.md", "tools/kernel-vm build/upgrade/midi-firmware-upgrade --list-ports"): "needs the kernel test machine",
    ("README.md", "tools/kernel-vm build/upgrade/tests/upgrade_kernel_tests --gtest_filter='*UsbMidiUnplugged*'"):
        "needs the kernel test machine",
    ("README.md", "tools/kernel-vm sh -c 'amidi -p hw:Gadget,0 -r /tmp/in.bin & a=$!; sleep 2; "
                  "build/upgrade/midi-firmware-upgrade --send --port 3 upgrade/images; sleep 1; kill $a; "
                  "ls -l /tmp/in.bin'"): "needs the kernel test machine and its USB-MIDI device",
    ("midi-firmware-upgrade.1", "LANG=ja_JP.UTF-8 midi-firmware-upgrade"): "opens the wizard's window",
    ("midi-firmware-upgrade.1", "midi-firmware-upgrade ~/DTM-7D-v2.00"): "opens the wizard's window",
    ("midi-firmware-upgrade.1", "midi-firmware-upgrade --send ~/DTM-7D-v2.00"): "needs a MIDI output",
    ("midi-firmware-upgrade.1", "midi-firmware-upgrade --send --port 0 ~/DTM-7D-v2.00"): "needs a MIDI output",
    ("README.md", "upgrade --check dtm-7d"):
        "upgrade_check_e2e_tests makes its folder and compares the whole report with the README's",
}

# Seconds an example may take (the library's WAV files at the slowest swipe take the longest).
EXAMPLE_TIME_LIMIT = 120

# The places of installed files that examples name, and where the same files are in the
# source tree (packaging/CMakeLists.txt installs heptapak/demo/ as heptapak's examples).
INSTALLED = {"/usr/share/doc/heptapak/examples/": "heptapak/demo/"}


@dataclass
class Example:
    document: str
    line: int
    command: str
    note: str  # the comment beside it, or the prose before it
    output: list = field(default_factory=list)

    def where(self):
        return f"{self.document}:{self.line}"


def runs_a_program(command):
    """Whether a command line starts one of the programs: `./run PROGRAM`, PROGRAM, or
    build/DIR/PROGRAM, after variable settings and the kernel test machine's wrapper."""
    for part in re.split(r"&&|\|\||[;|&]", command):
        words = part.replace("'", " ").split()
        while words and (re.fullmatch(r"[A-Za-z_]\w*=\S*", words[0]) or words[0] in ("tools/kernel-vm", "sh", "-c")):
            words.pop(0)
        if not words:
            continue
        if words[0] == "./run" and len(words) > 1 and words[1] in COMMANDS:
            return True
        if words[0] in COMMANDS or re.fullmatch(r"build/\w+/(%s)" % "|".join(COMMANDS), words[0]):
            return True
    return False


def examples_of_blocks(blocks):
    """Blocks (lists of Example) that hold a program's example; the rest are left out."""
    return [block for block in blocks if any(runs_a_program(e.command) for e in block)]


def readme_examples(path):
    blocks, block, language = [], None, None
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if text.startswith("```"):
            if block is None:
                block, language = [], text[3:].strip()
            else:
                blocks.append(block)
                block = None
            continue
        if block is None or not text.strip():
            continue
        if language == "sh":
            if text.lstrip().startswith("#"):
                continue
            command, _, comment = text.partition(" #")
            block.append(Example(path.name, number, command.strip(), comment.strip()))
        elif language == "":
            # A plain block shows a command after a `$ ` prompt, or bare (`stripwave song.bin`),
            # and the lines that it prints below it.
            command = text[2:] if text.startswith("$ ") else text
            if text.startswith("$ ") or runs_a_program(command):
                block.append(Example(path.name, number, command.strip(), ""))
            elif block:
                block[-1].output.append(text)
    return examples_of_blocks(blocks)


def man_examples(path):
    """The `$ ` lines of the EXAMPLES section (.Dl lines and .Bd -literal blocks), each with the
    prose since the example before it and the literal lines below it as its output."""
    blocks, block, prose, in_section = [], None, [], False
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if text.startswith(".Sh"):
            in_section = text.split()[1:] == ["EXAMPLES"]
            continue
        if not in_section:
            continue
        if text.startswith(".Dl $ "):
            blocks.append([Example(path.name, number, text[6:].strip(), " ".join(prose))])
            prose = []
        elif text.startswith(".Bd -literal"):
            block = []
        elif text.startswith(".Ed"):
            blocks.append(block)
            block = None
        elif block is not None:
            if text.startswith("$ "):
                block.append(Example(path.name, number, text[2:].strip(), " ".join(prose)))
                prose = []
            elif block:
                block[-1].output.append(text)
        elif not text.startswith("."):
            prose.append(text)
        elif text.startswith(".Pa ") or text.startswith(".Xr "):
            prose.append(text[4:])
    return examples_of_blocks(blocks)


def expected_status(example):
    found = re.search(r"exit status (\d+)", example.note)
    return int(found.group(1)) if found else 0


def files_written(example):
    """The files that the comment or prose says the example writes ("writes song.wav beside
    song.bin", "Write song.wav ...")."""
    return re.findall(r"\b[Ww]rites? ([\w-]+\.\w+)\b", example.note)


def output_matches(expected, actual):
    """The lines shown match the output, "..." standing for any number of lines."""
    pattern = "".join(r"(?:[^\n]*\n)*?" if line.strip() == "..." else re.escape(line) + r"\n" for line in expected)
    return re.fullmatch(pattern, actual) is not None


class Fixtures:
    """The input files the documents assume, made from the demo data in an example's folder when
    its command line names them and they are not there yet."""

    def __init__(self, source, programs, cache):
        self.source, self.programs, self.cache = source, programs, cache

    def run(self, *command, cwd):
        subprocess.run([str(c) for c in command], cwd=cwd, check=True, stdout=subprocess.DEVNULL)

    def card(self, index):
        """A library card image as stripwave -gimmebins writes it: the index-th in name order."""
        library = self.cache / "library"
        if not library.exists():
            library.mkdir()
            self.run(self.programs["stripwave"], "-gimmebins", cwd=library)
        return sorted(library.glob("*.bin"))[index]

    def recording(self, index):
        """stripwave's WAV of a library card, with silence around the swipe as a recording has."""
        folder = self.cache / f"render-{index}"
        folder.mkdir(exist_ok=True)
        shutil.copy(self.card(index), folder / "card.bin")
        self.run(self.programs["stripwave"], "card.bin", "-iosilence", cwd=folder)
        return folder / "card.wav"

    def song_bin(self, target):
        """song.bin: the first card that stripwave -gimmebins writes."""
        shutil.copy(self.card(0), target)

    def wav(self, target):
        """song.wav, take.wav, mycard.wav: stripwave's rendering of that card."""
        shutil.copy(self.recording(0), target)

    def session(self, target):
        """Two cards swiped one after the other: the frames of two recordings, joined."""
        frames, params = [], None
        for index in (0, 1):
            with wave.open(str(self.recording(index)), "rb") as part:
                params = part.getparams()
                frames.append(part.readframes(part.getnframes()))
        with wave.open(str(target), "wb") as joined:
            joined.setparams(params)
            joined.writeframes(b"".join(frames))

    def right_channel(self, mono_maker):
        """A stereo FLAC with the swipe on the right channel and silence on the left (sox)."""
        def make(target):
            mono = target.with_suffix(".mono.wav")
            mono_maker(mono)
            self.run("sox", "-M", "-v", "0", mono, mono, target, cwd=target.parent)
            mono.unlink()
        return make

    def doubtful(self, target):
        """A swipe whose level at one cell boundary inside the image (bit 4 of byte 60 behind the
        four pilot bytes and the sync byte, 4 samples a cell from the first sound on) is wiped
        out, half a cell on either side: its bits there are doubtful."""
        self.wav(target)
        with wave.open(str(target), "rb") as recording:
            params = recording.getparams()
            samples = bytearray(recording.readframes(recording.getnframes()))
        width = params.sampwidth
        start = next(i for i in range(0, len(samples), width) if any(samples[i:i + width])) // width
        boundary = start + ((5 + 60) * 8 + 4) * 4
        samples[(boundary - 2) * width:(boundary + 2) * width] = bytes(4 * width)
        with wave.open(str(target), "wb") as recording:
            recording.setparams(params)
            recording.writeframes(bytes(samples))

    def bank_8bit(self, target):
        shutil.copy(self.source / "heptapak/demo/demo-8bit.syx", target)

    def bank_7bit(self, target):
        self.run(self.programs["heptapak"], "--8to7", self.source / "heptapak/demo/demo-8bit.syx", target,
                 cwd=target.parent)

    def images(self, target):
        """The demo instrument's images folder, as the build lays it beside the program."""
        shutil.copytree(Path(self.programs["midi-firmware-upgrade"]).parent / "images", target)

    def from_source(self, origin):
        """A file or folder that the README names by its place in the checkout (heptapak/demo/...)."""
        return lambda target: shutil.copytree(origin, target) if origin.is_dir() else shutil.copy(origin, target)

    def maker(self, name):
        return {
            "song.bin": self.song_bin,
            "song.wav": self.wav, "take.wav": self.wav, "mycard.wav": self.wav,
            "session.wav": self.session,
            "take.flac": self.right_channel(self.wav), "cards.flac": self.right_channel(self.session),
            "in.syx": self.bank_8bit, "bank.syx": self.bank_8bit,
            "images": self.images, "DTM-7D-v2.00": self.images,
        }.get(name)


# Examples whose input is of another kind than the name alone says: (document, command) ->
# {file name: maker name}.
SPECIAL_INPUTS = {
    ("README.md", "./run stripread --keep-doubtful take.wav"): {"take.wav": "doubtful"},
    ("README.md", "./run heptapak --7to8 in.syx out.syx"): {"in.syx": "bank_7bit"},
}


class Runner:
    def __init__(self, source, programs):
        self.source, self.programs = source, programs
        self.root = Path(tempfile.mkdtemp(prefix="doc-examples-"))
        shims = self.root / "bin"
        shims.mkdir()
        for command, program in COMMANDS.items():
            (shims / command).symlink_to(programs[program])
        self.path = f"{shims}:/usr/bin:/bin"
        self.fixtures = Fixtures(source, programs, self.root / "fixtures")
        self.fixtures.cache.mkdir()
        self.folders = 0

    def fresh_folder(self):
        self.folders += 1
        work = self.root / f"example-{self.folders}"
        for sub in ("here", "home", "tmp"):
            (work / sub).mkdir(parents=True)
        return work

    def shell_command(self, example, work):
        """The command as the shell runs it here: the built programs (on PATH) for `./run
        PROGRAM`, the example's own folder for /tmp, and the source tree for installed files."""
        command = re.sub(r"(^|(?<=[\s;&|]))\./run\s+", "", example.command)
        command = re.sub(r"(?<![\w/.~-])/tmp/", f"{work}/tmp/", command)
        for installed, source in INSTALLED.items():
            command = command.replace(installed, f"{self.source}/{source}")
        return command

    def prepare_inputs(self, example, command, work):
        """Makes the files that the command names and that are not there yet: from the demo
        data by their name, or copied from the source tree where a path is the README's own
        (heptapak/demo/...)."""
        special = SPECIAL_INPUTS.get((example.document, example.command), {})
        for word in re.split(r"[\s;&|]+", command):
            word = word.strip("'\"")
            if not word or word.startswith("-") or "=" in word:
                continue
            target = Path(word.replace("~", str(work / "home"), 1) if word.startswith("~") else word)
            if not target.is_absolute():
                target = work / "here" / target
            if work not in target.parents:
                continue
            if target.name in special:
                # Made for this example even where a line before it made the ordinary kind.
                maker = getattr(self.fixtures, special[target.name])
                if target.exists():
                    target.unlink()
            elif target.exists():
                continue
            else:
                maker = self.fixtures.maker(target.name)
            if maker is None and not word.startswith("/") and (self.source / word).exists():
                maker = self.fixtures.from_source(self.source / word)
            if maker is not None:
                target.parent.mkdir(parents=True, exist_ok=True)
                maker(target)

    def run(self, example, work):
        command = self.shell_command(example, work)
        self.prepare_inputs(example, command, work)
        environment = {"PATH": self.path, "HOME": str(work / "home"), "LANG": "C.UTF-8"}
        try:
            result = subprocess.run(["bash", "-c", command], cwd=work / "here", env=environment,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    timeout=EXAMPLE_TIME_LIMIT)
        except subprocess.TimeoutExpired as expired:
            return None, (expired.output or b"").decode("utf-8", "replace")
        output = result.stdout.decode("utf-8", "replace").replace(f"{work}/tmp/", "/tmp/")
        return result.returncode, output

    def check(self, block, index):
        """Runs block[index] after the lines before it; returns what is wrong, or None."""
        example = block[index]
        work = self.fresh_folder()
        for earlier in block[:index]:
            if (earlier.document, earlier.command) not in NOT_RUN:
                self.run(earlier, work)
        promised = [work / "here" / name for name in files_written(example)]
        already = [file for file in promised if file.exists()]
        status, output = self.run(example, work)
        problems = [f"it did not write {file.name}, as the document says" for file in promised
                    if not file.exists() or file in already]
        if status is None:
            problems.append(f"it did not end within {EXAMPLE_TIME_LIMIT} s")
        elif status != expected_status(example):
            problems.append(f"exit status {status}, the document implies {expected_status(example)}")
        if example.output and not output_matches(example.output, output):
            problems.append("its output differs from the one shown:\n  " + "\n  ".join(example.output))
        if problems:
            return "; ".join(problems) + "\n  it printed:\n  " + "\n  ".join(output.splitlines()[:40])
        return None


def main():
    source = Path(sys.argv[1]).resolve()
    programs = dict(zip(("stripwave", "stripread", "heptapak", "midi-firmware-upgrade"),
                        (str(Path(p).resolve()) for p in sys.argv[2:6])))
    blocks = readme_examples(source / "README.md")
    for page in sorted((source / "packaging/man").glob("*.1")):
        blocks += man_examples(page)

    runner = Runner(source, programs)
    failures, seen = 0, set()
    try:
        for block in blocks:
            for index, example in enumerate(block):
                key = (example.document, example.command)
                seen.add(key)
                if key in NOT_RUN:
                    print(f"not run  {example.where()}: {example.command}  ({NOT_RUN[key]})")
                    continue
                problem = runner.check(block, index)
                if problem:
                    failures += 1
                    print(f"FAIL     {example.where()}: {example.command}\n  {problem}")
                else:
                    print(f"ok       {example.where()}: {example.command}")
    finally:
        shutil.rmtree(runner.root)
    for document, command in sorted(set(NOT_RUN) - seen):
        failures += 1
        print(f"FAIL     {document}: '{command}' is listed as not run but is no example any more")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
