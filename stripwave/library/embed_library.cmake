# Turns names.txt and images/NNN.bin into a C++ source that holds the card library as
# constant data: one blob laid out image 0, name 0, image 1, name 1, ... and the four tables.
# Called at build time: cmake -DLIBRARY_DIR=... -DOUTPUT=... -P embed_library.cmake
file(STRINGS "${LIBRARY_DIR}/names.txt" names)
list(LENGTH names count)

set(blob "")
set(name_offsets "")
set(name_lengths "")
set(image_offsets "")
set(image_lengths "")
set(offset 0)
set(number 0)
foreach(name IN LISTS names)
  math(EXPR number "${number} + 1")
  string(LENGTH "${number}" digits)
  if(digits EQUAL 1)
    set(file_number "00${number}")
  elseif(digits EQUAL 2)
    set(file_number "0${number}")
  else()
    set(file_number "${number}")
  endif()
  file(READ "${LIBRARY_DIR}/images/${file_number}.bin" image_hex HEX)
  string(LENGTH "${image_hex}" hex_length)
  math(EXPR image_length "${hex_length} / 2")
  string(APPEND image_offsets "${offset},")
  string(APPEND image_lengths "${image_length},")
  string(APPEND blob "${image_hex}")
  math(EXPR offset "${offset} + ${image_length}")

  string(HEX "${name}" name_hex)
  string(LENGTH "${name}" name_length)
  string(APPEND name_offsets "${offset},")
  string(APPEND name_lengths "${name_length},")
  string(APPEND blob "${name_hex}")
  math(EXPR offset "${offset} + ${name_length}")
endforeach()

string(REGEX REPLACE "(..)" "0x\\1," blob_bytes "${blob}")
# One line per 32 bytes keeps the generated file readable in a diff or an editor.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" blob_bytes "${blob_bytes}")

file(WRITE "${OUTPUT}.tmp" "// Generated from stripwave/library by embed_library.cmake; do not edit.
#include \"card_library.h\"

namespace stripwave {

const std::uint8_t library_blob[kLibraryBlobSize] = {
${blob_bytes}
};
static_assert(sizeof(library_blob) == ${offset});

const std::uint32_t name_offset[kLibraryEntryCount] = {${name_offsets}};
const std::uint8_t name_length[kLibraryEntryCount] = {${name_lengths}};
const std::uint32_t image_offset[kLibraryEntryCount] = {${image_offsets}};
const std::uint32_t image_length[kLibraryEntryCount] = {${image_lengths}};
static_assert(${count} == kLibraryEntryCount);

}  // namespace stripwave
")
# Replace the output only when it changed, so that an unchanged library rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
