// The files of an images folder as the browser hands them over, from the folder picker
// (<input type=file webkitdirectory>) or dropped: [{path, file}] with path inside the folder,
// '/' between sub-folders.

// "images/sub/a.bmp" -> "sub/a.bmp": the chosen folder itself is the images folder.
function insideFolder(relativePath) {
  const slash = relativePath.indexOf('/');
  return slash < 0 ? relativePath : relativePath.slice(slash + 1);
}

export function filesFromPicker(fileList) {
  return Array.from(fileList, (file) => ({ path: insideFolder(file.webkitRelativePath || file.name), file }));
}

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

async function walkEntry(entry, prefix, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ path: prefix + entry.name, file });
    return;
  }
  const reader = entry.createReader();
  // A directory reader hands its entries over in batches until an empty one.
  for (let batch = await readEntries(reader); batch.length > 0; batch = await readEntries(reader)) {
    for (const child of batch) await walkEntry(child, `${prefix}${entry.name}/`, out);
  }
}

// A dropped folder (or the files of one, dropped together).
export async function filesFromDrop(dataTransfer) {
  const entries = Array.from(dataTransfer.items, (item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(
    Boolean,
  );
  const out = [];
  for (const entry of entries) await walkEntry(entry, '', out);
  const oneFolder = entries.length === 1 && entries[0].isDirectory;
  return oneFolder ? out.map(({ path, file }) => ({ path: insideFolder(path), file })) : out;
}
