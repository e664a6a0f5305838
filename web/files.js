// The files of the page: the programs' runs read and write them in the core's in-memory file
// system, each run in a fresh folder of its own; the user opens them with file inputs and
// takes the results with downloads.

let runs = 0;

// Runs run() in a new empty folder that holds the inputs ({name: Uint8Array}); gives what it
// returned and every file it wrote ({name: Uint8Array}, by name in natural order). The folder
// is removed afterwards.
export function runInFolder(core, inputs, run) {
  const FS = core.FS;
  const folder = `/run-${++runs}`;
  FS.mkdir(folder);
  FS.chdir(folder);
  try {
    for (const [name, bytes] of Object.entries(inputs)) FS.writeFile(name, bytes);
    const result = run();
    const written = FS.readdir('.')
      .filter((name) => name !== '.' && name !== '..' && !(name in inputs))
      .sort((a, b) => a.localeCompare(b, 'en', { numeric: true }));
    const files = {};
    for (const name of written) files[name] = FS.readFile(name);
    return { result, files };
  } finally {
    for (const name of FS.readdir(folder)) {
      if (name !== '.' && name !== '..') FS.unlink(`${folder}/${name}`);
    }
    FS.chdir('/');
    FS.rmdir(folder);
  }
}

// The core's list of strings for a program's arguments; the caller deletes it.
export function stringList(core, args) {
  const list = new core.StringList();
  for (const arg of args) list.push_back(arg);
  return list;
}

// A file name as a program's argument: one that starts with "-" would read as an option.
export function fileArgument(name) {
  return name.startsWith('-') ? `./${name}` : name;
}

// The bytes of a file the user chose.
export async function readChosenFile(file) {
  return new Uint8Array(await file.arrayBuffer());
}

// A link that saves bytes under a name; its old address is given back when it is replaced.
export function setDownload(link, bytes, name, type) {
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  link.hidden = false;
}

// Card image bytes as lines of 16 hexadecimal bytes after their offset.
export function hexDump(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = Array.from(bytes.subarray(at, at + 16), (b) => b.toString(16).padStart(2, '0'));
    lines.push(`${at.toString(16).padStart(4, '0')}  ${row.join(' ')}`);
  }
  return lines.join('\n');
}
